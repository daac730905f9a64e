// A render operator for the player's tests: counts its computes and renders, remembers the
// time of the timeline it is given (clock) when it rendered, and fills the viewport with red at the
// brightness of an optional float input (full red without one). It switches lighting on, as real
// operators may, so a test can see the state bracket around it.
#pragma once

#include <vector>

#include "graph/timeline.h"
#include "graph/value_operators.h"
#include "platform/gl.h"
#include "render/render_operator.h"

namespace halvik::test {

class StandInRender : public RenderOperator {
 public:
  explicit StandInRender(std::vector<StandInRender*>* renderLog = nullptr) : log_(renderLog) {}
  int32_t typeId() const override { return 9000; }
  void compute() override {
    ++computes;
    markClean();
  }
  void render(const FrameContext&) override {
    ++renders;
    if (clock != nullptr) renderedAt = clock->currentTime;
    if (log_ != nullptr) log_->push_back(this);
    const float red = brightness != nullptr ? brightness->value() : 1.0f;
    glEnable(GL_LIGHTING);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(red, 0.0f, 0.0f);
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
  }

  FloatOperator* brightness = nullptr;
  const Timeline* clock = nullptr;
  int computes = 0;
  int renders = 0;
  float renderedAt = -1.0f;

 private:
  std::vector<StandInRender*>* log_;
};

}  // namespace halvik::test
