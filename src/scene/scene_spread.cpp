// SceneSpread: the places of the copies by layout, and the copies as SceneTransforms that
// are never computed (their matrix is set here), as SceneMultiply keeps its own.
#include "scene/scene_spread.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace halvik {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The golden angle: consecutive points of the sphere's spiral turn by it, which spreads them
// evenly without rows.
const double kGoldenAngle = std::numbers::pi * (3.0 - std::sqrt(5.0));

struct Place {
  double x = 0, y = 0, z = 0;
};

// Columns X', Y', Z' (a right-handed unit basis) and the translation.
Matrix4 frame(Place x, Place y, Place z, Place at) {
  Matrix4 m = Matrix4::identity();
  const Place columns[] = {x, y, z, at};
  for (int c = 0; c < 4; ++c) {
    m[c * 4 + 0] = float(columns[c].x);
    m[c * 4 + 1] = float(columns[c].y);
    m[c * 4 + 2] = float(columns[c].z);
  }
  return m;
}

Matrix4 translation(Place at) {
  return frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, at);
}

// +Z turned to point along the unit vector out, +Y as near straight up as it can be.
Matrix4 facingOut(Place out, Place at) {
  Place up{0, 1, 0};
  if (std::abs(out.y) > 0.999999) up = {1, 0, 0};
  Place x{up.y * out.z - up.z * out.y, up.z * out.x - up.x * out.z, up.x * out.y - up.y * out.x};
  const double l = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
  x = {x.x / l, x.y / l, x.z / l};
  const Place y{out.y * x.z - out.z * x.y, out.z * x.x - out.x * x.z, out.x * x.y - out.y * x.x};
  return frame(x, y, out, at);
}

// n evenly spaced coordinates over extent, centred on 0 (one copy sits at 0).
double spaced(int32_t i, int32_t n, double extent) {
  return n > 1 ? -extent / 2.0 + extent * double(i) / double(n - 1) : 0.0;
}

}  // namespace

std::vector<Matrix4> SceneSpread::placements() {
  const int32_t mode = layout.value();
  const Int3 n = count.value();
  const Float3 extent = size.value();
  const bool outward = facing.value() == 1;
  const double turn = phase.value();
  const int64_t total = mode == 2 ? int64_t(n.x) * int64_t(n.y) * int64_t(n.z) : int64_t(n.x);
  const bool countsValid = n.x >= 1 && (mode != 2 || (n.y >= 1 && n.z >= 1));
  std::vector<Matrix4> out;
  if (mode < 0 || mode > 3 || !countsValid || total > kMaxCopies) return out;
  out.reserve(size_t(total));

  for (int32_t k = 0; k < int32_t(total); ++k) {
    Matrix4 place;
    if (mode == 0) {  // line along X
      place = translation({spaced(k, n.x, extent.x), 0, 0});
    } else if (mode == 1) {  // ring in the XZ plane, from +X towards +Z
      const double a = kTwoPi * (double(k) + turn) / double(n.x);
      const Place dir{std::cos(a), 0, std::sin(a)};
      const Place at{extent.x * dir.x, 0, extent.x * dir.z};
      place = outward ? facingOut(dir, at) : translation(at);
    } else if (mode == 2) {  // grid: x fastest, then y, then z
      const int32_t i = k % n.x, j = (k / n.x) % n.y, l = k / (n.x * n.y);
      place = translation(
          {spaced(i, n.x, extent.x), spaced(j, n.y, extent.y), spaced(l, n.z, extent.z)});
    } else {  // sphere: a spiral from the north pole to the south
      const double y = 1.0 - 2.0 * (double(k) + 0.5) / double(n.x);
      const double ring = std::sqrt(std::max(0.0, 1.0 - y * y));
      const double a = kGoldenAngle * double(k) + kTwoPi * turn / double(n.x);
      const Place dir{ring * std::cos(a), y, ring * std::sin(a)};
      const Place at{extent.x * dir.x, extent.x * dir.y, extent.x * dir.z};
      place = outward ? facingOut(dir, at) : translation(at);
    }
    const Float3 step = turnStep.value();
    const Vector3 own(float(double(step.x) * k), float(double(step.y) * k),
                      float(double(step.z) * k));
    out.push_back(own == Vector3(0, 0, 0) ? place : multiply(place, rotationMatrix(own)));
  }
  return out;
}

void SceneSpread::compute() {
  markClean();
  copies_.clear();
  if (inputs.count() != 1) return;
  Operator* scene = inputs[0];
  pull(scene);
  const std::vector<Matrix4> places = placements();
  copies_.reserve(places.size());
  for (const Matrix4& m : places) {
    auto copy = std::make_unique<SceneTransform>();
    copy->matrix = m;
    // A plain reference: the child does not list its copies as dependents.
    copy->inputs.append(scene);
    copies_.push_back(std::move(copy));
  }
}

SceneOperator* SceneSpread::child(int32_t i) const {
  return i >= 0 && size_t(i) < copies_.size() ? copies_[size_t(i)].get() : nullptr;
}

void SceneSpread::render(RenderContext& context) {
  if (inputs.count() != 1) return;
  pull(inputs[0]);
  for (const auto& copy : copies_) copy->render(context);
}

}  // namespace halvik
