#include "graph/operator_registry.h"

#include <algorithm>
#include <cassert>

namespace halvik {

void OperatorRegistry::add(OperatorClass description) {
  assert(find(description.typeId) == nullptr && "type id registered twice");
#ifndef NDEBUG
  // Payload fields are addressed by name in the text format.
  for (size_t i = 0; i < description.payloadFields.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      assert(std::string_view(description.payloadFields[i].name) !=
                 description.payloadFields[j].name &&
             "payload field name used twice in one class");
    }
  }
#endif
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

const char* familyName(OperatorFamily family) {
  switch (family) {
    case OperatorFamily::Any:
      return "any";
    case OperatorFamily::Float:
      return "float";
    case OperatorFamily::Bitmap:
      return "bitmap";
    case OperatorFamily::Mesh:
      return "mesh";
    case OperatorFamily::Scene:
      return "scene";
    case OperatorFamily::Render:
      return "render";
    case OperatorFamily::Emitter:
      return "emitter";
    case OperatorFamily::Force:
      return "force field";
  }
  return "?";
}

}  // namespace halvik
