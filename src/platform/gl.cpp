/*
 * Defines the process-wide function pointers, fills them from the current context and answers
 * which extensions it has. The header's entry-point list is expanded three times here, to define,
 * fetch and check, so a name added there takes part in all three. Loading needs a current context,
 * because it also reads the extension string.
 */
#include "platform/gl.h"

#include <cstring>

namespace halvik::gl {

#define HALVIK_GL_DEFINE(type, name) type name = nullptr;
HALVIK_GL_ENTRY_POINTS(HALVIK_GL_DEFINE)
#undef HALVIK_GL_DEFINE

namespace {
// A fact of the context, found with its entry points.
bool contextMultisamples = false;
}  // namespace

bool multisampleTargets() {
  return contextMultisamples;
}

const char* loadEntryPoints(ProcLoader getProc) {
#define HALVIK_GL_FETCH(type, name) name = reinterpret_cast<type>(getProc(#name));
  HALVIK_GL_ENTRY_POINTS(HALVIK_GL_FETCH)
#undef HALVIK_GL_FETCH
  contextMultisamples = glRenderbufferStorageMultisampleEXT != nullptr &&
                        glBlitFramebufferEXT != nullptr && hasExtension("GL_ARB_multisample");
  // Everything but the multisample storage and the blit is required.
#define HALVIK_GL_CHECK(type, name)                                                        \
  if (name == nullptr && std::strcmp(#name, "glRenderbufferStorageMultisampleEXT") != 0 && \
      std::strcmp(#name, "glBlitFramebufferEXT") != 0)                                     \
    return #name;
  // Expands to a chain of ifs in list order, so the first missing required name is returned.
  HALVIK_GL_ENTRY_POINTS(HALVIK_GL_CHECK)
#undef HALVIK_GL_CHECK
  return nullptr;
}

bool hasExtension(const char* s, const char* name) {
  if (s == nullptr || name == nullptr) return false;
  const size_t length = std::strlen(s);
  const size_t n = std::strlen(name);
  if (length == 0) return false;
  size_t p = 0;
  for (;;) {
    while (p < length && s[p] == ' ') ++p;
    size_t matched = 0;
    while (matched < n && p + matched < length && s[p + matched] == name[matched]) ++matched;
    // The character after the match must end the token: GL_EXT_a is not found in GL_EXT_ab, though
    // all its letters match.
    if (matched == n && (s[p + n] == ' ' || s[p + n] == '\0')) return true;
    while (p < length && s[p] != ' ') ++p;
    if (p >= length) return false;
  }
}

bool hasExtension(const char* name) {
  return hasExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

}  // namespace halvik::gl
