// ScopedProject: a project loaded (strictly, without precomputing) for a tool, and taken out
// of the process-wide timeline again when it goes, time receivers included.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "graph/display_settings.h"
#include "graph/project_loader.h"

namespace halvik::tool {

class ScopedProject {
 public:
  ScopedProject();
  ~ScopedProject();
  ScopedProject(const ScopedProject&) = delete;
  ScopedProject& operator=(const ScopedProject&) = delete;

  // On failure returns false and error says why ("project: offset N: ...").
  bool load(std::span<const uint8_t> stream, const DisplaySettings& settings, std::string& error);
  Project& project() { return project_; }

 private:
  Project project_;
  int32_t receiverBase_ = 0;
};

}  // namespace halvik::tool
