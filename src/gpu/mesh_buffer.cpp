/*
 * Turns a mesh's triangles and quads into one triangle list in a GPU buffer and draws it. upload
 * rebuilds the whole list and creates the vertex array on first use, but leaves the texture
 * coordinate pointer to draw. uvSet_ links the two: draw sets that pointer again only when the
 * requested set differs from the recorded one.
 */
#include "gpu/mesh_buffer.h"

#include <cstring>
#include <vector>

#include "gpu/fixed_program.h"

namespace halvik::gpu {

void MeshBuffer::upload(std::span<const std::byte> triangleVertices,
                        std::span<const std::byte> quadVertices) {
  const size_t triangleCount = triangleVertices.size() / kVertexStride;
  const size_t quadCount = quadVertices.size() / kVertexStride / 4;
  // With 132 bytes of triangles and 352 of quads, this is 3 + 2 * 6 = 15 vertices; the divisions
  // drop any partial vertex or quad.
  const size_t count = triangleCount + quadCount * 6;
  std::vector<std::byte> vertices(count * kVertexStride);
  std::memcpy(vertices.data(), triangleVertices.data(), triangleCount * kVertexStride);
  std::byte* out = vertices.data() + triangleCount * kVertexStride;
  constexpr int kSplit[6] = {0, 1, 2, 0, 2, 3};
  for (size_t q = 0; q < quadCount; ++q) {
    const std::byte* quad = quadVertices.data() + q * 4 * kVertexStride;
    for (int corner : kSplit) {
      std::memcpy(out, quad + corner * kVertexStride, kVertexStride);
      out += kVertexStride;
    }
  }

  if (!vertexArray_) {
    vertexArray_ = gl::VertexArray::generate();
    buffer_ = gl::Buffer::generate();
    gl::glBindVertexArray(vertexArray_.name());
    gl::glBindBuffer(GL_ARRAY_BUFFER, buffer_.name());
    const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    gl::glVertexAttribPointer(kPositionInput, 3, GL_FLOAT, GL_FALSE, kVertexStride,
                              at(kPositionOffset));
    gl::glVertexAttribPointer(kNormalInput, 3, GL_FLOAT, GL_FALSE, kVertexStride,
                              at(kNormalOffset));
    gl::glVertexAttribPointer(kColorInput, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexStride,
                              at(kColorOffset));
    // The texture coordinate input is enabled here without a pointer, which draw supplies before
    // its first draw call.
    for (GLuint input : {kPositionInput, kNormalInput, kColorInput, kTexCoordInput}) {
      gl::glEnableVertexAttribArray(input);
    }
    // Matches neither set 0 nor set 1, so the next draw must set the pointer.
    uvSet_ = -1;
  } else {
    gl::glBindVertexArray(vertexArray_.name());
    gl::glBindBuffer(GL_ARRAY_BUFFER, buffer_.name());
  }
  const auto bytes = GLsizeiptr(vertices.size());
  // Capacity counts vertices, not bytes, and never shrinks. An empty mesh writes nothing.
  if (int32_t(count) > capacity_) {
    gl::glBufferData(GL_ARRAY_BUFFER, bytes, vertices.data(), GL_STATIC_DRAW);
    capacity_ = int32_t(count);
  } else if (bytes > 0) {
    gl::glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices.data());
  }
  vertexCount_ = int32_t(count);
  gl::glBindVertexArray(0);
}

void MeshBuffer::draw(int32_t uvSet) {
  // Also covers a draw before the first upload, when no vertex array exists.
  if (vertexCount_ == 0) return;
  // Values above 1 select set 1 and negative ones set 0, so uvSet_ never returns to -1 here.
  const int32_t set = uvSet >= 1 ? 1 : 0;
  gl::glBindVertexArray(vertexArray_.name());
  if (set != uvSet_) {
    // The pointer call takes its buffer from this binding, which the vertex array does not bring
    // back.
    gl::glBindBuffer(GL_ARRAY_BUFFER, buffer_.name());
    gl::glVertexAttribPointer(kTexCoordInput, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                              reinterpret_cast<const void*>(kTexCoordOffset + 8 * size_t(set)));
    uvSet_ = set;
  }
  glDrawArrays(GL_TRIANGLES, 0, vertexCount_);
  gl::glBindVertexArray(0);
}

}  // namespace halvik::gpu
