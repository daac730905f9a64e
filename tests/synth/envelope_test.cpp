// The ADSR envelope: every stage ends on the sample its time says, and a retriggered or
// released envelope continues from where it stands.
#include "synth/envelope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/case_name.h"

namespace halvik::synth {
namespace {

struct AdsrCase {
  const char* name;
  AdsrShape shape;
  // Each is the stage's seconds times 44100 in whole samples: Pluck's 0.001 s attack is 44.1, so
  // 44. A stage of 0 s still takes one sample, as Instant expects.
  int64_t attack, decay, release;  // the stages' lengths in samples at 44.1 kHz
};

class AdsrTiming : public testing::TestWithParam<AdsrCase> {};

TEST_P(AdsrTiming, EachStageEndsOnTheSampleItsTimeGives) {
  const AdsrCase& c = GetParam();
  Adsr env;
  env.configure(c.shape);
  env.noteOn();
  float previous = 0.0f;
  // Stops one sample short, so the call after the loop is the stage's last; with a length of 1 the
  // loop is skipped and the first sample must already be 1.
  for (int64_t i = 1; i < c.attack; ++i) {
    const float v = env.next();
    ASSERT_LT(v, 1.0f) << "attack sample " << i;
    ASSERT_GT(v, previous) << "attack sample " << i;
    previous = v;
  }
  ASSERT_EQ(env.next(), 1.0f) << "the attack's last sample";
  previous = 1.0f;
  for (int64_t i = 1; i < c.decay; ++i) {
    const float v = env.next();
    ASSERT_GT(v, c.shape.sustain) << "decay sample " << i;
    // The slack lets neighbouring samples be equal or differ by float rounding in a long, slow
    // decay.
    ASSERT_LE(v, previous + 1e-6f);
    previous = v;
  }
  ASSERT_EQ(env.next(), c.shape.sustain) << "the decay's last sample";
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(env.next(), c.shape.sustain);
  env.noteOff();
  for (int64_t i = 1; i < c.release; ++i) ASSERT_GT(env.next(), 0.0f) << "release sample " << i;
  EXPECT_EQ(env.next(), 0.0f) << "the release's last sample";
  EXPECT_TRUE(env.idle());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, AdsrTiming,
    testing::Values(AdsrCase{"Pluck", {0.001f, 0.2f, 0.3f, 0.05f}, 44, 8820, 2205},
                    AdsrCase{"Pad", {0.5f, 1.0f, 0.8f, 1.5f}, 22050, 44100, 66150},
                    AdsrCase{"Instant", {0.0f, 0.0f, 0.5f, 0.0f}, 1, 1, 1}),
    test::CaseName());

TEST(Adsr, AReleaseDuringTheAttackFallsFromWhereItIs) {
  Adsr env;
  env.configure({0.1f, 0.1f, 1.0f, 0.01f});
  env.noteOn();
  float level = 0.0f;
  // 0.1 s is 4410 samples, so 2205 of them reach about 0.5.
  for (int i = 0; i < 2205; ++i) level = env.next();  // half the attack
  EXPECT_NEAR(level, 0.5f, 1e-3f);
  env.noteOff();
  const float first = env.next();
  EXPECT_LT(first, level);
  EXPECT_GT(first, level - 0.01f) << "no jump at the release";
}

TEST(Adsr, ARetriggerRisesFromThePresentLevelWithoutAClick) {
  Adsr env;
  env.configure({0.01f, 0.1f, 0.6f, 0.5f});
  env.noteOn();
  // Outlasts the attack (441 samples) and decay (4410), so the release starts from the sustain
  // level, 0.6.
  for (int i = 0; i < 10000; ++i) env.next();
  env.noteOff();
  float level = 0.0f;
  // The release lasts 22050 samples, so the envelope is still sounding here; a retrigger that
  // restarted from 0 would come out under level.
  for (int i = 0; i < 2000; ++i) level = env.next();
  env.noteOn();
  const float next = env.next();
  EXPECT_GT(next, level);
  EXPECT_LT(next - level, 0.01f);
}

}  // namespace
}  // namespace halvik::synth
