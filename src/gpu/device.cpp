/*
 * Hands out one Device per eligible GL context, created on first request and kept on the context's
 * record. It keeps two independent stacks: whole FixedState values, which exist only on the CPU
 * side, and a few settings read back from GL itself. Popping one stack leaves the other alone.
 */
#include "gpu/device.h"

#include <memory>

#include "platform/gl.h"

namespace halvik::gpu {

Device::Device() {
  program_.build();
  // Deep enough for the scene's nesting without growing in a frame.
  stack_.reserve(32);
  attributes_.reserve(8);
}

void Device::pushAttributes() {
  Attributes a{};
  a.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
  a.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  glGetIntegerv(GL_VIEWPORT, a.viewport);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, a.clearColor);
  attributes_.push_back(a);
}

void Device::popAttributes() {
  if (attributes_.empty()) return;
  // This reference points into the vector, so the entry is removed only after its last value has
  // been given back to GL.
  const Attributes& a = attributes_.back();
  if (a.blend)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  if (a.depthTest)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  glViewport(a.viewport[0], a.viewport[1], a.viewport[2], a.viewport[3]);
  glClearColor(a.clearColor[0], a.clearColor[1], a.clearColor[2], a.clearColor[3]);
  attributes_.pop_back();
}

Device* Device::current() {
  gl::ContextRecord* record = gl::currentRecord();
  if (record == nullptr || record->facts.api == gl::ContextApi::Compatibility) return nullptr;
  if (record->attachment == nullptr) record->attachment.reset(new Device());
  // The cast gives null if the record already holds some other kind of attachment.
  return dynamic_cast<Device*>(record->attachment.get());
}

void Device::pop() {
  if (stack_.empty()) return;
  state_ = stack_.back();
  stack_.pop_back();
}

}  // namespace halvik::gpu
