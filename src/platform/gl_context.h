// The kinds of GL context the engine draws on and the record each context keeps, without
// the GL headers (see gl.h for the entry points).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace halvik::gl {

enum class ContextApi : uint8_t {
  Compatibility,  // desktop GL with the fixed-function pipeline
  Core,           // desktop GL 3.3 or later, core profile
  Es,             // OpenGL ES 3.0 or later
};
const char* contextApiName(ContextApi api);

// What the player asked for: the specified path, the shader path, or the one that suits the
// system. Core and Es are the shader path pinned to one kind of context (for the tests of
// both).
enum class RendererChoice : uint8_t { Auto, Legacy, Modern, Core, Es };

// Reads "auto", "legacy", "modern", "core" or "es"; false for anything else.
bool parseRendererChoice(std::string_view text, RendererChoice& choice);
// The choice every context made from now on follows. Before the first call the choice is
// HALVIK_RENDERER's (read once), else Auto.
void chooseRenderer(RendererChoice choice);
RendererChoice rendererChoice();
// The kinds of context to ask for, best first: Auto a compatibility context, then core,
// then ES (the shader path where the system offers nothing else); Legacy compatibility
// only; Modern core, then ES.
std::span<const ContextApi> contextApisToTry();

// What is known of a context once its entry points are loaded.
struct ContextFacts {
  ContextApi api = ContextApi::Compatibility;
  // Whether offscreen targets can be multisampled: GL_ARB_multisample and the multisample
  // storage and blit entry points on a compatibility context; always on core and ES.
  bool multisampleTargets = false;
};

// What one context holds beyond the driver's objects: its facts and what the render layers
// keep for it (the render device). A window or pbuffer owns one and makes it current together
// with its GL context; the attachment is deleted, with the context current, before the
// context goes.
struct ContextRecord {
  struct Attachment {
    virtual ~Attachment() = default;
  };
  ContextFacts facts;
  std::unique_ptr<Attachment> attachment;
};

}  // namespace halvik::gl
