// Drawing one frame of a project: the GL state set before the first frame, the clip list
// reused from frame to frame, and the frame itself (the timeline's time, then each active
// clip's operator at its local time). The window, exports, benchmarks and stills all draw
// through this.
#pragma once

#include "core/display_settings.h"
#include "core/dyn_array.h"
#include "graph/timeline.h"
#include "render/render_operator.h"

namespace halvik {

// A clip list with room for one clip per track of the timeline, so that filling it each
// frame allocates nothing.
DynArray<Clip*> makeClipList(const Timeline& timeline);

// GL state set once before the first frame: clear colour 0, lighting off, depth test with
// GL_LESS, multisampling on.
void prepareFrameState();

// The frame a display setting asks for: its size.
FrameContext frameContextOf(const DisplaySettings& settings);

// Draws the frame at timeline time t (setTime, the active clips at their local times) and
// binds framebuffer 0; clips is the reused list. Does not present.
void drawFrame(Timeline& timeline, const FrameContext& frame, float t, DynArray<Clip*>& clips);

}  // namespace halvik
