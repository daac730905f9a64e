// The renderer: the same score gives the same samples; a note starts on its frame; the
// master bus reaches the score's loudness and never clips, however hot the mix; ducking,
// chokes, automation and solos do what the score says.
#include "synth/renderer.h"

#include <gtest/gtest.h>

#include "synth/score_fixtures.h"
#include "synth/signal_analysis.h"

namespace halvik::synth {
namespace {

// Samples of a rendering between two times in seconds (left channel).
double rmsBetween(const Rendering& r, double from, double to) {
  const size_t a = size_t(from * 44100), b = size_t(to * 44100);
  return test::rms(r.left.data() + a, b - a);
}

const char* const kGroove = R"(
bars: 4
master: {loudness: -14}
delay: {beats: 0.75}
instruments:
  kick: {drum: kick}
  hat: {drum: closedHat, gain: -8}
  bass:
    voices: 1
    oscillators: [{wave: saw}, {wave: square, octave: -1, level: 0.5}]
    filter: {cutoff: 400, envelope: {amount: 2, decay: 0.2}}
    duck: {by: kick, amount: 0.7, release: 0.2}
  pad:
    oscillators: [{wave: saw, unison: 4, detune: 20, spread: 0.7}]
    amp: {attack: 0.2, release: 0.5}
    reverb: 0.4
    delay: 0.2
patterns:
  beat:
    kick: "X... X... X... X..."
    hat: "..x. ..x. ..x. ..x."
    bass: "A1 - . A2 . . A1 - . A2 . . A1 - A2 ."
  chords:
    grid: 1
    pad: "A3+C4+E4 - - ."
arrangement:
  - {bar: 1, pattern: beat, repeat: 4}
  - {bar: 1, pattern: chords, repeat: 4}
)";

TEST(Renderer, TheSameScoreGivesTheSameSamples) {
  const Score score = test::parsedScore(kGroove);
  const Rendering a = renderScore(score);
  const Rendering b = renderScore(score);
  ASSERT_EQ(a.left.size(), size_t(score.frames()));
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
}

// A rendering's bytes, hashed (FNV-1a, 64 bits).
uint64_t sampleHash(const Rendering& r) {
  uint64_t hash = 14695981039346656037u;
  for (const SongSamples* side : {&r.left, &r.right}) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(side->data());
    for (size_t i = 0; i < side->size() * sizeof(float); ++i) {
      hash = (hash ^ bytes[i]) * 1099511628211u;
    }
  }
  return hash;
}

// Renderings are kept by content and named by kRenderVersion (a project's music in the
// cache): faster code must give these very samples. When a change means to alter them,
// raise kRenderVersion and write the new hash here.
TEST(Renderer, TheGrooveRendersToTheSamplesOfThisRenderVersion) {
  static_assert(kRenderVersion == 1);
  EXPECT_EQ(sampleHash(renderScore(test::parsedScore(kGroove))), 0xf110593d6a0af64bu);
}

// The instruments render on several threads a window at a time; the song must not depend
// on how many, nor on which thread finished first. The groove spans many windows and has
// every bus (dry, delay and reverb sends), ducking and a choke-free drum pair.
TEST(Renderer, AnyNumberOfThreadsGivesTheSamplesOfOne) {
  const Score score = test::parsedScore(kGroove);
  RenderOptions one;
  one.threads = 1;
  const Rendering reference = renderScore(score, one);
  for (const int threads : {2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    RenderOptions many;
    many.threads = threads;
    const Rendering r = renderScore(score, many);
    EXPECT_EQ(r.left, reference.left);
    EXPECT_EQ(r.right, reference.right);
    EXPECT_EQ(r.report.masterGainDb, reference.report.masterGainDb);
    ASSERT_EQ(r.report.instruments.size(), reference.report.instruments.size());
    for (size_t i = 0; i < r.report.instruments.size(); ++i) {
      EXPECT_EQ(r.report.instruments[i].peakDb, reference.report.instruments[i].peakDb);
      EXPECT_EQ(r.report.instruments[i].rmsDb, reference.report.instruments[i].rmsDb);
    }
  }
}

TEST(Renderer, ReachesTheScoresLoudnessWithoutClipping) {
  const Rendering r = renderScore(test::parsedScore(kGroove));
  EXPECT_NEAR(r.report.loudness, -14.0, 0.1);
  EXPECT_EQ(r.report.clippedSamples, 0);
  EXPECT_LE(r.report.peakDb, -1.5f);
}

TEST(Renderer, AHotMixStaysUnderTheCeiling) {
  std::string hot = kGroove;
  hot.replace(hot.find("master: {loudness: -14}"), 23, "master: {gain: 24, ceiling: -3}");
  const Rendering r = renderScore(test::parsedScore(hot));
  EXPECT_EQ(r.report.clippedSamples, 0);
  EXPECT_LE(test::peak(r.left.data(), r.left.size()), 0.7080f);  // -3 dBFS
  EXPECT_LE(test::peak(r.right.data(), r.right.size()), 0.7080f);
  EXPECT_LT(r.report.limiterReductionDb, -10.0f);
}

TEST(Renderer, AHitSoundsFromItsFrameOn) {
  const Rendering r = renderScore(test::parsedScore(R"(
bars: 3
instruments: {kick: {drum: kick}}
patterns: {beat: {kick: "X... .... .... ...."}}
arrangement: [{bar: 2, pattern: beat}]
)"));
  EXPECT_EQ(test::onset(r.left.data(), r.left.size(), 1e-6f), 88200u);
}

TEST(Renderer, DuckingDipsThePadUnderEachKick) {
  const Score score = test::parsedScore(R"(
bars: 2
instruments:
  kick: {drum: kick}
  pad:
    oscillators: [{wave: sine}]
    duck: {by: kick, amount: 0.75, attack: 0.001, release: 1}
patterns:
  beat: {kick: "X... .... X... ...."}
  hold: {grid: 1, bars: 2, pad: "A6 - - - - - - -"}
arrangement:
  - {bar: 1, pattern: beat, repeat: 2}
  - {bar: 1, pattern: hold}
)");
  RenderOptions options;
  options.solo = {"pad"};
  const Rendering r = renderScore(score, options);
  // The kick at 1 s: just after it the pad is down by 12 dB (a gain of 0.25), recovering
  // slowly; before it, the pad is back at full level.
  const double before = rmsBetween(r, 0.9, 0.99);
  const double after = rmsBetween(r, 1.002, 1.010);
  EXPECT_NEAR(test::decibels(after / before), -11.6, 0.6);
}

TEST(Renderer, AClosedHatChokesTheOpenHat) {
  const char* const text = R"(
bars: 1
instruments:
  open: {drum: openHat, choke: hats}
  closed: {drum: closedHat, choke: hats, gain: -60}
patterns:
  hats: {open: "x... .... .... ....", closed: "..X. .... .... ...."}
arrangement: [{bar: 1, pattern: hats}]
)";
  RenderOptions options;
  options.solo = {"open"};
  const Rendering r = renderScore(test::parsedScore(text), options);
  // The closed hat comes at 0.25 s; 50 ms later the open hat is gone.
  EXPECT_GT(rmsBetween(r, 0.2, 0.24), 1e-3);
  EXPECT_LT(rmsBetween(r, 0.3, 0.4), 1e-6);
}

TEST(Renderer, GainAutomationMovesTheLevelAlongTheSong) {
  const Rendering r = renderScore(test::parsedScore(R"(
bars: 4
instruments: {tone: {oscillators: [{wave: sine}], gain: -60}}
patterns: {hold: {grid: 1, bars: 4, tone: "A4 - - - - - - - - - - - - - - -"}}
arrangement: [{bar: 1, pattern: hold}]
automation:
  - {target: tone.gain, points: [[2, -40], [4, -10]]}
)"));
  // Bar 1 holds -40 dB, bar 3 is halfway (-25 dB), bar 4 stays at -10 dB.
  const double bar1 = rmsBetween(r, 0.5, 1.5), bar3 = rmsBetween(r, 4.0, 4.02);
  const double bar4 = rmsBetween(r, 6.5, 7.5);
  EXPECT_NEAR(test::decibels(bar3 / bar1), 15.0, 0.5);
  EXPECT_NEAR(test::decibels(bar4 / bar1), 30.0, 0.5);
}

TEST(Renderer, ASoloPlaysOnlyItsInstruments) {
  const Score score = test::parsedScore(kGroove);
  RenderOptions options;
  options.solo = {"hat"};
  options.masterGainDb = 0.0f;
  const Rendering r = renderScore(score, options);
  for (const InstrumentReport& i : r.report.instruments) {
    EXPECT_EQ(i.notes > 0, i.name == "hat") << i.name;
  }
  // Hats only: nothing below 1 kHz to speak of.
  EXPECT_LT(test::toneAmplitude(r.left.data(), r.left.size(), 55.0), 1e-4);
}

}  // namespace
}  // namespace halvik::synth
