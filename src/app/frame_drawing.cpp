// Drawing one frame of a project (see frame_drawing.h).
#include "app/frame_drawing.h"

#include "platform/gl.h"

namespace halvik {

// Draws one frame through the fixed-function GL state and the project's timeline.
// prepareFrameState runs once, then drawFrame sets the time, refills the caller's clip list and
// renders its clips in list order.
DynArray<Clip*> makeClipList(const Timeline& timeline) {
  DynArray<Clip*> clips;
  const int32_t tracks = timeline.tracks.count();
  for (int32_t i = 0; i < tracks; ++i) clips.append(nullptr);
  clips.clear();
  return clips;
}

void prepareFrameState() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_MULTISAMPLE);
}

FrameContext frameContextOf(const DisplaySettings& settings) {
  return FrameContext{settings.screenWidth, settings.screenHeight};
}

void drawFrame(Timeline& timeline, const FrameContext& frame, float t, DynArray<Clip*>& clips) {
  timeline.setTime(t);
  glEnable(GL_NORMALIZE);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
  timeline.activeClips(t, clips);
  for (Clip* clip : clips) {
    // Lighting changes one clip's operator makes are undone before the next clip draws.
    glPushAttrib(GL_LIGHTING_BIT);
    clip->setLocalTime(t);
    Operator* op = clip->renderOperator;
    if (op != nullptr && op->isRenderable()) {
      // A renderable operator that is no RenderOperator draws nothing.
      if (auto* renderer = dynamic_cast<RenderOperator*>(op)) renderer->render(frame);
    }
    glPopAttrib();
  }
  // An operator may leave its own render target bound; presenting and reading back expect
  // framebuffer 0.
  gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
}

}  // namespace halvik
