// MeshBuffer: a mesh's vertices in one vertex buffer and the vertex array that reads them,
// for the shader path. Filled once when the mesh changes, drawn every frame without a copy.
// Core and ES contexts have no quads: each quad is stored as two triangles, split as the
// specified path's rasteriser splits GL_QUADS (0, 1, 2 and 0, 2, 3; the other diagonal
// interpolates lit colours differently and shows on a lit sphere).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gl_objects.h"

namespace halvik::gpu {

// The engine's vertex as meshes store it (44 bytes): position (3 floats), normal (3 floats),
// colour (4 bytes, RGBA), two sets of texture coordinates (2 floats each).
inline constexpr GLsizei kVertexStride = 44;
inline constexpr size_t kPositionOffset = 0;
inline constexpr size_t kNormalOffset = 12;
inline constexpr size_t kColorOffset = 24;
inline constexpr size_t kTexCoordOffset = 28;  // set 1 at 36

class MeshBuffer {
 public:
  // Replaces the contents: triangleVertices holds three vertices per triangle, quadVertices
  // four per quad, each kVertexStride bytes.
  void upload(std::span<const std::byte> triangleVertices, std::span<const std::byte> quadVertices);
  // Draws every triangle with texture-coordinate set uvSet (0 or 1), the program current.
  void draw(int32_t uvSet);
  int32_t vertexCount() const { return vertexCount_; }

 private:
  gl::VertexArray vertexArray_;
  gl::Buffer buffer_;
  int32_t vertexCount_ = 0;
  int32_t capacity_ = 0;  // vertices the buffer holds room for
  int32_t uvSet_ = -1;    // the set the vertex array reads
};

}  // namespace halvik::gpu
