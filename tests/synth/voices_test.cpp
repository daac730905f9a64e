// Voices: a note ends its release on time after its gate, a pitch sweep falls to the note,
// a filter envelope closes, a voice taken over by the next note does not click, and a
// filter shared by an instrument's voices sounds as the voices' own filters would.
#include "synth/voices.h"

#include <gtest/gtest.h>

#include <vector>

#include "synth/renderer.h"
#include "synth/score_fixtures.h"
#include "synth/signal_analysis.h"

namespace halvik::synth {
namespace {

Instrument sawPatch() {
  Instrument patch;
  patch.oscillators.resize(1);
  patch.oscillators[0].shape.wave = Waveform::Saw;
  patch.amp = {0.001f, 0.05f, 0.7f, 0.1f};
  return patch;
}

// Renders a voice in blocks of 32 for a number of frames (left channel).
std::vector<float> renderVoice(SynthVoice& voice, const Instrument& patch, size_t frames,
                               const VoiceControl& control = {}) {
  std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
  for (size_t at = 0; at < frames; at += 32) {
    voice.render(patch, control, left.data() + at, right.data() + at,
                 int(std::min<size_t>(32, frames - at)));
  }
  return left;
}

TEST(SynthVoice, ReleasesAfterItsGateAndFallsSilentWhenTheReleaseEnds) {
  const Instrument patch = sawPatch();
  SynthVoice voice;
  voice.start(patch, 57, 1.0f, 10000, 1, -1.0f);
  const std::vector<float> out = renderVoice(voice, patch, 20000);
  // Still sounding just before the release ends (10000 + 4410 frames), silent from then on.
  EXPECT_GT(test::peak(out.data() + 14300, 100), 1e-5f);
  EXPECT_EQ(test::peak(out.data() + 14410, out.size() - 14410), 0.0f);
  EXPECT_FALSE(voice.active());
}

TEST(SynthVoice, APitchSweepFallsToTheNote) {
  Instrument patch = sawPatch();
  patch.oscillators[0].shape.wave = Waveform::Sine;
  patch.amp = {0.001f, 0.1f, 1.0f, 0.1f};
  patch.pitchSweep = {12.0f, 0.2f};
  SynthVoice voice;
  voice.start(patch, 69, 1.0f, 1 << 20, 1, -1.0f);
  const std::vector<float> out = renderVoice(voice, patch, 44100);
  // The first 20 ms are near an octave up; after the sweep, A4.
  EXPECT_GT(test::risingCrossings(out.data(), 882), 13);
  EXPECT_NEAR(test::risingCrossings(out.data() + 22050, 22050), 220, 1);
}

TEST(SynthVoice, AFilterEnvelopeClosesTheSound) {
  Instrument patch = sawPatch();
  patch.filter.mode = FilterMode::LowPass;
  patch.filter.cutoff = 300.0f;
  patch.filter.envelope = 4.0f;
  patch.filter.shape = {0.001f, 1.0f, 0.0f, 0.1f};
  SynthVoice voice;
  voice.start(patch, 45, 1.0f, 1 << 20, 1, -1.0f);
  VoiceControl control;
  control.cutoff = patch.filter.cutoff;
  const std::vector<float> out = renderVoice(voice, patch, 3 * 44100, control);
  // The 8th harmonic (880 Hz) is bright while the envelope is high and filtered away once
  // it has closed (windows of whole periods of the 110 Hz note, so nothing leaks).
  const double early = test::toneAmplitude(out.data() + 441, 4410, 880.0);
  const double late = test::toneAmplitude(out.data() + 110250, 4410, 880.0);
  EXPECT_GT(test::decibels(early / late), 12.0);
}

TEST(SynthVoice, ANoteTakingOverASoundingVoiceDoesNotClick) {
  Instrument patch = sawPatch();
  patch.oscillators[0].shape.wave = Waveform::Sine;
  SynthVoice voice;
  voice.start(patch, 57, 1.0f, 1 << 20, 1, -1.0f);
  std::vector<float> out = renderVoice(voice, patch, 10000);
  voice.start(patch, 64, 1.0f, 1 << 20, 2, -1.0f);  // the same voice, a fifth up
  const std::vector<float> more = renderVoice(voice, patch, 2000);
  out.insert(out.end(), more.begin(), more.end());
  float largestStep = 0.0f;
  for (size_t i = 9000; i < 11000; ++i) {
    largestStep = std::max(largestStep, std::fabs(out[i] - out[i - 1]));
  }
  // The new note's sine rises to full level at 330 Hz, so it moves at most 0.047 a sample; a
  // restart of the phase or of the envelope would jump much further.
  EXPECT_LT(largestStep, 0.06f);
}

TEST(InstrumentFilter, SharedByTheVoicesItSoundsAsTheirOwn) {
  // Key tracking of a millionth of an octave is inaudible but gives every voice a filter of
  // its own; without it the instrument filters the sum of its voices once.
  const std::string score = R"(
bars: 2
instruments:
  pad:
    oscillators: [{wave: saw, unison: 3, detune: 20, spread: 0.8}]
    amp: {attack: 0.05, release: 0.3}
    filter: {cutoff: 800, resonance: 0.5KEYTRACK}
patterns:
  chords: {grid: 1, pad: "A3+C4+E4 - . F3+A3+C4"}
arrangement: [{bar: 1, pattern: chords, repeat: 2}]
automation:
  - {target: pad.cutoff, points: [[1, 300], [3, 3000]]}
)";
  auto withKeyTrack = [&](const std::string& keyTrack) {
    std::string text = score;
    text.replace(text.find("KEYTRACK"), 8, keyTrack);
    return test::parsedScore(text);
  };
  const Score shared = withKeyTrack(""), own = withKeyTrack(", keyTrack: 0.000001");
  ASSERT_TRUE(filterIsShared(shared.instruments[0]));
  ASSERT_FALSE(filterIsShared(own.instruments[0]));
  RenderOptions options;
  options.masterGainDb = 0.0f;
  const Rendering a = renderScore(shared, options), b = renderScore(own, options);
  double difference = 0.0;
  for (size_t i = 0; i < a.left.size(); ++i) {
    difference = std::max(difference, double(std::fabs(a.left[i] - b.left[i])));
  }
  EXPECT_GT(test::peak(a.left.data(), a.left.size()), 0.1f);
  EXPECT_LT(difference, 1e-3);
}

}  // namespace
}  // namespace halvik::synth
