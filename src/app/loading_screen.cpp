// The loading screen (see loading_screen.h).
#include "app/loading_screen.h"

#include "graph/value_operators.h"
#include "platform/gl.h"
#include "render/render_operator.h"

namespace halvik {

namespace {
// Projection, fill mode, window framebuffer and clear shared by both kinds of frame.
void beginLoadingFrame() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1.0, 1.0, -1.0, 1.0, -10.0, 10.0);
  glPolygonMode(GL_FRONT, GL_FILL);
  gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The bar's right edge and its brightness both follow from p. At p = 0.5 the edge is at 0 and the
// bar is white; at p = 0.9 the edge is at 0.64 and the brightness is 5 - 4.5 = 0.5.
void drawBar(float p) {
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_COLOR_MATERIAL);
  // Full brightness until 0.8, then down to black at 1.
  const float b = p < 0.8f ? 1.0f : static_cast<float>(5.0 - double(p) / 0.2);
  glColor3f(b, b, b);
  const float x = static_cast<float>(double(p) * 1.6 - 0.8);
  glBegin(GL_QUADS);
  glVertex2f(-0.8f, 0.05f);
  glVertex2f(x, 0.05f);
  glVertex2f(x, -0.05f);
  glVertex2f(-0.8f, -0.05f);
  glEnd();
}
}  // namespace

void drawLoadingFrame(const FrameContext& frame, float p, Operator* loadingOperator,
                      const DynArray<FloatOperator*>& loadingReceivers) {
  // Set before the attributes are saved, so the viewport stays at the frame's size after the pop,
  // even if the loading graph changes it.
  glViewport(0, 0, frame.width, frame.height);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  if (loadingOperator != nullptr) {
    for (FloatOperator* receiver : loadingReceivers) receiver->setValue(p);
    // Computing comes before the binding and the clear, so a framebuffer bound by the graph cannot
    // stay the target of the render below.
    loadingOperator->compute();
    beginLoadingFrame();
    // An operator that is not a RenderOperator is still computed, but the frame stays cleared.
    if (auto* renderer = dynamic_cast<RenderOperator*>(loadingOperator)) renderer->render(frame);
  } else {
    beginLoadingFrame();
    drawBar(p);
  }
  glPopAttrib();
}

void LoadingPercent::drawProgress(const ProjectLoader& loader) {
  report_.update(double(loader.progress()));
}

void LoadingScreen::drawProgress(const ProjectLoader& loader) {
  surface_.pumpMessages();
  drawLoadingFrame(frame_, loader.progress(), loader.loadingOperator(), loader.loadingReceivers());
  surface_.swapBuffers();
}

}  // namespace halvik
