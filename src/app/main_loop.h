// The main loop: one frame per iteration, in step with the music's play position, until the
// music ends. A frame sets the timeline time on every time receiver, then lets the first
// clip of each track that covers the time render at its local time, then binds the window
// framebuffer and presents it. The loop never clears the frame; the clips' operators do.
#pragma once

#include <cstddef>

#include "graph/dyn_array.h"
#include "graph/timeline.h"
#include "platform/music.h"
#include "platform/render_surface.h"

namespace halvik {

// A clip list with room for one clip per track of the timeline, so that filling it each
// frame allocates nothing.
DynArray<Clip*> makeClipList();

// GL state set once before the first frame: clear colour 0, lighting off, depth test with
// GL_LESS, multisampling on.
void prepareFrameState();

// Draws the frame at timeline time t (setTime, the active clips at their local times) and
// binds framebuffer 0; clips is the reused list. Does not present.
void drawFrame(float t, DynArray<Clip*>& clips);

// One iteration of the loop: handles window events, reads the play position, draws the frame
// at that position (whole milliseconds) and presents it.
void stepFrame(MusicClock& clock, RenderSurface& surface, DynArray<Clip*>& clips);

// Sets the frame state, starts the music at second 0 and draws frames until it stops.
void runMainLoop(MusicClock& clock, RenderSurface& surface);

}  // namespace halvik
