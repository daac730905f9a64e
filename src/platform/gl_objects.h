// GL objects as move-only values: each owns one name of its kind and deletes it when it goes
// (with the context it was made in current), moves hand the name over, and nothing copies it.
// The owner of a group of objects (an offscreen target, a mesh's buffers) simply holds them.
#pragma once

#include <utility>

#include "platform/gl.h"

namespace halvik::gl {

template <typename Kind>
class Object {
 public:
  Object() = default;
  // Takes over a name made elsewhere (0: none).
  explicit Object(GLuint name) : name_(name) {}
  ~Object() { reset(); }
  Object(Object&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
  Object& operator=(Object&& other) noexcept {
    if (this != &other) {
      reset();
      name_ = std::exchange(other.name_, 0);
    }
    return *this;
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // A new name of the kind, from the current context.
  static Object generate() {
    GLuint name = 0;
    Kind::generate(1, &name);
    return Object(name);
  }

  GLuint name() const { return name_; }
  explicit operator bool() const { return name_ != 0; }
  // Deletes the object now; the value holds none afterwards.
  void reset() {
    if (name_ != 0) Kind::destroy(1, &name_);
    name_ = 0;
  }

 private:
  GLuint name_ = 0;
};

struct TextureKind {
  static void generate(GLsizei n, GLuint* names) { glGenTextures(n, names); }
  static void destroy(GLsizei n, const GLuint* names) { glDeleteTextures(n, names); }
};
struct FramebufferKind {
  static void generate(GLsizei n, GLuint* names) { glGenFramebuffers(n, names); }
  static void destroy(GLsizei n, const GLuint* names) { glDeleteFramebuffers(n, names); }
};
struct RenderbufferKind {
  static void generate(GLsizei n, GLuint* names) { glGenRenderbuffers(n, names); }
  static void destroy(GLsizei n, const GLuint* names) { glDeleteRenderbuffers(n, names); }
};
// Buffers and vertex arrays are the shader path's: their entry points are loaded on core and
// ES contexts.
struct BufferKind {
  static void generate(GLsizei n, GLuint* names) { glGenBuffers(n, names); }
  static void destroy(GLsizei n, const GLuint* names) { glDeleteBuffers(n, names); }
};
struct VertexArrayKind {
  static void generate(GLsizei n, GLuint* names) { glGenVertexArrays(n, names); }
  static void destroy(GLsizei n, const GLuint* names) { glDeleteVertexArrays(n, names); }
};

using Texture = Object<TextureKind>;
using Framebuffer = Object<FramebufferKind>;
using Renderbuffer = Object<RenderbufferKind>;
using Buffer = Object<BufferKind>;
using VertexArray = Object<VertexArrayKind>;

}  // namespace halvik::gl
