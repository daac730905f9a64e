#include "gpu/device.h"

#include <memory>

#include "platform/gl.h"

namespace halvik::gpu {

Device::Device() {
  program_.build();
  // Deep enough for the scene's nesting without growing in a frame.
  stack_.reserve(32);
}

Device* Device::current() {
  gl::ContextRecord* record = gl::currentRecord();
  if (record == nullptr || record->facts.api == gl::ContextApi::Compatibility) return nullptr;
  if (record->attachment == nullptr) record->attachment.reset(new Device());
  return dynamic_cast<Device*>(record->attachment.get());
}

void Device::pop() {
  if (stack_.empty()) return;
  state_ = stack_.back();
  stack_.pop_back();
}

}  // namespace halvik::gpu
