#include "graph/operator_registry.h"

#include <algorithm>
#include <cassert>

namespace halvik {

void OperatorRegistry::add(OperatorClass description) {
  assert(find(description.typeId) == nullptr && "type id registered twice");
  auto at = std::lower_bound(classes_.begin(), classes_.end(), description.typeId,
                             [](const OperatorClass& c, int32_t id) { return c.typeId < id; });
  classes_.insert(at, std::move(description));
}

std::unique_ptr<Operator> OperatorRegistry::create(int32_t typeId) const {
  const OperatorClass* c = find(typeId);
  return c != nullptr ? c->create() : nullptr;
}

const OperatorClass* OperatorRegistry::find(int32_t typeId) const {
  auto at = std::lower_bound(classes_.begin(), classes_.end(), typeId,
                             [](const OperatorClass& c, int32_t id) { return c.typeId < id; });
  return at != classes_.end() && at->typeId == typeId ? &*at : nullptr;
}

const OperatorClass* OperatorRegistry::find(std::string_view className) const {
  for (const OperatorClass& c : classes_) {
    if (className == c.className) return &c;
  }
  return nullptr;
}

}  // namespace halvik
