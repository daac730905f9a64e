// OpenGL for the engine: the GL 1.1 API and GLU linked directly, and the entry points beyond
// 1.1 (texture units, framebuffer objects, GLSL, and for the shader path buffers, vertex
// arrays and instancing) as process-wide function pointers fetched by name from the current
// context (see loadEntryPoints).
//
// Three kinds of context: a compatibility context, where the specified fixed-function path
// draws and the framebuffer entry points are the EXT ones of its drivers; and an OpenGL 3.3
// core or OpenGL ES 3.0 context, where the shader path draws with the core names. Which kind
// the player asks for follows the renderer choice (HALVIK_RENDERER; the player has no
// option for it while scenes draw on the fixed-function path alone). Only the render layers
// (gpu, render, scene) draw; everything else uses the context through them.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "platform/gl_context.h"

namespace halvik::gl {

// glPushAttrib's mask of every attribute group, as the drawing operators push it around what
// they change.
inline constexpr GLbitfield kAllAttributeBits = 0x000FFFFF;

// One pointer per entry point, null until loadEntryPoints found it: the type, the name the
// code calls, and the name fetched on a compatibility context (the core name on the others).
// Both paths use these.
#define HALVIK_GL_ENTRY_POINTS(X)                                                              \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture, glActiveTexture)                                  \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers, glGenFramebuffersEXT)                         \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers, glDeleteFramebuffersEXT)                \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D, glFramebufferTexture2DEXT)          \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer, glFramebufferRenderbufferEXT) \
  X(PFNGLISFRAMEBUFFERPROC, glIsFramebuffer, glIsFramebufferEXT)                               \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer, glBindFramebufferEXT)                         \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers, glGenRenderbuffersEXT)                      \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer, glBindRenderbufferEXT)                      \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers, glDeleteRenderbuffersEXT)             \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample,                 \
    glRenderbufferStorageMultisampleEXT)                                                       \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer, glBlitFramebufferEXT)                         \
  X(PFNGLCREATESHADERPROC, glCreateShader, glCreateShader)                                     \
  X(PFNGLSHADERSOURCEPROC, glShaderSource, glShaderSource)                                     \
  X(PFNGLCOMPILESHADERPROC, glCompileShader, glCompileShader)                                  \
  X(PFNGLATTACHSHADERPROC, glAttachShader, glAttachShader)                                     \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram, glCreateProgram)                                  \
  X(PFNGLDELETESHADERPROC, glDeleteShader, glDeleteShader)                                     \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram, glDeleteProgram)                                  \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram, glLinkProgram)                                        \
  X(PFNGLUSEPROGRAMPROC, glUseProgram, glUseProgram)                                           \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation, glGetUniformLocation)                   \
  X(PFNGLUNIFORM1IPROC, glUniform1i, glUniform1i)                                              \
  X(PFNGLUNIFORM1FPROC, glUniform1f, glUniform1f)                                              \
  X(PFNGLUNIFORM2FPROC, glUniform2f, glUniform2f)                                              \
  X(PFNGLUNIFORM3FPROC, glUniform3f, glUniform3f)                                              \
  X(PFNGLUNIFORM4FPROC, glUniform4f, glUniform4f)                                              \
  X(PFNGLUNIFORM1IVPROC, glUniform1iv, glUniform1iv)                                           \
  X(PFNGLUNIFORM1FVPROC, glUniform1fv, glUniform1fv)                                           \
  X(PFNGLUNIFORM3FVPROC, glUniform3fv, glUniform3fv)                                           \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv, glUniform4fv)                                           \
  X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv, glUniformMatrix3fv)                         \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv, glUniformMatrix4fv)                         \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv, glGetShaderiv)                                        \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog, glGetShaderInfoLog)                         \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv, glGetProgramiv)                                     \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog, glGetProgramInfoLog)

// The shader path's own set, fetched on core and ES contexts only (null on the others).
#define HALVIK_GL_SHADER_PATH_ENTRY_POINTS(X)                      \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                   \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)             \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                   \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                             \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                       \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                             \
  X(PFNGLBUFFERDATAPROC, glBufferData)                             \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                       \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)           \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)   \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray) \
  X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                     \
  X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)           \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced)           \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                     \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)     \
  X(PFNGLGETSTRINGIPROC, glGetStringi)                             \
  X(PFNGLISPROGRAMPROC, glIsProgram)                               \
  X(PFNGLISSHADERPROC, glIsShader)                                 \
  X(PFNGLISBUFFERPROC, glIsBuffer)                                 \
  X(PFNGLISVERTEXARRAYPROC, glIsVertexArray)

#define HALVIK_GL_DECLARE(type, name, ...) extern type name;
HALVIK_GL_ENTRY_POINTS(HALVIK_GL_DECLARE)
HALVIK_GL_SHADER_PATH_ENTRY_POINTS(HALVIK_GL_DECLARE)
#undef HALVIK_GL_DECLARE

using ProcLoader = void* (*)(const char* name);

// Makes record the current one (null: none), loading the entry points again when its kind
// differs from the kind they were last loaded for.
void makeRecordCurrent(ContextRecord* record, ProcLoader getProc);
// The record of the current context, null when none was made current.
ContextRecord* currentRecord();
// The facts of the current context (a compatibility context's defaults when there is none).
const ContextFacts& currentContext();

// Fetches every entry point for a context of kind api with getProc (the context current) and
// stores the result, found or null; the record, when given, gets the facts. Returns the name
// of the first missing entry point among those the path of that kind cannot run without, or
// null when all are there; on a compatibility context the multisample and blit entry points
// are optional.
const char* loadEntryPoints(ProcLoader getProc, ContextApi api, ContextRecord* record);
// The same for a context whose kind is read from the context itself (GL_VERSION and the
// profile mask); with no record of its own, the facts go to a process-wide one made current.
const char* loadEntryPoints(ProcLoader getProc);
// The kind of the current context, read from GL_VERSION and the profile mask.
ContextApi queryContextApi();

// Whether the current context can make multisampled offscreen targets (its facts).
bool multisampleTargets();

// Whether name is one whole space-separated token of the string.
bool hasExtension(const char* extensions, const char* name);
// The same for the current context's GL_EXTENSIONS.
bool hasExtension(const char* name);

}  // namespace halvik::gl
