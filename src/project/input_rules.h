// The ignored-input check of the project rules. What a class reads (how many inputs, and of
// which family or class at each position) is its class description's input list
// (OperatorClass::inputs) and its inputCount. An input the class will ignore (one of a
// family its slot does not take, or one beyond what it reads) is legal in a stream but
// almost always a wiring mistake, so it draws a warning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/stream_document.h"

namespace halvik {

// The inputs of every operator of a graph in their final order (children, then the
// connections inserted at their positions); index 0 is unused.
std::vector<std::vector<int32_t>> graphInputs(const StreamGraph& graph);

// What a slot accepts, as messages and the class reference name it ("a bitmap operator").
std::string acceptedText(const InputSlot& slot);
// Whether an operator of class input fits the slot.
bool slotAccepts(const InputSlot& slot, const OperatorClass* input);

struct InputWarning {
  int32_t operatorIndex;  // stream index of the operator whose input is ignored
  std::string message;    // why, without the operator's name
};

// One warning per ignored input (or per missing input of an exact class).
std::vector<InputWarning> ignoredInputWarnings(const StreamGraph& graph,
                                               const OperatorRegistry& registry);

}  // namespace halvik
