// The state-variable filter's response, measured with sine waves, against the analog
// prototype it is designed from (with the frequency warping of its design): -3 dB at the
// cutoff for the low and high pass, unity at the centre of the band pass, and the peak that
// resonance raises.
#include "synth/filter.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "support/case_name.h"
#include "synth/oscillators.h"
#include "synth/signal_analysis.h"

namespace halvik::synth {
namespace {

// The gain in dB the design gives at hz.
double designGainDb(FilterMode mode, double cutoff, double resonance, double hz) {
  const double k = 1.41421356 * (1.0 - 0.97 * resonance);
  const double w = std::tan(M_PI * hz / 44100.0) / std::tan(M_PI * cutoff / 44100.0);
  const std::complex<double> s(0.0, w);
  const std::complex<double> d = s * s + k * s + 1.0;
  std::complex<double> h;
  switch (mode) {
    case FilterMode::LowPass:
      h = 1.0 / d;
      break;
    case FilterMode::HighPass:
      h = s * s / d;
      break;
    case FilterMode::BandPass:
      h = k * s / d;
      break;
    case FilterMode::Off:
      h = 1.0;
      break;
  }
  return 20.0 * std::log10(std::abs(h));
}

double measuredGainDb(FilterMode mode, float cutoff, float resonance, double hz) {
  const SvfCoefficients c = svfCoefficients(mode, cutoff, resonance);
  SvfState state;
  constexpr size_t kSettle = 22050, kMeasure = 44100;
  std::vector<float> out(kSettle + kMeasure);
  for (size_t i = 0; i < out.size(); ++i) {
    const float x = sineOfTurns(float(std::fmod(double(i) * hz / 44100.0, 1.0)));
    out[i] = state.process(c, x);
  }
  return test::decibels(test::toneAmplitude(out.data() + kSettle, kMeasure, hz));
}

struct ResponseCase {
  const char* name;
  FilterMode mode;
  float cutoff, resonance;
  double hz;
  double expectedDb;  // the textbook value, to show what the case is about
};

class FilterResponse : public testing::TestWithParam<ResponseCase> {};

TEST_P(FilterResponse, MatchesTheDesign) {
  const ResponseCase& c = GetParam();
  const double design = designGainDb(c.mode, c.cutoff, c.resonance, c.hz);
  EXPECT_NEAR(design, c.expectedDb, 0.6) << "the case's own arithmetic";
  EXPECT_NEAR(measuredGainDb(c.mode, c.cutoff, c.resonance, c.hz), design, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, FilterResponse,
    testing::Values(
        ResponseCase{"LowPassAtCutoff", FilterMode::LowPass, 1000, 0, 1000, -3.01},
        ResponseCase{"LowPassTwoOctavesBelow", FilterMode::LowPass, 1000, 0, 250, 0.0},
        ResponseCase{"LowPassTwoOctavesAbove", FilterMode::LowPass, 1000, 0, 4000, -24.2},
        ResponseCase{"HighPassAtCutoff", FilterMode::HighPass, 2000, 0, 2000, -3.01},
        ResponseCase{"HighPassTwoOctavesBelow", FilterMode::HighPass, 2000, 0, 500, -24.1},
        ResponseCase{"BandPassAtCentre", FilterMode::BandPass, 800, 0, 800, 0.0},
        ResponseCase{"BandPassTwoOctavesAway", FilterMode::BandPass, 800, 0, 3200, -9.1},
        ResponseCase{"ResonantLowPassPeaks", FilterMode::LowPass, 1000, 0.8f, 1000, 9.98},
        ResponseCase{"HighCutoffNearNyquist", FilterMode::LowPass, 15000, 0, 15000, -3.01}),
    test::CaseName());

TEST(Svf, CutoffIsClampedToTheAudibleRange) {
  const SvfCoefficients low = svfCoefficients(FilterMode::LowPass, 1.0f, 0.0f);
  const SvfCoefficients lowest = svfCoefficients(FilterMode::LowPass, kMinCutoff, 0.0f);
  EXPECT_EQ(low.a2, lowest.a2);
  const SvfCoefficients high = svfCoefficients(FilterMode::LowPass, 1e6f, 0.0f);
  const SvfCoefficients highest = svfCoefficients(FilterMode::LowPass, kMaxCutoff, 0.0f);
  EXPECT_EQ(high.a2, highest.a2);
}

}  // namespace
}  // namespace halvik::synth
