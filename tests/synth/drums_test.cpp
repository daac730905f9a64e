// Drums: every hit falls by 60 dB in its decay time and then ends; the kick's pitch falls
// from its sweep to its tune; a choke silences a hit within milliseconds; the same seed
// gives the same hit.
#include "synth/drums.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/case_name.h"
#include "synth/signal_analysis.h"

namespace halvik::synth {
namespace {

// Renders a hit until it ends (at most seconds long); the hit's samples.
std::vector<float> renderHit(DrumKind kind, const DrumSettings& settings, uint32_t seed = 1,
                             double seconds = 5.0, int64_t chokeAt = -1) {
  DrumVoice voice;
  voice.start(kind, settings, 1.0f, seed);
  std::vector<float> out;
  float block[32];
  while (out.size() < size_t(seconds * 44100)) {
    if (chokeAt >= 0 && int64_t(out.size()) >= chokeAt) {
      voice.choke();
      chokeAt = -1;
    }
    std::fill(block, block + 32, 0.0f);
    const bool alive = voice.render(block, 32);
    out.insert(out.end(), block, block + 32);
    if (!alive) break;
  }
  return out;
}

// RMS of the 10 ms around a time.
double levelAt(const std::vector<float>& x, double seconds) {
  const size_t centre = size_t(seconds * 44100);
  const size_t begin = centre > 220 ? centre - 220 : 0;
  return test::rms(x.data() + begin, std::min<size_t>(441, x.size() - begin));
}

struct DecayCase {
  const char* name;
  DrumKind kind;
  double decay;  // seconds to -60 dB
  double from;   // when the decay is measured from (after bursts and sweeps)
};

class DrumDecay : public testing::TestWithParam<DecayCase> {};

TEST_P(DrumDecay, FallsBy60DecibelsInItsDecayTimeAndThenEnds) {
  const DecayCase& c = GetParam();
  DrumSettings s = drumDefaults(c.kind);
  s.decay = float(c.decay);
  s.noiseDecay = float(c.decay);
  const std::vector<float> hit = renderHit(c.kind, s);
  const double start = levelAt(hit, c.from);
  const double later = levelAt(hit, c.from + c.decay);
  EXPECT_NEAR(test::decibels(later / start), -60.0, 4.0);
  // It ends once 80 dB down: within a block of 4/3 of the decay after its start.
  const double end = double(hit.size()) / 44100.0;
  EXPECT_NEAR(end, c.decay * 4.0 / 3.0 + (c.kind == DrumKind::Clap ? 3 * s.spread : 0.0), 0.002);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DrumDecay,
                         testing::Values(DecayCase{"Kick", DrumKind::Kick, 0.5, 0.1},
                                         DecayCase{"Snare", DrumKind::Snare, 0.3, 0.05},
                                         DecayCase{"Clap", DrumKind::Clap, 0.25, 0.05},
                                         DecayCase{"ClosedHat", DrumKind::ClosedHat, 0.08, 0.01},
                                         DecayCase{"OpenHat", DrumKind::OpenHat, 0.5, 0.02},
                                         DecayCase{"Crash", DrumKind::Crash, 2.0, 0.05}),
                         test::CaseName());

TEST(Kick, PitchFallsFromTheSweepToTheTune) {
  DrumSettings s = drumDefaults(DrumKind::Kick);
  s.tune = 50.0f;
  s.sweep = 200.0f;
  s.pitchDecay = 0.1f;
  s.click = 0.0f;
  s.decay = 2.0f;
  const std::vector<float> hit = renderHit(DrumKind::Kick, s);
  // In its first 10 ms the pitch is still near the sweep: about two periods.
  EXPECT_GE(test::risingCrossings(hit.data(), 441), 1);
  const double early = test::toneAmplitude(hit.data(), 441, 200.0);
  EXPECT_GT(early, test::toneAmplitude(hit.data(), 441, 50.0) * 0.5);
  // From 0.2 s on, it rests at the tune.
  const size_t from = 8820, frames = 44100;
  EXPECT_NEAR(test::risingCrossings(hit.data() + from, frames), 50, 1);
}

TEST(DrumVoice, AChokeSilencesAnOpenHatWithinMilliseconds) {
  const DrumSettings s = drumDefaults(DrumKind::OpenHat);
  const std::vector<float> open = renderHit(DrumKind::OpenHat, s);
  const std::vector<float> choked = renderHit(DrumKind::OpenHat, s, 1, 5.0, 2205);
  EXPECT_GT(open.size(), size_t(0.3 * 44100));
  EXPECT_LT(choked.size(), size_t(2205 + 0.03 * 44100));
  // Before the choke the two are the same hit.
  EXPECT_TRUE(std::equal(open.begin(), open.begin() + 2205, choked.begin()));
}

TEST(DrumVoice, TheSameSeedGivesTheSameHitAndAnotherSeedAnother) {
  const DrumSettings s = drumDefaults(DrumKind::Snare);
  EXPECT_EQ(renderHit(DrumKind::Snare, s, 5), renderHit(DrumKind::Snare, s, 5));
  EXPECT_NE(renderHit(DrumKind::Snare, s, 5), renderHit(DrumKind::Snare, s, 6));
}

TEST(DrumKind, NamesReadBack) {
  for (DrumKind k : {DrumKind::Kick, DrumKind::Snare, DrumKind::Clap, DrumKind::ClosedHat,
                     DrumKind::OpenHat, DrumKind::Crash}) {
    EXPECT_EQ(drumKindFromName(drumKindName(k)), k);
  }
  EXPECT_FALSE(drumKindFromName("cowbell"));
}

}  // namespace
}  // namespace halvik::synth
