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
//
// A paused or finished demo shows the same picture frame after frame: the loop then draws
// only when something changes what the window shows (a key, a window event, a reload, a new
// message, another drawable size) and otherwise waits for events (kIdleWait at most, so the
// file watcher is still read), instead of drawing the same frame as fast as it can.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "app/frame_drawing.h"
#include "app/frame_fit.h"
#include "app/frame_simulator.h"
#include "app/overlay.h"
#include "app/project_outline.h"
#include "app/transport.h"
#include "core/dyn_array.h"
#include "graph/timeline.h"
#include "platform/music.h"
#include "platform/render_surface.h"

namespace halvik {

class LiveProject;
class SyncSession;

// The frame rate of the play whose fixed steps the window's simulations follow (an export's
// default).
constexpr int kPlayFps = 60;

// How long an idle loop waits for an event before it looks at the watched files again.
constexpr std::chrono::milliseconds kIdleWait{50};

struct MainLoopOptions {
  bool overlay = false;      // shown from the first frame (O toggles it)
  bool holdAtEnd = false;    // at the end of the demo the last frame stays until Escape
  std::FILE* log = nullptr;  // one line per transport action (may be null)
  FrameContext frame;        // the chosen frame size (the window's drawable may differ)
  // When the drawable is not the chosen size, the frame keeps the chosen size's proportions,
  // as large as it fits and centred with black bars (fullscreen), instead of filling it.
  bool keepProportions = false;
};

class MainLoop {
 public:
  using Clock = std::chrono::steady_clock;

  MainLoop(MusicClock& clock, RenderSurface& surface, const MainLoopOptions& options = {});

  // The project that plays and what the loop knows of it (the outline may be null)...
  void setProject(Project& project, const ProjectOutline* outline);
  // ...or the watched project it loads again on changes (its project and outline are then
  // used). Without either the loop draws empty frames.
  void setLiveProject(LiveProject* live);
  // A sync-tracker editor's link (may be null), bound to the live project at each load.
  void setSync(SyncSession* sync);

  // Sets the frame state, starts the music at second 0 and waits (up to two seconds) until
  // it reports playing.
  void start();
  // While the clock plays (the demo has not ended), or always when holding at the end.
  bool running();
  // One iteration: window events and keys, a pending reload, the frame at the clock's
  // position (whole milliseconds), the overlay, and the swap; or, when nothing has changed
  // since the last frame of a clock that stands still, a wait for events instead of a frame.
  // True when it drew.
  bool step(Clock::time_point now);
  // start, then step while running.
  void run();

  Transport& transport() { return transport_; }
  Overlay& overlay() { return overlay_; }
  const DynArray<Clip*>& clips() const { return clips_; }
  const FrameContext& frame() const { return frame_; }

 private:
  void takeProject();
  Timeline& playingTimeline();
  void setOutline(const ProjectOutline* outline);
  bool followDrawableSize();
  void fitToDrawable(SurfaceSize size);

  MusicClock& clock_;
  RenderSurface& surface_;
  MainLoopOptions options_;
  const ProjectOutline* outline_ = nullptr;
  Project* project_ = nullptr;
  LiveProject* live_ = nullptr;
  SyncSession* sync_ = nullptr;
  Timeline noTimeline_;  // what plays without a project
  FrameContext frame_;
  FrameRect placed_{};  // where the frame goes in the drawable (empty: where it is drawn)
  FramePlacer placer_;
  Transport transport_;
  Overlay overlay_;
  DynArray<Clip*> clips_;
  std::unique_ptr<FrameSimulator> simulator_;  // of the project that plays
  SurfaceSize firstDrawable_{};
  SurfaceSize lastDrawable_{};
  bool drawn_ = false;          // a frame is on screen...
  double drawnPosition_ = 0.0;  // ...at this clock position
  std::string drawnError_;      // ...with this message
};

}  // namespace halvik
