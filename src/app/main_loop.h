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
// After a jump (a transport seek, the loop's return, a reload) the simulations are first run
// up to the new position as a play from 0 at kJumpFps would run them (see frame_simulator.h),
// so the picture after a jump is the one an export at that rate shows there.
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

// The frame rate of the play a jump catches the simulations up with (an export's default).
constexpr int kJumpFps = 60;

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
  void catchUpAfterJump(float t);

  MusicClock& clock_;
  RenderSurface& surface_;
  MainLoopOptions options_;
  const ProjectOutline* outline_ = nullptr;
  LiveProject* live_ = nullptr;
  Transport transport_;
  Overlay overlay_;
  DynArray<Clip*> clips_;
  std::unique_ptr<FrameSimulator> simulator_;  // of the project that plays
  uint64_t seenJumps_ = 0;
  bool jumped_ = false;  // the next frame's position is not where the play went on to
  SurfaceSize firstDrawable_{};
  SurfaceSize lastDrawable_{};
  int32_t firstFrameWidth_ = 0;
  int32_t firstFrameHeight_ = 0;
};

// A MainLoop without authoring aids: starts the clock at second 0 and draws frames until it
// stops.
void runMainLoop(MusicClock& clock, RenderSurface& surface);

}  // namespace halvik
