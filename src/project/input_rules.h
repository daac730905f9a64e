// The ignored-input check of the authoring tools. What a class reads (how many inputs, and
// of which family or class at each position) is its class description's input list
// (OperatorClass::inputs). An input the class will ignore (one it does not accept, or one
// beyond what it reads) is legal in a stream but almost always a wiring mistake, so
// `halvik-tool validate` warns about it.
//
// The check covers the classes listed in input_rules.cpp, whose operators quietly do
// nothing, or draw nothing, with the wrong inputs; the list also says how each treats a
// wrong number of inputs. Classes that are not listed are not checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/stream_document.h"

namespace halvik {

struct InputRule {
  const char* className;
  // exact: the class reads its inputs only when it has exactly as many as its description
  // lists (it ignores all of them otherwise); not exact: it reads those and ignores the rest.
  bool exact;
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
