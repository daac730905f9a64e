/*
 * Gathers vertices on the CPU and draws them with a single call. The attribute setters change one
 * running vertex and vertex appends a copy of it, so attributes must be set before the vertex they
 * belong to. Both end methods go through upload, which leaves the vertex array bound for the draw
 * and returns the count to pass to it.
 */
#include "gpu/immediate_batch.h"

#include <algorithm>
#include <cmath>

#include "gpu/fixed_program.h"
#include "gpu/mesh_buffer.h"

namespace halvik::gpu {

namespace {

// Clamps before scaling so the cast cannot wrap: 1.5 gives 255, and 0.5 gives 127.5, which rounds
// to 128.
uint8_t colorByte(float v) {
  return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

GLenum drawMode(Primitive p) {
  switch (p) {
    case Primitive::Points:
      return GL_POINTS;
    case Primitive::Lines:
      return GL_LINES;
    case Primitive::LineStrip:
      return GL_LINE_STRIP;
    case Primitive::Triangles:
    // upload has already split the quads into triangles by the time this mode is used.
    case Primitive::Quads:
      return GL_TRIANGLES;
    case Primitive::TriangleStrip:
      return GL_TRIANGLE_STRIP;
    case Primitive::TriangleFan:
      return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

}  // namespace

void ImmediateBatch::begin(Primitive primitive) {
  primitive_ = primitive;
  // Only the vertices go; the current colour, normal and texture coordinates carry over into the
  // next batch.
  vertices_.clear();
}

void ImmediateBatch::color(Float4 c) {
  current_.color[0] = colorByte(c.x);
  current_.color[1] = colorByte(c.y);
  current_.color[2] = colorByte(c.z);
  current_.color[3] = colorByte(c.w);
}

void ImmediateBatch::normal(Float3 n) {
  current_.normal = n;
}

void ImmediateBatch::texCoord(Float2 uv) {
  current_.uv[0] = uv;
  current_.uv[1] = uv;
}

void ImmediateBatch::vertex(Float3 position) {
  current_.position = position;
  vertices_.push_back(current_);
}

void ImmediateBatch::end(const FixedProgram& program, const FixedState& state) {
  const GLsizei count = upload();
  // upload returns 0 before binding anything, so there is nothing to unbind here.
  if (count == 0) return;
  program.use(state);
  glDrawArrays(drawMode(primitive_), 0, count);
  gl::glBindVertexArray(0);
}

void ImmediateBatch::endWithCurrentProgram() {
  const GLsizei count = upload();
  if (count == 0) return;
  glDrawArrays(drawMode(primitive_), 0, count);
  gl::glBindVertexArray(0);
}

GLsizei ImmediateBatch::upload() {
  const std::vector<Vertex>* draw = &vertices_;
  if (primitive_ == Primitive::Quads) {
    split_.clear();
    constexpr int kSplit[6] = {0, 1, 2, 0, 2, 3};
    // An incomplete last quad is dropped: 7 vertices give one quad, 6 vertices out. Adding to q
    // avoids size() - 4, which would wrap below four vertices.
    for (size_t q = 0; q + 4 <= vertices_.size(); q += 4) {
      for (int corner : kSplit) split_.push_back(vertices_[q + size_t(corner)]);
    }
    draw = &split_;
  }
  // Counted after the split and before the empty check, so one quad reports 6 and an empty batch
  // reports 0.
  drawn_ = int32_t(draw->size());
  if (draw->empty()) return 0;

  if (!vertexArray_) {
    vertexArray_ = gl::VertexArray::generate();
    buffer_ = gl::Buffer::generate();
    gl::glBindVertexArray(vertexArray_.name());
    // Must precede the pointer calls: each one records the buffer bound at that moment in the
    // vertex array.
    gl::glBindBuffer(GL_ARRAY_BUFFER, buffer_.name());
    const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    gl::glVertexAttribPointer(kPositionInput, 3, GL_FLOAT, GL_FALSE, kVertexStride,
                              at(kPositionOffset));
    gl::glVertexAttribPointer(kNormalInput, 3, GL_FLOAT, GL_FALSE, kVertexStride,
                              at(kNormalOffset));
    gl::glVertexAttribPointer(kColorInput, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexStride,
                              at(kColorOffset));
    gl::glVertexAttribPointer(kTexCoordInput, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                              at(kTexCoordOffset));
    for (GLuint input : {kPositionInput, kNormalInput, kColorInput, kTexCoordInput}) {
      gl::glEnableVertexAttribArray(input);
    }
  } else {
    gl::glBindVertexArray(vertexArray_.name());
    // The vertex array does not restore this binding, and the data calls below write to whatever
    // is bound.
    gl::glBindBuffer(GL_ARRAY_BUFFER, buffer_.name());
  }
  const size_t bytes = draw->size() * sizeof(Vertex);
  // Storage is reallocated only to grow: after 6 vertices (264 bytes), a batch of 3 rewrites the
  // first 132.
  if (bytes > capacity_) {
    gl::glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), draw->data(), GL_STREAM_DRAW);
    capacity_ = bytes;
  } else {
    gl::glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), draw->data());
  }
  return GLsizei(draw->size());
}

}  // namespace halvik::gpu
