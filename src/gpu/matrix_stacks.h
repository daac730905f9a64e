// MatrixStacks: GL's matrix stacks (modelview, projection, texture) as data for the shader
// path: the current matrices live in a FixedState, the saved ones here. The operations are
// GL's and GLU's (glLoadIdentity, glMultMatrixf, glTranslatef, glRotatef, glScalef,
// glOrtho, glFrustum, gluPerspective, gluLookAt, glPushMatrix, glPopMatrix), with the same
// results, so that code written against them draws the same on either path.
#pragma once

#include <cstdint>
#include <vector>

#include "core/value_types.h"
#include "gpu/fixed_state.h"

namespace halvik::gpu {

enum class MatrixMode : uint8_t { Modelview, Projection, Texture };

class MatrixStacks {
 public:
  explicit MatrixStacks(FixedState& state);

  void matrixMode(MatrixMode mode) { mode_ = mode; }
  MatrixMode matrixMode() const { return mode_; }
  Matrix4& current();

  void loadIdentity() { current() = Matrix4::identity(); }
  void loadMatrix(const Matrix4& m) { current() = m; }
  // current = current * m, as glMultMatrixf.
  void multMatrix(const Matrix4& m);
  void translate(float x, float y, float z) { multMatrix(Matrix4::translation(x, y, z)); }
  void rotate(float degrees, float x, float y, float z) {
    multMatrix(Matrix4::rotation(degrees, x, y, z));
  }
  void scale(float x, float y, float z) { multMatrix(Matrix4::scaling(x, y, z)); }
  void ortho(double l, double r, double b, double t, double n, double f) {
    multMatrix(Matrix4::ortho(l, r, b, t, n, f));
  }
  void frustum(double l, double r, double b, double t, double n, double f) {
    multMatrix(Matrix4::frustum(l, r, b, t, n, f));
  }
  void perspective(double fovy, double aspect, double n, double f) {
    multMatrix(Matrix4::perspective(fovy, aspect, n, f));
  }
  void lookAt(Float3 eye, Float3 center, Float3 up);

  // As glPushMatrix and glPopMatrix on the current mode's stack; a pop of an empty stack
  // leaves the matrix as it is (GL's stack underflow).
  void pushMatrix();
  void popMatrix();
  size_t depth(MatrixMode mode) const { return stacks_[size_t(mode)].size(); }

 private:
  FixedState& state_;
  MatrixMode mode_ = MatrixMode::Modelview;
  std::vector<Matrix4> stacks_[3];
};

}  // namespace halvik::gpu
