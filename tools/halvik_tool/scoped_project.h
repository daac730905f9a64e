// ScopedProject: a project loaded for a tool strictly (as a file given by a user) and without
// precomputing, so that the tool computes only the operators it looks at.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/display_settings.h"
#include "graph/project_loader.h"

namespace halvik::tool {

class ScopedProject {
 public:
  ScopedProject() = default;
  ScopedProject(const ScopedProject&) = delete;
  ScopedProject& operator=(const ScopedProject&) = delete;

  // On failure returns false and error says why ("project: offset N: ...").
  bool load(std::span<const uint8_t> stream, const DisplaySettings& settings, std::string& error);
  Project& project() { return project_; }
  // Sets the project's time (its clocks and animated values follow).
  void setTime(float t) { project_.timeline().setTime(t); }

 private:
  Project project_;
};

}  // namespace halvik::tool
