/*
 * Holds the process-wide GL function pointers and decides which kind of context they are loaded
 * for. A renderer choice, set by a call or read once from the environment, becomes an ordered list
 * of context kinds to try. Once a GL context is current, makeRecordCurrent or loadEntryPoints
 * fills the pointers and the record's facts, which currentContext and multisampleTargets then
 * report. The pointers, the current record and the choice are plain globals without locking, so
 * one set of pointers serves every context and is replaced when the kind changes.
 */
#include "platform/gl.h"

#include <cstdlib>
#include <cstring>

namespace halvik::gl {

// The trailing dots swallow the compatibility name, so one macro serves both the three-column and
// the two-column list.
#define HALVIK_GL_DEFINE(type, name, ...) type name = nullptr;
HALVIK_GL_ENTRY_POINTS(HALVIK_GL_DEFINE)
HALVIK_GL_SHADER_PATH_ENTRY_POINTS(HALVIK_GL_DEFINE)
#undef HALVIK_GL_DEFINE

namespace {

#ifndef GL_CONTEXT_PROFILE_MASK
#define GL_CONTEXT_PROFILE_MASK 0x9126
#endif
#ifndef GL_CONTEXT_CORE_PROFILE_BIT
#define GL_CONTEXT_CORE_PROFILE_BIT 0x00000001
#endif

// Borrowed, not owned: a record has to stop being current before it is destroyed, since
// currentContext reads through this pointer.
ContextRecord* current = nullptr;
// The record of contexts made by code that keeps none of its own (loadEntryPoints(getProc)).
ContextRecord fallbackRecord;
// The kind the entry points were last loaded for; none before the first load.
bool loaded = false;
ContextApi loadedApi = ContextApi::Compatibility;

// Set by chooseRenderer or by the first read, whichever comes first; after that the environment is
// not consulted.
bool choiceMade = false;
RendererChoice choice = RendererChoice::Auto;

constexpr ContextApi kAutoOrder[] = {ContextApi::Compatibility, ContextApi::Core, ContextApi::Es};
constexpr ContextApi kLegacyOrder[] = {ContextApi::Compatibility};
constexpr ContextApi kModernOrder[] = {ContextApi::Core, ContextApi::Es};
constexpr ContextApi kCoreOrder[] = {ContextApi::Core};
constexpr ContextApi kEsOrder[] = {ContextApi::Es};

// The multisample storage and blit are optional on a compatibility context only.
bool optionalOnCompatibility(const char* name) {
  // Compares the core names, because the check in loadEntryPoints passes the name column and not
  // the EXT one.
  return std::strcmp(name, "glRenderbufferStorageMultisample") == 0 ||
         std::strcmp(name, "glBlitFramebuffer") == 0;
}

}  // namespace

const char* contextApiName(ContextApi api) {
  switch (api) {
    case ContextApi::Compatibility:
      return "compatibility";
    case ContextApi::Core:
      return "core";
    case ContextApi::Es:
      return "ES";
  }
  return "?";
}

bool parseRendererChoice(std::string_view text, RendererChoice& out) {
  struct Name {
    const char* text;
    RendererChoice choice;
  };
  constexpr Name kNames[] = {{"auto", RendererChoice::Auto},
                             {"legacy", RendererChoice::Legacy},
                             {"modern", RendererChoice::Modern},
                             {"core", RendererChoice::Core},
                             {"es", RendererChoice::Es}};
  // The match is exact and case-sensitive, and out stays untouched when nothing matches.
  for (const Name& name : kNames) {
    if (text == name.text) {
      out = name.choice;
      return true;
    }
  }
  return false;
}

void chooseRenderer(RendererChoice c) {
  choice = c;
  choiceMade = true;
}

RendererChoice rendererChoice() {
  if (!choiceMade) {
    choiceMade = true;
    const char* fromEnvironment = std::getenv("HALVIK_RENDERER");
    if (fromEnvironment == nullptr || !parseRendererChoice(fromEnvironment, choice)) {
      choice = RendererChoice::Auto;
    }
  }
  return choice;
}

// The spans view constant arrays of static lifetime, so callers may keep them.
std::span<const ContextApi> contextApisToTry() {
  switch (rendererChoice()) {
    case RendererChoice::Auto:
      return kAutoOrder;
    case RendererChoice::Legacy:
      return kLegacyOrder;
    case RendererChoice::Modern:
      return kModernOrder;
    case RendererChoice::Core:
      return kCoreOrder;
    case RendererChoice::Es:
      return kEsOrder;
  }
  return kAutoOrder;
}

ContextRecord* currentRecord() {
  return current;
}

const ContextFacts& currentContext() {
  static const ContextFacts none;
  return current != nullptr ? current->facts : none;
}

bool multisampleTargets() {
  return currentContext().multisampleTargets;
}

void makeRecordCurrent(ContextRecord* record, ProcLoader getProc) {
  current = record;
  if (record == nullptr) return;
  // Contexts of one kind share the loaded pointers, so switching between two core contexts fetches
  // nothing, while going from compatibility to core reloads them all.
  if (!loaded || loadedApi != record->facts.api)
    loadEntryPoints(getProc, record->facts.api, record);
}

ContextApi queryContextApi() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // ES version strings start with these nine characters; desktop ones start with the version
  // number.
  if (version != nullptr && std::strncmp(version, "OpenGL ES", 9) == 0) return ContextApi::Es;
  GLint major = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  // GL_MAJOR_VERSION exists from 3.0 on; before that the query fails and leaves 0.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (major >= 3) {
    GLint profile = 0;
    // The profile mask exists from 3.2 on. On 3.0 or 3.1 the query fails, profile stays 0 and the
    // context counts as compatibility; the loop below clears the error so that later checks don't
    // see it.
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    while (glGetError() != GL_NO_ERROR) {
    }
    if ((profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0) return ContextApi::Core;
  }
  return ContextApi::Compatibility;
}

const char* loadEntryPoints(ProcLoader getProc, ContextApi api, ContextRecord* record) {
  const bool compatibility = api == ContextApi::Compatibility;
// Stringizing picks the name to fetch: glGenFramebuffers is looked up as "glGenFramebuffersEXT" on
// a compatibility context and under its own name elsewhere.
#define HALVIK_GL_FETCH(type, name, compatibilityName) \
  name = reinterpret_cast<type>(getProc(compatibility ? #compatibilityName : #name));
  HALVIK_GL_ENTRY_POINTS(HALVIK_GL_FETCH)
#undef HALVIK_GL_FETCH
#define HALVIK_GL_FETCH_SHADER_PATH(type, name) \
  name = compatibility ? nullptr : reinterpret_cast<type>(getProc(#name));
  HALVIK_GL_SHADER_PATH_ENTRY_POINTS(HALVIK_GL_FETCH_SHADER_PATH)
#undef HALVIK_GL_FETCH_SHADER_PATH
  loaded = true;
  loadedApi = api;

  ContextFacts facts;
  facts.api = api;
  // The order matters: on core and ES the short circuit skips glGetString(GL_EXTENSIONS), which is
  // an error on a core context.
  facts.multisampleTargets =
      glRenderbufferStorageMultisample != nullptr && glBlitFramebuffer != nullptr &&
      (!compatibility || hasExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                                      "GL_ARB_multisample"));
  // Stored before the check below, so the record has its facts even when a missing name is
  // returned.
  if (record != nullptr) record->facts = facts;

#define HALVIK_GL_CHECK(type, name, ...) \
  if (name == nullptr && !(compatibility && optionalOnCompatibility(#name))) return #name;
  HALVIK_GL_ENTRY_POINTS(HALVIK_GL_CHECK)
  if (!compatibility) {
    // Checked only here, since these pointers are deliberately null on a compatibility context.
    HALVIK_GL_SHADER_PATH_ENTRY_POINTS(HALVIK_GL_CHECK)
  }
#undef HALVIK_GL_CHECK
  return nullptr;
}

const char* loadEntryPoints(ProcLoader getProc) {
  ContextRecord* record = current != nullptr ? current : &fallbackRecord;
  // A current record's kind is taken as it stands; only without one is the context itself queried.
  const ContextApi api = current != nullptr ? current->facts.api : queryContextApi();
  const char* missing = loadEntryPoints(getProc, api, record);
  current = record;
  return missing;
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
    // A prefix is not enough: "GL_ARB_multi" matches the start of "GL_ARB_multisample", but the
    // next character is 's', so the scan moves on to the next token. Reading s[p + n] stays in
    // bounds because a full match ends at the terminator at the latest.
    if (matched == n && (s[p + n] == ' ' || s[p + n] == '\0')) return true;
    while (p < length && s[p] != ' ') ++p;
    if (p >= length) return false;
  }
}

bool hasExtension(const char* name) {
  // Core and ES contexts list their extensions one by one; the engine asks only on
  // compatibility contexts.
  if (currentContext().api != ContextApi::Compatibility) return false;
  return hasExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

}  // namespace halvik::gl
