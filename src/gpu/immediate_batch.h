// ImmediateBatch: glBegin/glEnd for the shader path. Vertices gathered between begin and end
// go to one stream buffer and are drawn with the device's program and state; quads become two
// triangles each, split as MeshBuffer splits them. The vertex store and the buffer grow to the
// largest batch and are reused, so a frame allocates nothing once they have.
#pragma once

#include <cstdint>
#include <vector>

#include "core/value_types.h"
#include "platform/gl_objects.h"

namespace halvik::gpu {

class FixedProgram;
struct FixedState;

enum class Primitive : uint8_t {
  Points,
  Lines,
  LineStrip,
  Triangles,
  TriangleStrip,
  TriangleFan,
  Quads
};

class ImmediateBatch {
 public:
  void begin(Primitive primitive);
  // The current attributes, as glColor4f, glNormal3f and glTexCoord2f: each vertex takes them.
  void color(Float4 c);
  void normal(Float3 n);
  void texCoord(Float2 uv);
  void vertex(Float3 position);
  // Draws what was gathered with the program and the state, and empties the batch.
  void end(const FixedProgram& program, const FixedState& state);
  // The same with the program that is current (a post effect's), which reads the vertex
  // inputs of the shading dialect.
  void endWithCurrentProgram();

  int32_t drawnVertices() const { return drawn_; }

 private:
  // Uploads the batch and binds its vertex array; the vertex count to draw.
  GLsizei upload();

  struct Vertex {
    Float3 position;
    Float3 normal;
    uint8_t color[4];
    Float2 uv[2];
  };
  static_assert(sizeof(Vertex) == 44);

  Primitive primitive_ = Primitive::Triangles;
  Vertex current_{{0, 0, 0}, {0, 0, 1}, {255, 255, 255, 255}, {}};
  std::vector<Vertex> vertices_;
  std::vector<Vertex> split_;  // quads as triangles
  gl::VertexArray vertexArray_;
  gl::Buffer buffer_;
  size_t capacity_ = 0;  // bytes the buffer holds
  int32_t drawn_ = 0;
};

}  // namespace halvik::gpu
