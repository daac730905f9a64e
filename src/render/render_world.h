// RenderWorld: what the render operators of one project share, its part of the project's
// world (graph/project_world.h): the pool its offscreen targets come from, the RenderTarget
// drawing goes to, and the shader failures it has reported.
#pragma once

#include <set>
#include <string>

#include "graph/project_world.h"
#include "render/offscreen_target.h"

namespace halvik {

class RenderTarget;

struct RenderWorld : ProjectWorld::Part {
  static constexpr char kWorldPartKey = 0;

  // Declared first, so it goes last: the operators that hold its targets are gone by then.
  TargetPool targets;
  // The RenderTarget rendered last (null until the first); never reset between frames.
  RenderTarget* currentTarget = nullptr;
  // Class names whose shader failure was reported (verbose worlds report each once).
  std::set<std::string> reportedShaderFailures;
};

}  // namespace halvik
