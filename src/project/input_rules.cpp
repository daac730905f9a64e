// The input rules and the ignored-input check (see input_rules.h).
#include "project/input_rules.h"

#include <algorithm>
#include <cstring>

namespace halvik {

namespace {

// ---- The checked classes ----
const InputRule kInputRules[] = {
    {"Instancer", true},     {"SceneApplyPhysics", true}, {"MeshToScene", true},
    {"SceneToRender", true}, {"Layer2D", true},           {"BitmapToRender", false},
};

// What a slot accepts, as the warnings name it.
std::string acceptedText(const InputSlot& slot) {
  if (slot.onlyClass != nullptr) return std::string("an ") + slot.onlyClass;
  switch (slot.accepts) {
    case OperatorFamily::Emitter:
      return "an emitter (PointEmitter)";
    case OperatorFamily::Force:
      return "a force field (Swirl)";
    case OperatorFamily::Any:
      return "an operator";
    default:
      return std::string("a ") + familyName(slot.accepts) + " operator";
  }
}

bool accepts(const InputSlot& slot, const OperatorClass* input) {
  if (input == nullptr) return false;
  if (slot.onlyClass != nullptr) return std::strcmp(slot.onlyClass, input->className) == 0;
  return slot.accepts == OperatorFamily::Any || slot.accepts == input->family;
}

std::string inputsText(int32_t n) {
  return std::to_string(n) + (n == 1 ? " input" : " inputs");
}

}  // namespace

const InputRule* inputRule(const char* className) {
  for (const InputRule& rule : kInputRules) {
    if (std::strcmp(rule.className, className) == 0) return &rule;
  }
  return nullptr;
}

std::vector<std::vector<int32_t>> graphInputs(const StreamGraph& graph) {
  std::vector<std::vector<int32_t>> inputs(graph.nodes.size() + 1);
  for (int32_t i = 1; i <= int32_t(graph.nodes.size()); ++i)
    inputs[size_t(i)] = graph.node(i).children;
  for (const ConnectionRecord& c : graph.connections.connections) {
    if (c.target < 1 || c.target > int32_t(graph.nodes.size())) continue;
    auto& list = inputs[size_t(c.target)];
    list.insert(list.begin() + std::min<ptrdiff_t>(ptrdiff_t(c.position), ptrdiff_t(list.size())),
                c.source);
  }
  return inputs;
}

std::vector<InputWarning> ignoredInputWarnings(const StreamGraph& graph,
                                               const OperatorRegistry& registry) {
  std::vector<InputWarning> warnings;
  const auto inputs = graphInputs(graph);
  const auto className = [&](int32_t index) {
    const OperatorClass* c = registry.find(graph.node(index).typeId);
    return c != nullptr ? c->className : "?";
  };
  for (int32_t i = 1; i <= int32_t(graph.nodes.size()); ++i) {
    const char* name = className(i);
    const InputRule* rule = inputRule(name);
    const OperatorClass* description = registry.find(graph.node(i).typeId);
    if (rule == nullptr || description == nullptr) continue;
    const std::vector<InputSlot>& slots = description->inputs;
    const int32_t count = int32_t(slots.size());
    const auto& list = inputs[size_t(i)];
    const int32_t n = int32_t(list.size());
    if (rule->exact && n < count) {
      warnings.push_back({i, "has " + inputsText(n) + "; " + name + " needs exactly " +
                                 std::to_string(count) + " and ignores fewer"});
      continue;
    }
    for (int32_t k = count; k < n; ++k) {
      std::string why = "input " + std::to_string(k + 1) + " (" + className(list[size_t(k)]) +
                        ") is beyond the " + inputsText(count) + " that " + name + " reads";
      if (rule->exact) why += "; with " + inputsText(n) + " it ignores all of them";
      warnings.push_back({i, why});
    }
    if (rule->exact && n != count) continue;
    for (int32_t k = 0; k < std::min(n, count); ++k) {
      const int32_t input = list[size_t(k)];
      const InputSlot& slot = slots[size_t(k)];
      if (accepts(slot, registry.find(graph.node(input).typeId))) continue;
      warnings.push_back({i, "input " + std::to_string(k + 1) + " (" + className(input) +
                                 ") is not " + acceptedText(slot) + "; " + name +
                                 " ignores it there"});
    }
  }
  return warnings;
}

}  // namespace halvik
