// HeadlessSession: a project drawn without a window, the one set-up that exports, frame
// sequences, stills and headless benchmarks share: an offscreen GL context of the frame's
// size, the project loaded into it with the player's loading phase, the frame state, and the
// frames drawn and read back top row first.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/display_settings.h"
#include "graph/project_loader.h"
#include "platform/headless_context.h"
#include "render/render_operator.h"

namespace halvik {

class HeadlessSession {
 public:
  HeadlessSession() = default;
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  // Makes the context (the settings' screen size), reports the GL driver when verbose, and
  // loads the stream (or, when given, the document it was read into and checked as), its
  // progress shown as a percentage on stderr when showProgress. On failure returns false, and
  // error says why: "no headless OpenGL context: ..." or the project's error.
  bool open(const DisplaySettings& settings, std::span<const uint8_t> stream,
            std::unique_ptr<StreamDocument> checked, bool verbose, bool showProgress,
            std::string& error);

  // Whether open got as far as a context (a failure after it is the project's).
  bool hasContext() const { return context_ != nullptr; }
  Project& project() { return project_; }
  Timeline& timeline() { return project_.timeline(); }
  const FrameContext& frame() const { return frame_; }
  RenderSurface& surface() { return *context_; }

  // Draws the frame at timeline time t (the simulations must have been brought there) and
  // presents it, without reading it back.
  void draw(float t);
  // Draws the frame at t and reads it back: frameBytes() bytes of RGBA, top row first, valid
  // until the next call.
  const uint8_t* frameAt(float t);
  // The same into out (frameBytes() bytes), the rows turned over as they are copied.
  void frameInto(float t, uint8_t* out);
  size_t frameBytes() const { return topFirst_.size(); }

 private:
  std::unique_ptr<HeadlessContext> context_;
  Project project_;  // declared after the context, so it goes first
  FrameContext frame_;
  DynArray<Clip*> clips_;
  std::vector<uint8_t> readBack_;
  std::vector<uint8_t> topFirst_;
};

}  // namespace halvik
