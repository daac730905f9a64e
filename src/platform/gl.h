// OpenGL for the engine: the GL 1.1 API and GLU linked directly, and the entry points
// beyond 1.1 (texture units, framebuffer objects, GLSL) as process-wide function pointers
// fetched by name from the current context (see loadEntryPoints).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

namespace halvik::gl {

// glPushAttrib's mask of every attribute group, as the drawing operators push it around what
// they change.
inline constexpr GLbitfield kAllAttributeBits = 0x000FFFFF;

// One pointer per entry point, null until loadEntryPoints found it.
#define HALVIK_GL_ENTRY_POINTS(X)                                                    \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                         \
  X(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT)                               \
  X(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT)                         \
  X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT)                     \
  X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT)               \
  X(PFNGLISFRAMEBUFFEREXTPROC, glIsFramebufferEXT)                                   \
  X(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT)                               \
  X(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT)                             \
  X(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT)                             \
  X(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT)                       \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC, glRenderbufferStorageMultisampleEXT) \
  X(PFNGLBLITFRAMEBUFFEREXTPROC, glBlitFramebufferEXT)                               \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                           \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                           \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                         \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                           \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                         \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                           \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                         \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                             \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                               \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                               \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                                 \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                                 \
  X(PFNGLUNIFORM4FPROC, glUniform4f)                                                 \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                             \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                   \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                           \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)

#define HALVIK_GL_DECLARE(type, name) extern type name;
HALVIK_GL_ENTRY_POINTS(HALVIK_GL_DECLARE)
#undef HALVIK_GL_DECLARE

using ProcLoader = void* (*)(const char* name);

// Fetches every entry point by its exact name with getProc (from the current context) and
// stores the result, found or null. Returns the name of the first missing entry point
// among those the engine cannot run without (framebuffer objects and GLSL), or null when
// all are there; the multisample and blit entry points are optional.
const char* loadEntryPoints(ProcLoader getProc);

// Whether the context the entry points were loaded from can make multisampled offscreen
// targets: GL_ARB_multisample and the multisample-storage and blit entry points. Found by
// loadEntryPoints; false before it ran.
bool multisampleTargets();

// Whether name is one whole space-separated token of the string.
bool hasExtension(const char* extensions, const char* name);
// The same for the current context's GL_EXTENSIONS.
bool hasExtension(const char* name);

}  // namespace halvik::gl
