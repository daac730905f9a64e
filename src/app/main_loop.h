// The main loop: one frame per iteration, in step with the demo clock's play position (the
// music's, then the wall clock's after music shorter than the timeline), until the demo ends.
// A frame sets the timeline time on every time receiver, then lets the first
// clip of each track that covers the time render at its local time, then binds the window
// framebuffer and presents it. The loop never clears the frame; the clips' operators do.
//
// Around that, for authors: each iteration also acts on the transport keys the surface
// collected (see transport.h) and O (the overlay), loads a watched project again when its
// files changed (see live_project.h), and draws the overlay after the demo's picture. None of
// this is part of drawFrame, which exports and screenshots use: they never show the overlay.
// The simulations do not step at the times the window happens to draw: before each frame the
// loop runs them through the frames of a play at kPlayFps up to the position, as many as the
// time since the last frame needs, and draws with their steps held (see frame_simulator.h).
// Particles and bodies are then where an export at that rate has them, however slowly or
// unevenly the window draws, and a frame drawn at one of that export's frame times is that
// frame. A jump (a transport seek, the loop's return, a reload) is no different: going on
// steps the frames in between, going back (or a new project) runs them again from 0.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "app/frame_simulator.h"
#include "app/overlay.h"
#include "app/project_outline.h"
#include "app/transport.h"
#include "graph/dyn_array.h"
#include "graph/timeline.h"
#include "platform/music.h"
#include "platform/render_surface.h"

namespace halvik {

class LiveProject;

// A clip list with room for one clip per track of the timeline, so that filling it each
// frame allocates nothing.
DynArray<Clip*> makeClipList();

// GL state set once before the first frame: clear colour 0, lighting off, depth test with
// GL_LESS, multisampling on.
void prepareFrameState();

// Draws the frame at timeline time t (setTime, the active clips at their local times) and
// binds framebuffer 0; clips is the reused list. Does not present.
void drawFrame(float t, DynArray<Clip*>& clips);

// The frame rate of the play whose fixed steps the window's simulations follow (an export's
// default).
constexpr int kPlayFps = 60;

struct MainLoopOptions {
  bool overlay = false;      // shown from the first frame (O toggles it)
  bool holdAtEnd = false;    // at the end of the demo the last frame stays until Escape
  std::FILE* log = nullptr;  // one line per transport action (may be null)
};

class MainLoop {
 public:
  using Clock = std::chrono::steady_clock;

  MainLoop(MusicClock& clock, RenderSurface& surface, const MainLoopOptions& options = {});

  // What the loop knows of a project that does not change (may be null)...
  void setOutline(const ProjectOutline* outline);
  // ...or the watched project it loads again on changes (its outline is then used).
  void setLiveProject(LiveProject* live);

  // Sets the frame state, starts the music at second 0 and waits (up to two seconds) until
  // it reports playing.
  void start();
  // While the clock plays (the demo has not ended), or always when holding at the end.
  bool running();
  // One iteration: window events and keys, a pending reload, the frame at the clock's
  // position (whole milliseconds), the overlay, and the swap.
  void step(Clock::time_point now);
  // start, then step while running.
  void run();

  Transport& transport() { return transport_; }
  Overlay& overlay() { return overlay_; }
  const DynArray<Clip*>& clips() const { return clips_; }

 private:
  void takeProject();
  void followDrawableSize();

  MusicClock& clock_;
  RenderSurface& surface_;
  MainLoopOptions options_;
  const ProjectOutline* outline_ = nullptr;
  LiveProject* live_ = nullptr;
  Transport transport_;
  Overlay overlay_;
  DynArray<Clip*> clips_;
  std::unique_ptr<FrameSimulator> simulator_;  // of the project that plays
  SurfaceSize firstDrawable_{};
  SurfaceSize lastDrawable_{};
  int32_t firstFrameWidth_ = 0;
  int32_t firstFrameHeight_ = 0;
};

// A MainLoop without authoring aids: starts the clock at second 0 and draws frames until it
// stops.
void runMainLoop(MusicClock& clock, RenderSurface& surface);

}  // namespace halvik
