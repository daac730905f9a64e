// The frame step and the main loop (see main_loop.h).
#include "app/main_loop.h"

#include <chrono>
#include <thread>

#include "platform/gl.h"
#include "render/render_operator.h"

namespace halvik {

namespace {
// How long to wait for a started clock to report playing before giving up on it.
constexpr auto kStartTimeout = std::chrono::seconds(2);
}  // namespace

DynArray<Clip*> makeClipList() {
  DynArray<Clip*> clips;
  const int32_t tracks = timeline().tracks.count();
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

void drawFrame(float t, DynArray<Clip*>& clips) {
  Timeline& line = timeline();
  line.setTime(t);
  glEnable(GL_NORMALIZE);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
  line.activeClips(t, clips);
  for (Clip* clip : clips) {
    glPushAttrib(GL_LIGHTING_BIT);
    clip->setLocalTime(t);
    Operator* op = clip->renderOperator;
    if (op != nullptr && op->isRenderable()) {
      if (auto* renderer = dynamic_cast<RenderOperator*>(op)) renderer->render();
    }
    glPopAttrib();
  }
  gl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void stepFrame(MusicClock& clock, RenderSurface& surface, DynArray<Clip*>& clips) {
  surface.pumpMessages();
  drawFrame(timeFromPlayPosition(clock.playPosition()), clips);
  surface.swapBuffers();
}

void runMainLoop(MusicClock& clock, RenderSurface& surface) {
  prepareFrameState();
  DynArray<Clip*> clips = makeClipList();
  clock.start();
  const auto giveUp = std::chrono::steady_clock::now() + kStartTimeout;
  while (!clock.isPlaying() && clock.length() > 0.0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (clock.isPlaying()) stepFrame(clock, surface, clips);
}

}  // namespace halvik
