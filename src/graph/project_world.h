// ProjectWorld: what the operators of one project share. Its timeline (tracks, time
// receivers, the current time), and what other libraries keep per project, such as the
// render library's pool of offscreen targets, made on first use. The loader points every
// operator it makes at its project's world, so two projects live side by side in one
// process without seeing each other.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "graph/project_annotations.h"
#include "graph/timeline.h"

namespace halvik {

class ProjectWorld {
 public:
  // A library's share of the world. T names its key: `static constexpr char kWorldPartKey = 0;`
  // (the address of that constant tells the parts apart without run-time type information).
  class Part {
   public:
    virtual ~Part() = default;
  };

  ProjectWorld() = default;
  ProjectWorld(const ProjectWorld&) = delete;
  ProjectWorld& operator=(const ProjectWorld&) = delete;
  // The parts go before the timeline, newest first: a later part may lean on an earlier one.
  ~ProjectWorld() {
    while (!parts_.empty()) parts_.pop_back();
  }

  Timeline timeline;
  // The tempo the project's stream declares (its annotations), none when it declares none.
  std::optional<Tempo> tempo;
  // The shape of the frame as the viewer sees it (width / height): the display settings'
  // aspect the project was loaded with.
  float displayAspect = 4.0f / 3.0f;
  // Report what the operators cannot do (a shader that does not compile) on stderr.
  bool verbose = false;

  template <class T>
  T& part() {
    for (const auto& [key, part] : parts_) {
      if (key == &T::kWorldPartKey) return static_cast<T&>(*part);
    }
    parts_.emplace_back(&T::kWorldPartKey, std::make_unique<T>());
    return static_cast<T&>(*parts_.back().second);
  }

 private:
  std::vector<std::pair<const void*, std::unique_ptr<Part>>> parts_;
};

}  // namespace halvik
