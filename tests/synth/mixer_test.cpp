// An instrument's pan and drive, measured on what the renderer plays: a held sine's level
// on each side at the pan law's points, and the harmonics the drive adds to it (measured at
// their frequencies, one DFT bin each).
#include "synth/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "support/case_name.h"
#include "synth/renderer.h"
#include "synth/score_fixtures.h"
#include "synth/signal_analysis.h"

namespace halvik::synth {
namespace {

// One second of A4 (440 Hz, 440 whole periods) after the attack, on one side.
double levelAt(const SongSamples& side, double hz) {
  return test::toneAmplitude(side.data() + 22050, 44100, hz);
}

// Two seconds of a held A4 on a sine instrument with these extra fields.
Rendering heldSine(const std::string& fields) {
  return renderScore(test::parsedScore(R"(
bars: 1
instruments: {tone: {oscillators: [{wave: sine}], gain: -12)" +
                                       fields + R"(}}
patterns: {hold: {grid: 1, tone: "A4 - - -"}}
arrangement: [{bar: 1, pattern: hold}]
)"));
}

// The held sine, clean and in the centre (rendered once: one score always gives the same
// samples).
const Rendering& plainSine() {
  static const Rendering plain = heldSine("");
  return plain;
}

// ---- Pan ----

// Constant power, the centre at unity on both sides: the sides get sqrt(2) cos and sin of
// (pan + 1) pi / 4, so a hard pan is 3 dB over the centre on its side and silent on the other.
constexpr double kSilent = -200.0;

struct PanCase {
  const char* name;
  float pan;
  double leftDb, rightDb;  // against the centre
};

class PanLaw : public testing::TestWithParam<PanCase> {};

TEST_P(PanLaw, SplitsTheLevelAtConstantPower) {
  const PanCase& c = GetParam();
  const Rendering& centre = plainSine();
  const Rendering panned = heldSine(", pan: " + std::to_string(c.pan));
  const double reference = levelAt(centre.left, 440.0);
  ASSERT_GT(reference, 0.1);
  EXPECT_NEAR(levelAt(centre.right, 440.0), reference, 1e-6);
  const double left = levelAt(panned.left, 440.0), right = levelAt(panned.right, 440.0);
  for (const auto& [level, expected, side] :
       {std::tuple{left, c.leftDb, "left"}, std::tuple{right, c.rightDb, "right"}}) {
    if (expected == kSilent) {
      EXPECT_LT(level, 1e-6 * reference) << side;
    } else {
      EXPECT_NEAR(test::decibels(level / reference), expected, 0.02) << side;
    }
  }
  // The power of both sides together stays the centre's.
  const double power = left * left + right * right;
  EXPECT_NEAR(10.0 * std::log10(power / (2.0 * reference * reference)), 0.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Positions, PanLaw,
                         testing::Values(PanCase{"HardLeft", -1.0f, 3.01, kSilent},
                                         PanCase{"HalfLeft", -0.5f, 2.32, -5.33},
                                         PanCase{"Centre", 0.0f, 0.0, 0.0},
                                         PanCase{"HalfRight", 0.5f, -5.33, 2.32},
                                         PanCase{"HardRight", 1.0f, kSilent, 3.01}),
                         test::CaseName());

// ---- Drive ----

// The level of harmonic k (1 the fundamental) of the driven A4, in dB under the fundamental.
double harmonicDb(const Rendering& r, int k) {
  return test::decibels(levelAt(r.left, 440.0 * k) / levelAt(r.left, 440.0));
}

// The saturation is an odd curve: a sine through it gains odd harmonics only, more of them
// the harder it is driven.
struct DriveCase {
  const char* name;
  float drive;
};

class DriveHarmonics : public testing::TestWithParam<DriveCase> {};

TEST_P(DriveHarmonics, AreOddOnly) {
  const Rendering r = heldSine(", drive: " + std::to_string(GetParam().drive));
  EXPECT_GT(harmonicDb(r, 3), -60.0) << "an audible third harmonic";
  EXPECT_GT(harmonicDb(r, 5), -60.0) << "an audible fifth harmonic";
  for (int k : {2, 4, 6}) {
    EXPECT_LT(harmonicDb(r, k), -90.0) << "harmonic " << k << " of a symmetric curve";
  }
}

INSTANTIATE_TEST_SUITE_P(Amounts, DriveHarmonics,
                         testing::Values(DriveCase{"Touch", 0.05f}, DriveCase{"Light", 0.25f},
                                         DriveCase{"Medium", 0.5f}, DriveCase{"Heavy", 0.75f},
                                         DriveCase{"Full", 1.0f}),
                         test::CaseName());

TEST(Drive, NoDriveAddsNothing) {
  for (int k = 2; k <= 5; ++k) EXPECT_LT(harmonicDb(plainSine(), k), -90.0) << "harmonic " << k;
}

TEST(Drive, MoreDriveGivesMoreHarmonics) {
  double third = -200.0, fifth = -200.0;
  for (const char* drive : {"0", "0.05", "0.25", "0.5", "0.75", "1"}) {
    const Rendering r = heldSine(std::string(", drive: ") + drive);
    EXPECT_GT(harmonicDb(r, 3), third + 0.2) << "drive " << drive;
    EXPECT_GT(harmonicDb(r, 5), fifth + 0.2) << "drive " << drive;
    third = harmonicDb(r, 3);
    fifth = harmonicDb(r, 5);
  }
}

// Driven fully (20 dB into a curve that is flat beyond three times full scale) a full-scale
// sine comes out close to a square wave, whose 3rd and 5th harmonics are 1/3 and 1/5 of its
// fundamental (-9.5 and -14.0 dB); the curve's soft corner takes a little off them.
TEST(Drive, FullDriveTurnsASineNearlySquare) {
  const Rendering r = heldSine(", drive: 1");
  EXPECT_NEAR(harmonicDb(r, 3), test::decibels(1.0 / 3.0), 1.0);
  EXPECT_NEAR(harmonicDb(r, 5), test::decibels(1.0 / 5.0), 1.0);
}

}  // namespace
}  // namespace halvik::synth
