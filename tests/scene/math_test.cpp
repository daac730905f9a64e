/*
 * Checks the matrix and rotation helpers against values worked out by hand. Matrices are read in
 * two ways: at(row, column), and a single index that runs down the columns, so entries 12 to 14
 * are the translation. The order of factors is tested through both matrix entries and transformed
 * points, as swapping two factors changes the result without any error.
 */
#include "scene/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/case_name.h"

namespace halvik {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Compares only the upper 3 x 3 part, so the translation and the last row go unchecked here.
void expectRows(const Matrix4& m, const float (&rows)[3][3], float tolerance) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.at(r, c), rows[r][c], tolerance) << r << "," << c;
  }
}

void expectNear(Vector3 v, Vector3 expected, float tolerance) {
  EXPECT_NEAR(v.x, expected.x, tolerance);
  EXPECT_NEAR(v.y, expected.y, tolerance);
  EXPECT_NEAR(v.z, expected.z, tolerance);
}

TEST(MatrixTest, NoRotationAndUnitTransformAreTheIdentity) {
  EXPECT_EQ(rotationMatrix({0, 0, 0}), Matrix4::identity());
  EXPECT_EQ(transformMatrix({1, 1, 1}, {0, 0, 0}, {0, 0, 0}), Matrix4::identity());
}

TEST(MatrixTest, RotationAboutXHasTheStatedRows) {
  // The cosine of 0.5 radians is 0.8776 and the sine 0.4794. The minus sign in row 1 makes the
  // turn go from +y towards +z.
  expectRows(rotationMatrix({0.5f, 0, 0}),
             {{1, 0, 0}, {0, 0.8776f, -0.4794f}, {0, 0.4794f, 0.8776f}}, 1e-4f);
}

TEST(MatrixTest, TransformScalesThenTranslates) {
  const Matrix4 m = transformMatrix({2, 3, 4}, {5, 6, 7}, {0, 0, 0});
  EXPECT_EQ(m[0], 2.0f);
  EXPECT_EQ(m[5], 3.0f);
  EXPECT_EQ(m[10], 4.0f);
  EXPECT_EQ(m[15], 1.0f);
  EXPECT_EQ(m[12], 5.0f);
  EXPECT_EQ(m[13], 6.0f);
  EXPECT_EQ(m[14], 7.0f);
  EXPECT_EQ(m[1], 0.0f);
  EXPECT_EQ(m[3], 0.0f);
}

TEST(MatrixTest, RotationTurnsAboutXThenYThenZ) {
  const Matrix4 rx = rotationMatrix({0.3f, 0, 0});
  const Matrix4 ry = rotationMatrix({0, 0.7f, 0});
  const Matrix4 rz = rotationMatrix({0, 0, 1.1f});
  const Matrix4 m = rotationMatrix({0.3f, 0.7f, 1.1f});
  EXPECT_EQ(m, multiply(multiply(rz, ry), rx));
  // The opposite order must give a clearly different matrix, or the check above would prove
  // nothing about order. Entry 1 is about 0.68 in m and 0.94 here.
  const Matrix4 reversed = multiply(multiply(rx, ry), rz);
  EXPECT_GT(std::fabs(m[1] - reversed[1]), 0.1f);
}

TEST(MatrixTest, ProductSumsInDoubleAndRoundsOnce) {
  // Row 0 of a times column 0 of b is 2^24 + 1 - 2^24: float accumulation would lose the 1.
  Matrix4 a = Matrix4::identity();
  // Neighbouring floats are 2 apart from 2^24 upwards, so in float 16777216 + 1 rounds back to
  // 16777216 and the sum would end at 0.
  a[0] = 16777216.0f;
  a[4] = 1.0f;
  a[8] = -16777216.0f;
  Matrix4 b;
  b[0] = b[1] = b[2] = 1.0f;
  EXPECT_EQ(multiply(a, b)[0], 1.0f);
}

TEST(MatrixTest, ProductAppliesTheRightFactorFirst) {
  const Matrix4 translate = transformMatrix({1, 1, 1}, {1, 0, 0}, {0, 0, 0});
  const Matrix4 scale = transformMatrix({2, 2, 2}, {0, 0, 0}, {0, 0, 0});
  // Scaled first, then moved: (1, 0, 0) -> (2, 0, 0) -> (3, 0, 0).
  EXPECT_EQ(transformPoint(multiply(translate, scale), {1, 0, 0}), Vector3(3, 0, 0));
  // The other order moves first: (1, 0, 0) -> (2, 0, 0) -> (4, 0, 0).
  EXPECT_EQ(transformPoint(multiply(scale, translate), {1, 0, 0}), Vector3(4, 0, 0));
}

TEST(MatrixTest, DirectionsIgnoreTheTranslation) {
  const Matrix4 m = transformMatrix({2, 3, 4}, {5, 6, 7}, {0, 0, 0});
  // A point takes scale and translation, 2 x 1 + 5 = 7 in x, whereas the direction below keeps
  // only the 2.
  EXPECT_EQ(transformPoint(m, {1, 1, 1}), Vector3(7, 9, 11));
  EXPECT_EQ(transformDirection(m, {1, 1, 1}), Vector3(2, 3, 4));
}

struct AxisRotationCase {
  const char* name;
  Vector3 axis, point;
  // In radians.
  float angle;
  Vector3 expected;
};

class AxisRotationTest : public testing::TestWithParam<AxisRotationCase> {};

TEST_P(AxisRotationTest, RotatesRightHanded) {
  const AxisRotationCase& c = GetParam();
  expectNear(rotateAroundAxis(c.axis, c.point, c.angle), c.expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AxisRotationTest,
    testing::Values(
        AxisRotationCase{"SmallAngle", {0, 0, 1}, {0, 1, 0}, 0.3f, {-0.2955f, 0.9553f, 0}},
        AxisRotationCase{"QuarterTurn", {0, 0, 1}, {0, 1, 0}, kPi / 2, {-1, 0, 0}},
        AxisRotationCase{"KeepsTheAxialPart", {1, 0, 0}, {2, 0, 1}, kPi / 2, {2, -1, 0}},
        AxisRotationCase{
            "PointNearTheAxisStays", {0, 0, 1}, {0.0005f, 0, 3}, 1.0f, {0.0005f, 0, 3}}),
    test::CaseName());

TEST(AxisRotationTest, PointNearTheAxisIsReturnedExactly) {
  // About 0.00054 from the axis. A turn by 2 radians would move it by about 0.0009, so an exact
  // match shows that the point is returned as it came.
  const Vector3 p(0.0005f, 0.0002f, 3.0f);
  EXPECT_EQ(rotateAroundAxis({0, 0, 1}, p, 2.0f), p);
}

}  // namespace
}  // namespace halvik
