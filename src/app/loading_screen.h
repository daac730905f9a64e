// The loading screen: one frame per progress report of the project loader. It shows the
// stream's loading-screen graph with the progress (0 to 1) as its time, or a plain bar while
// there is no such graph.
#pragma once

#include <cstddef>

#include "core/dyn_array.h"
#include "graph/project_loader.h"
#include "platform/progress_report.h"
#include "platform/render_surface.h"
#include "render/render_operator.h"

namespace halvik {

class FloatOperator;
class Operator;

// Draws one loading frame for progress p into framebuffer 0, in a viewport of the frame's
// size. With a loading operator every receiver gets p first; without, a bar from -0.8
// to p * 1.6 - 0.8 across the middle, white until p = 0.8, then fading to black at p = 1.
void drawLoadingFrame(const FrameContext& frame, float p, Operator* loadingOperator,
                      const DynArray<FloatOperator*>& loadingReceivers);

// The loader's progress sink for headless work (exports, benchmarks): the percentage on
// stderr, when enabled (a bar on a terminal, lines in a log for a long load).
class LoadingPercent : public ProgressSink {
 public:
  explicit LoadingPercent(bool enabled) : report_(enabled ? stderr : nullptr, {"loading"}) {}
  void drawProgress(const ProjectLoader& loader) override;

 private:
  ProgressReport report_;
};

// The loader's progress sink for the player: handles window events (so Escape works while
// loading), draws the frame and presents it.
class LoadingScreen : public ProgressSink {
 public:
  LoadingScreen(RenderSurface& surface, const FrameContext& frame)
      : surface_(surface), frame_(frame) {}
  void drawProgress(const ProjectLoader& loader) override;

 private:
  RenderSurface& surface_;
  FrameContext frame_;
};

}  // namespace halvik
