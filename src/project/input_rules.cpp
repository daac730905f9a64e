// The ignored-input check (see input_rules.h).
#include "project/input_rules.h"

#include <algorithm>
#include <cstring>

namespace halvik {

namespace {

std::string inputsText(int32_t n) {
  return std::to_string(n) + (n == 1 ? " input" : " inputs");
}

// The slot an input position falls in (a Many slot takes the rest), or null beyond them.
const InputSlot* slotAt(const std::vector<InputSlot>& slots, int32_t position) {
  // Slots are tried in order, and a Many slot ends the search because it takes its own position
  // and those after it. With slots {One, Many}, position 0 gives slot 0 and position 5 gives slot
  // 1; with {One, One}, position 2 gives null.
  for (int32_t k = 0; k < int32_t(slots.size()); ++k) {
    if (slots[size_t(k)].count == InputSlot::Many || k == position) return &slots[size_t(k)];
  }
  return nullptr;
}

}  // namespace

std::string acceptedText(const InputSlot& slot) {
  // A slot tied to one class is named by that class, in step with slotAccepts, which then ignores
  // the family.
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

// An input whose type the registry does not know arrives here as null and fits no slot, not even
// one that takes Any. A slot with onlyClass compares class names and leaves its family out of the
// decision.
bool slotAccepts(const InputSlot& slot, const OperatorClass* input) {
  if (input == nullptr) return false;
  if (slot.onlyClass != nullptr) return std::strcmp(slot.onlyClass, input->className) == 0;
  return slot.accepts == OperatorFamily::Any || slot.accepts == input->family;
}

std::vector<std::vector<int32_t>> graphInputs(const StreamGraph& graph) {
  std::vector<std::vector<int32_t>> inputs(graph.nodes.size() + 1);
  for (int32_t i = 1; i <= int32_t(graph.nodes.size()); ++i)
    inputs[size_t(i)] = graph.node(i).children;
  for (const ConnectionRecord& c : graph.connections.connections) {
    // Targets are 1-based; skipping 0 and numbers past the last node keeps list 0 empty and the
    // index below in range.
    if (c.target < 1 || c.target > int32_t(graph.nodes.size())) continue;
    auto& list = inputs[size_t(c.target)];
    // Records are applied in order, so a position counts within the list as earlier insertions
    // left it, and one past the end appends. Children {5, 6} with source 9 at position 1 become
    // {5, 9, 6}; at position 7 they become {5, 6, 9}.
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
    const OperatorClass* description = registry.find(graph.node(i).typeId);
    if (description == nullptr) continue;
    const char* name = description->className;
    const std::vector<InputSlot>& slots = description->inputs;
    const bool many = std::any_of(slots.begin(), slots.end(),
                                  [](const InputSlot& s) { return s.count == InputSlot::Many; });
    // Only One slots are required, while a Many slot lifts the upper bound. Two One slots plus a
    // Many read "at least 2"; a One slot plus one that is neither reads "1 to 2".
    const int32_t required = int32_t(std::count_if(
        slots.begin(), slots.end(), [](const InputSlot& s) { return s.count == InputSlot::One; }));
    const int32_t most = many ? INT32_MAX : int32_t(slots.size());
    const auto& list = inputs[size_t(i)];
    const int32_t n = int32_t(list.size());
    const InputCount treatment = description->inputCount;
    const bool exact = treatment == InputCount::Exact;
    const std::string reads = required == most ? "exactly " + std::to_string(most)
                              : most == INT32_MAX
                                  ? "at least " + std::to_string(required)
                                  : std::to_string(required) + " to " + std::to_string(most);
    // No inputs at all ignores nothing: such an operator draws or gives its empty result.
    if (n > 0 && n < required) {
      // An Exact class with too few inputs gets a single warning, and the slot checks of the
      // inputs it does have are skipped.
      if (exact) {
        warnings.push_back(
            {i, "has " + inputsText(n) + "; " + name + " needs " + reads + " and ignores fewer"});
        continue;
      }
      if (treatment == InputCount::Prefix) {
        // Names each One slot left empty; the inputs that are present still go through the slot
        // check below.
        for (int32_t k = n; k < int32_t(slots.size()); ++k) {
          if (slots[size_t(k)].count != InputSlot::One) continue;
          warnings.push_back(
              {i, "has no input " + std::to_string(k + 1) + " ('" + slots[size_t(k)].name + "', " +
                      acceptedText(slots[size_t(k)]) + "), which " + name + " reads"});
        }
      }
    }
    if (n > most && treatment != InputCount::Unchecked) {
      // Positions from most upwards have no slot. A class with a Many slot does not get here, as n
      // cannot exceed INT32_MAX.
      for (int32_t k = most; k < n; ++k) {
        std::string why = "input " + std::to_string(k + 1) + " (" + className(list[size_t(k)]) +
                          ") is beyond the " + inputsText(most) + " that " + name + " reads";
        if (exact) why += "; with " + inputsText(n) + " it ignores all of them";
        warnings.push_back({i, why});
      }
      if (exact) continue;
    }
    for (int32_t k = 0; k < n; ++k) {
      const InputSlot* slot = slotAt(slots, k);
      // Positions past the slots were reported above, or belong to an Unchecked class, whose
      // surplus inputs draw no warning.
      if (slot == nullptr) break;
      const int32_t input = list[size_t(k)];
      const OperatorClass* inputClass = registry.find(graph.node(input).typeId);
      if (slotAccepts(*slot, inputClass)) continue;
      std::string why = "input " + std::to_string(k + 1) + " (" + className(input) + ") is not " +
                        acceptedText(*slot) + "; " + name + " ignores it there";
      if (slot->accepts == OperatorFamily::Render && inputClass != nullptr &&
          inputClass->family == OperatorFamily::Bitmap) {
        why += " (a bitmap becomes a texture through a BitmapToRender)";
      }
      warnings.push_back({i, why});
    }
  }
  return warnings;
}

}  // namespace halvik
