// SceneSpread's places against plain geometry, by layout: where copy k sits, which way it
// faces, its own turn, and the counts that make no copies.
#include "scene/scene_spread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "scene/mesh_generators.h"
#include "support/case_name.h"

namespace halvik {
namespace {

Vector3 positionOf(const Matrix4& m) {
  return {m[12], m[13], m[14]};
}
Vector3 zAxisOf(const Matrix4& m) {
  return {m[8], m[9], m[10]};
}
// Of the upper-left 3x3: 1 for a turn, -1 for a mirror.
double determinant(const Matrix4& m) {
  return double(m.at(0, 0)) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
         double(m.at(0, 1)) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
         double(m.at(0, 2)) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}
void expectNear(Vector3 v, Vector3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, expected.x, tolerance);
  EXPECT_NEAR(v.y, expected.y, tolerance);
  EXPECT_NEAR(v.z, expected.z, tolerance);
}

TEST(SceneSpreadTest, LineIsEvenlySpacedAlongXAndCentred) {
  SceneSpread s;
  s.layout.setValue(0);
  s.count.setValue({5, 1, 1});
  s.size.setValue({4, 0, 0});
  const std::vector<Matrix4> p = s.placements();
  ASSERT_EQ(p.size(), 5u);
  for (int k = 0; k < 5; ++k) expectNear(positionOf(p[size_t(k)]), {-2.0f + float(k), 0, 0});
}

TEST(SceneSpreadTest, RingFacingOutwardPointsZAwayFromTheAxis) {
  SceneSpread s;
  s.count.setValue({8, 1, 1});
  s.size.setValue({3, 0, 0});
  s.facing.setValue(1);
  s.phase.setValue(0.5f);
  const std::vector<Matrix4> p = s.placements();
  ASSERT_EQ(p.size(), 8u);
  for (int k = 0; k < 8; ++k) {
    const double a = 2.0 * std::numbers::pi * (k + 0.5) / 8.0;
    const Vector3 out(float(std::cos(a)), 0, float(std::sin(a)));
    expectNear(positionOf(p[size_t(k)]), {3 * out.x, 0, 3 * out.z});
    expectNear(zAxisOf(p[size_t(k)]), out);
    // Upright: +Y stays up, and the frame is right-handed (no mirrored copies).
    EXPECT_NEAR(p[size_t(k)][5], 1.0f, 1e-6f);
    EXPECT_NEAR(determinant(p[size_t(k)]), 1.0, 1e-5);
  }
}

TEST(SceneSpreadTest, GridCoversItsExtentXFastest) {
  SceneSpread s;
  s.layout.setValue(2);
  s.count.setValue({3, 2, 1});
  s.size.setValue({2, 1, 5});
  const std::vector<Matrix4> p = s.placements();
  ASSERT_EQ(p.size(), 6u);
  expectNear(positionOf(p[0]), {-1, -0.5f, 0});
  expectNear(positionOf(p[1]), {0, -0.5f, 0});
  expectNear(positionOf(p[2]), {1, -0.5f, 0});
  expectNear(positionOf(p[3]), {-1, 0.5f, 0});
  expectNear(positionOf(p[5]), {1, 0.5f, 0});
}

// On the sphere, from the top down, evenly: every copy at the radius, and their mean near
// the centre; facing outward points +Z along the radius.
TEST(SceneSpreadTest, SphereCopiesLieOnItEvenlyAndFaceOut) {
  SceneSpread s;
  s.layout.setValue(3);
  s.count.setValue({200, 1, 1});
  s.size.setValue({2, 0, 0});
  s.facing.setValue(1);
  const std::vector<Matrix4> p = s.placements();
  ASSERT_EQ(p.size(), 200u);
  double mx = 0, my = 0, mz = 0;
  for (const Matrix4& m : p) {
    const Vector3 at = positionOf(m);
    EXPECT_NEAR(std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z), 2.0, 1e-5);
    expectNear(zAxisOf(m), {at.x / 2, at.y / 2, at.z / 2});
    mx += at.x / 200.0;
    my += at.y / 200.0;
    mz += at.z / 200.0;
  }
  EXPECT_GT(positionOf(p.front()).y, 1.9f);
  EXPECT_LT(positionOf(p.back()).y, -1.9f);
  EXPECT_LT(std::sqrt(mx * mx + my * my + mz * mz), 0.05);
}

// Copy k is turned by k steps about its own origin before it is placed.
TEST(SceneSpreadTest, TurnStepTurnsEachCopyOnceMore) {
  SceneSpread s;
  s.layout.setValue(0);
  s.count.setValue({3, 1, 1});
  s.turnStep.setValue({0, float(std::numbers::pi / 2), 0});
  const std::vector<Matrix4> p = s.placements();
  ASSERT_EQ(p.size(), 3u);
  expectNear(zAxisOf(p[0]), {0, 0, 1});
  expectNear(zAxisOf(p[1]), {1, 0, 0});
  expectNear(zAxisOf(p[2]), {0, 0, -1});
  expectNear(positionOf(p[2]), {1, 0, 0});
}

struct NoCopiesCase {
  const char* name;
  int layout;
  Int3 count;
};

class SceneSpreadNoCopies : public testing::TestWithParam<NoCopiesCase> {};

TEST_P(SceneSpreadNoCopies, MakesNone) {
  SceneSpread s;
  s.layout.setValue(GetParam().layout);
  s.count.setValue(GetParam().count);
  EXPECT_TRUE(s.placements().empty());
}

INSTANTIATE_TEST_SUITE_P(Counts, SceneSpreadNoCopies,
                         testing::Values(NoCopiesCase{"RingOfNone", 1, {0, 1, 1}},
                                         NoCopiesCase{"NegativeLine", 0, {-3, 1, 1}},
                                         NoCopiesCase{"GridWithAnEmptyAxis", 2, {4, 0, 4}},
                                         NoCopiesCase{"GridBeyondTheLimit", 2, {256, 256, 2}},
                                         NoCopiesCase{"UnknownLayout", 7, {4, 1, 1}}),
                         test::CaseName());

// The copies are its scene children, each above the one input; the ring ignores y and z.
TEST(SceneSpreadTest, CopiesAreChildrenAboveTheInput) {
  Cube cube;
  MeshToScene leaf;
  leaf.connectInput(&cube);
  SceneSpread s;
  s.count.setValue({6, 0, 0});
  s.connectInput(&leaf);
  s.compute();
  ASSERT_EQ(s.childCount(), 6);
  for (int k = 0; k < 6; ++k) {
    ASSERT_NE(s.child(k), nullptr);
    EXPECT_EQ(s.child(k)->inputs[0], &leaf);
  }
  EXPECT_EQ(s.child(6), nullptr);
}

}  // namespace
}  // namespace halvik
