#include "gpu/matrix_stacks.h"

#include <cmath>

namespace halvik::gpu {

namespace {

Float3 normalized(Float3 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length == 0) return v;
  return {v.x / length, v.y / length, v.z / length};
}

Float3 cross(Float3 a, Float3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

MatrixStacks::MatrixStacks(FixedState& state) : state_(state) {
  // GL's stacks are at least 32 deep for the modelview and 2 for the others.
  stacks_[0].reserve(32);
  stacks_[1].reserve(4);
  stacks_[2].reserve(4);
}

Matrix4& MatrixStacks::current() {
  switch (mode_) {
    case MatrixMode::Modelview:
      return state_.modelview;
    case MatrixMode::Projection:
      return state_.projection;
    case MatrixMode::Texture:
      return state_.texture;
  }
  return state_.modelview;
}

void MatrixStacks::multMatrix(const Matrix4& m) {
  current() = current() * m;
}

// As gluLookAt: the side, up and backward axes of the eye as rows, then the eye moved to
// the origin.
void MatrixStacks::lookAt(Float3 eye, Float3 center, Float3 up) {
  const Float3 forward = normalized({center.x - eye.x, center.y - eye.y, center.z - eye.z});
  const Float3 side = normalized(cross(forward, up));
  const Float3 trueUp = cross(side, forward);
  Matrix4 m;
  m.at(0, 0) = side.x;
  m.at(0, 1) = side.y;
  m.at(0, 2) = side.z;
  m.at(1, 0) = trueUp.x;
  m.at(1, 1) = trueUp.y;
  m.at(1, 2) = trueUp.z;
  m.at(2, 0) = -forward.x;
  m.at(2, 1) = -forward.y;
  m.at(2, 2) = -forward.z;
  multMatrix(m);
  translate(-eye.x, -eye.y, -eye.z);
}

void MatrixStacks::pushMatrix() {
  stacks_[size_t(mode_)].push_back(current());
}

void MatrixStacks::popMatrix() {
  std::vector<Matrix4>& stack = stacks_[size_t(mode_)];
  if (stack.empty()) return;
  current() = stack.back();
  stack.pop_back();
}

}  // namespace halvik::gpu
