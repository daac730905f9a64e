// The master bus: the limiter holds a hot signal under its ceiling without delaying it
// (offline), leaves a quiet one untouched, and the loudness meter reads the reference
// tones of the loudness standard and ignores silence.
#include "synth/limiter.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/case_name.h"
#include "synth/loudness.h"
#include "synth/mixer.h"
#include "synth/oscillators.h"
#include "synth/signal_analysis.h"

namespace halvik::synth {
namespace {

struct Stereo {
  std::vector<float> left, right;
};

// A 997 Hz sine (the standard's reference tone) at an amplitude, seconds long.
Stereo sine(double amplitude, double seconds, double hz = 997.0) {
  Stereo s;
  const size_t n = size_t(seconds * 44100);
  for (size_t i = 0; i < n; ++i) {
    const float x = float(amplitude * std::sin(2.0 * M_PI * hz * double(i) / 44100.0));
    s.left.push_back(x);
    s.right.push_back(x);
  }
  return s;
}

struct HotCase {
  const char* name;
  float gain;  // how far over full scale the signal is driven
  float ceilingDb;
};

class LimiterHolds : public testing::TestWithParam<HotCase> {};

TEST_P(LimiterHolds, AHotMixUnderItsCeiling) {
  const HotCase& c = GetParam();
  // Bursts of a loud chord with a kick-like thump: fast rises, peaks far over full scale.
  Stereo s = sine(1.0, 3.0, 110.0);
  NoiseSource noise(3);
  for (size_t i = 0; i < s.left.size(); ++i) {
    const double t = double(i) / 44100.0;
    const double burst = std::fmod(t, 0.5) < 0.1 ? 2.5 : 0.6;
    s.left[i] = float(s.left[i] * burst + 0.3 * noise.next());
    s.right[i] = float(s.right[i] * burst * 0.8 + 0.3 * noise.next());
  }
  // And a lone click in a quiet part, the hardest peak to see coming.
  s.left[size_t(0.3 * 44100)] = 3.0f;
  LimiterSettings settings;
  settings.ceiling = gainOfDecibels(c.ceilingDb);
  std::vector<float> left(s.left.size()), right(s.right.size());
  float reduction = 0.0f;
  limitWhole(s.left.data(), s.right.data(), left.data(), right.data(), left.size(), c.gain,
             settings, &reduction);
  EXPECT_LE(std::max(test::peak(left.data(), left.size()), test::peak(right.data(), right.size())),
            settings.ceiling);
  EXPECT_LT(reduction, -6.0f);
  // The loud parts keep most of their level: the limiter does not pump everything down.
  EXPECT_GT(test::rms(left.data(), left.size()), 0.2 * settings.ceiling);
}

INSTANTIATE_TEST_SUITE_P(Cases, LimiterHolds,
                         testing::Values(HotCase{"TwelveDecibelsOver", 4.0f, -1.5f},
                                         HotCase{"TwentyFourDecibelsOver", 16.0f, -1.5f},
                                         HotCase{"LowCeiling", 4.0f, -6.0f}),
                         test::CaseName());

TEST(Limiter, LeavesAQuietSignalAsItIsAndInPlace) {
  Stereo s = sine(0.5, 0.5);
  std::vector<float> left = s.left, right = s.right;
  limitWhole(left.data(), right.data(), left.data(), right.data(), left.size(), 1.0f,
             LimiterSettings{});
  EXPECT_EQ(left, s.left);
  EXPECT_EQ(right, s.right);
}

// A peak that falls steadily for longer than the look-ahead: every needed gain is higher
// than the one before, so the sliding minimum only ever expires entries (a fuzzer found the
// ring overrunning here).
TEST(Limiter, APeakFallingForLongerThanItsWindowStaysUnderTheCeiling) {
  LimiterSettings settings;
  settings.lookahead = 0.001f;  // a short window, many times over in the ramp
  const size_t n = 4000;
  std::vector<float> left(n), right(n);
  for (size_t i = 0; i < n; ++i) left[i] = right[i] = 8.0f * float(n - i) / float(n);
  limitWhole(left.data(), right.data(), left.data(), right.data(), n, 1.0f, settings);
  EXPECT_LE(test::peak(left.data(), n), settings.ceiling);
  EXPECT_LE(test::peak(right.data(), n), settings.ceiling);
  // Where the ramp has fallen under the ceiling, the signal comes through again.
  EXPECT_GT(left[n - 200], 0.0f);
}

TEST(Limiter, StreamingDelaysByItsLatency) {
  Limiter limiter;
  limiter.configure(LimiterSettings{});
  std::vector<float> left(1000, 0.0f), right(1000, 0.0f);
  left[10] = 0.5f;
  limiter.process(left.data(), right.data(), 1000);
  EXPECT_EQ(left[size_t(10 + limiter.latency())], 0.5f);
}

TEST(Loudness, AReferenceToneReadsItsLevel) {
  // A 997 Hz sine peaking at 0 dBFS in one channel reads -3.01 LUFS; at -20 dBFS in both
  // channels, -20 LUFS.
  const Stereo s = sine(0.1, 5.0);
  const LoudnessProfile profile(s.left.data(), s.right.data(), s.left.size());
  EXPECT_NEAR(profile.integrated(), -20.0, 0.1);
  std::vector<float> silent(s.left.size(), 0.0f);
  const Stereo full = sine(1.0, 5.0);
  EXPECT_NEAR(LoudnessProfile(full.left.data(), silent.data(), silent.size()).integrated(), -3.01,
              0.1);
}

TEST(Loudness, SilenceDoesNotLowerTheIntegratedLoudness) {
  // Twice as much silence as sound would read 4.8 dB lower without the gates; only the few
  // blocks that straddle the end of the tone count a little.
  Stereo s = sine(0.1, 10.0);
  const double alone = LoudnessProfile(s.left.data(), s.right.data(), s.left.size()).integrated();
  s.left.resize(s.left.size() * 3, 0.0f);
  s.right.resize(s.right.size() * 3, 0.0f);
  EXPECT_NEAR(LoudnessProfile(s.left.data(), s.right.data(), s.left.size()).integrated(), alone,
              0.1);
}

}  // namespace
}  // namespace halvik::synth
