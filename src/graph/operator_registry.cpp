/*
 * Keeps operator descriptions in one vector sorted by type id, which gives a binary search by id
 * and iteration in id order without a second index. Registration runs its checks before it touches
 * the vector, so a refused description leaves the registry as it was. Creating an operator goes
 * through the id lookup and then the factory stored in the description. Lookups return pointers
 * into the vector, and a later registration can move its elements, so finish registering before
 * keeping such pointers. The free functions below search or print a parameter's named values and
 * name the families.
 */
#include "graph/operator_registry.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace halvik {

void OperatorRegistry::add(OperatorClass description) {
  // Checked in every build: a clash would make streams read as the wrong class.
  const auto refuse = [&](const std::string& why) {
    // The throw leaves add at once, so code after a refuse call can rely on the check having
    // passed.
    throw std::logic_error("operator class " + std::string(description.className) + " (type id " +
                           std::to_string(description.typeId) + "): " + why);
  };
  if (const OperatorClass* taken = find(description.typeId)) {
    refuse("the type id is taken by " + std::string(taken->className));
  }
  if (const OperatorClass* taken = find(std::string_view(description.className))) {
    refuse("the name is taken by type id " + std::to_string(taken->typeId));
  }
  // Payload fields are addressed by name in the text format.
  for (size_t i = 0; i < description.payloadFields.size(); ++i) {
    const PayloadField& field = description.payloadFields[i];
    for (size_t j = 0; j < i; ++j) {
      if (std::string_view(field.name) == description.payloadFields[j].name) {
        refuse("payload field " + std::string(field.name) + " named twice");
      }
    }
    // A named value is read back by its name and written from its number: both must be
    // unique within the parameter.
    const auto names = field.names;
    // Compares each entry with the ones before it. With zero = 0, one = 1, none = 0, the third
    // entry is refused at a = 2, b = 0, because 0 could no longer be written back as one definite
    // name.
    for (size_t a = 0; a < names.size(); ++a) {
      for (size_t b = 0; b < a; ++b) {
        if (names[a].value == names[b].value || std::string_view(names[a].name) == names[b].name) {
          refuse("payload field " + std::string(field.name) + " names " + names[a].name +
                 " twice, or one value twice");
        }
      }
    }
  }
  // Ids are known to be unique here, so this finds the one place that keeps the order: with 3 and
  // 9 present, 5 goes in before 9. Both the id lookup and this search depend on that order.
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
  // lower_bound gives the first id not below the wanted one, which may be a larger id or the end,
  // so both cases are ruled out.
  return at != classes_.end() && at->typeId == typeId ? &*at : nullptr;
}

const OperatorClass* OperatorRegistry::find(std::string_view className) const {
  // The vector is ordered by id, not by name, so a name needs a linear scan.
  for (const OperatorClass& c : classes_) {
    if (className == c.className) return &c;
  }
  return nullptr;
}

const char* nameOfValue(std::span<const NamedValue> names, int32_t value) {
  for (const NamedValue& named : names) {
    if (named.value == value) return named.name;
  }
  return nullptr;
}

const NamedValue* valueOfName(std::span<const NamedValue> names, std::string_view name) {
  for (const NamedValue& named : names) {
    if (name == named.name) return &named;
  }
  return nullptr;
}

std::string namedValuesText(std::span<const NamedValue> names) {
  std::string text;
  for (const NamedValue& named : names) {
    if (!text.empty()) text += ", ";
    text += std::string(named.name) + " (" + std::to_string(named.value) + ")";
  }
  return text;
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
  // Reached only by a value that is none of the enumerators.
  return "?";
}

}  // namespace halvik
