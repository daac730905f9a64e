// Automation of the cutoff and the pan, measured in what the renderer plays: a held A4
// through a low pass whose cutoff sweeps from 110 Hz to 1760 Hz, and a sine panned across,
// each read in 50 ms windows at the bars the score names.
#include "synth/automation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/case_name.h"
#include "synth/renderer.h"
#include "synth/score_fixtures.h"
#include "synth/signal_analysis.h"

namespace halvik::synth {
namespace {

// 4 bars of 2 s at 120 beats a minute, A4 held throughout on a sine; fields and automation
// are added to the instrument and the score.
Rendering heldSine(const std::string& fields, const std::string& automation) {
  return renderScore(test::parsedScore(R"(
bars: 4
instruments: {tone: {oscillators: [{wave: sine}], gain: -12)" +
                                       fields + R"(}}
patterns: {hold: {grid: 1, bars: 4, tone: "A4 - - - - - - - - - - - - - - -"}}
arrangement: [{bar: 1, pattern: hold}]
)" + automation));
}

// The level of A4 on one side in the 50 ms (22 whole periods) centred on a bar.
double levelAtBar(const SongSamples& side, double bar) {
  constexpr size_t kWindow = 2205;
  const size_t centre = size_t((bar - 1.0) * 2.0 * 44100);
  return test::toneAmplitude(side.data() + centre - kWindow / 2, kWindow, 440.0);
}

// ---- Cutoff ----

// The cutoff moves from 110 Hz at bar 2 to 1760 Hz at bar 4, evenly in octaves: 220 Hz at
// bar 2.5, 440 at bar 3, 880 at bar 3.5. A4 through the filter (flat, 12 dB an octave) is at
// |H| = 1 / sqrt(1 + (440 / cutoff)^4): -24.1 dB two octaves over the cutoff, -12.3 dB one
// octave over, -3.0 dB on it, -0.26 dB an octave under, -0.02 dB two under.
struct CutoffCase {
  const char* name;
  double bar;
  double expectedDb;  // against the unfiltered note
};

class CutoffAutomation : public testing::TestWithParam<CutoffCase> {};

TEST_P(CutoffAutomation, ReachesEachValueAtItsBar) {
  const CutoffCase& c = GetParam();
  // Rendered once for all the cases: one score always gives the same samples.
  static const Rendering plain = heldSine("", "");
  static const Rendering swept =
      heldSine(", filter: {mode: low, cutoff: 5000}",
               "automation: [{target: tone.cutoff, points: [[2, 110], [4, 1760]]}]\n");
  const double db = test::decibels(levelAtBar(swept.left, c.bar) / levelAtBar(plain.left, c.bar));
  EXPECT_NEAR(db, c.expectedDb, 0.15);
}

INSTANTIATE_TEST_SUITE_P(Bars, CutoffAutomation,
                         testing::Values(CutoffCase{"HoldsTheFirstValueBefore", 1.5, -24.1},
                                         CutoffCase{"StartsOnTheFirstPointsBar", 2.0, -24.1},
                                         CutoffCase{"AnOctaveUnderTheNote", 2.5, -12.3},
                                         CutoffCase{"OnTheNote", 3.0, -3.01},
                                         CutoffCase{"AnOctaveOverTheNote", 3.5, -0.26},
                                         CutoffCase{"ReachesTheLastPointsValue", 4.0, -0.02},
                                         CutoffCase{"HoldsTheLastValueAfter", 4.5, -0.02}),
                         test::CaseName());

// ---- Pan ----

// The pan moves from -1 at bar 2 to 1 at bar 4, in a straight line. The pan a window was
// heard at, from its two sides' levels (the constant-power law: left and right are cos and
// sin of (pan + 1) pi / 4).
struct PanCase {
  const char* name;
  double bar;
  double expectedPan;
};

class PanAutomation : public testing::TestWithParam<PanCase> {};

TEST_P(PanAutomation, ReachesEachValueAtItsBar) {
  const PanCase& c = GetParam();
  static const Rendering r =
      heldSine("", "automation: [{target: tone.pan, points: [[2, -1], [4, 1]]}]\n");
  const double left = levelAtBar(r.left, c.bar), right = levelAtBar(r.right, c.bar);
  ASSERT_GT(left + right, 0.1);
  EXPECT_NEAR(std::atan2(right, left) * 4.0 / M_PI - 1.0, c.expectedPan, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Bars, PanAutomation,
                         testing::Values(PanCase{"HoldsTheFirstValueBefore", 1.5, -1.0},
                                         PanCase{"StartsOnTheFirstPointsBar", 2.0, -1.0},
                                         PanCase{"QuarterWay", 2.5, -0.5},
                                         PanCase{"Halfway", 3.0, 0.0},
                                         PanCase{"ThreeQuartersWay", 3.5, 0.5},
                                         PanCase{"ReachesTheLastPointsValue", 4.0, 1.0},
                                         PanCase{"HoldsTheLastValueAfter", 4.5, 1.0}),
                         test::CaseName());

}  // namespace
}  // namespace halvik::synth
