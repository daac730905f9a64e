// What a class does with its inputs, for the checks of the authoring tools: how many inputs
// it reads and which classes it accepts at each position. An input the class will ignore
// (one of a class it does not accept, or one beyond what it reads) is legal in a stream but
// almost always a wiring mistake, so `halvik-tool validate` warns about it.
//
// The table lists the classes whose operators quietly do nothing, or draw nothing, with the
// wrong inputs; classes that are not listed are not checked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/stream_document.h"

namespace halvik {

enum class InputKind : uint8_t { Scene, Mesh, Bitmap, Render, Emitter, ForceField, Instancer };

struct InputRule {
  const char* className;
  // exact: the class reads its inputs only when it has exactly `count` of them (it ignores
  // all of them otherwise); not exact: it reads the first `count` and ignores the rest.
  bool exact;
  int32_t count;
  std::array<InputKind, 2> kinds;  // accepted kind at positions 0 .. count - 1
};

// The rule of a class, or null when the class is not checked.
const InputRule* inputRule(const char* className);

// The inputs of every operator of a graph in their final order (children, then the
// connections inserted at their positions); index 0 is unused.
std::vector<std::vector<int32_t>> graphInputs(const StreamGraph& graph);

struct InputWarning {
  int32_t operatorIndex;  // stream index of the operator whose input is ignored
  std::string message;    // why, without the operator's name
};

// One warning per ignored input (or per missing input of an exact rule).
std::vector<InputWarning> ignoredInputWarnings(const StreamGraph& graph,
                                               const OperatorRegistry& registry);

}  // namespace halvik
