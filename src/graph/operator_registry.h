// The catalogue of operator classes, and the step from a class's static facts
// (operator_class.h) to its description:
//
//   describeClass<T>()  the OperatorClass of T, built from T's static members
//   classOf<T>()        that description, built once, for the operators of T to point at
//   bindClass(*this)    called by the constructor of every class with a kPayload table:
//                       names the parameter members, gives them their defaults and registers
//                       them in stream order, and points the operator at its description
//
// A registry holds the descriptions of a set of classes in type id order, and refuses a clash
// of type ids or names when it is built; create makes the operator of a type id with its
// constructor defaults.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "graph/operator_class.h"
#include "graph/payload.h"
#include "graph/value_operators.h"

namespace halvik {

namespace detail {

// Runs f on the member of `self` named by a field: the ValueOperator for a parameter, the
// string, size or scene member otherwise (and nothing for the own value).
template <class T, class Parameter, class String, class Size, class Scene>
void visitField(T& self, const Field<T>& field, Parameter&& onParameter, String&& onString,
                Size&& onSize, Scene&& onScene) {
  std::visit(
      [&](auto member) {
        using M = decltype(member);
        if constexpr (std::is_same_v<M, std::monostate>) {
        } else if constexpr (std::is_same_v<M, std::string T::*>) {
          onString(self.*member);
        } else if constexpr (std::is_same_v<M, BitmapSize T::*>) {
          onSize(self.*member);
        } else if constexpr (std::is_same_v<M, StoredScene T::*>) {
          onScene(self.*member);
        } else {
          onParameter(static_cast<ValueOperator&>(self.*member));
        }
      },
      field.member);
}

template <class T>
void applyPayload(Operator& op, std::span<PayloadItem> items) {
  T& self = static_cast<T&>(op);
  const std::span<const Field<T>> fields = ownPayload<T>();
  for (size_t i = 0; i < items.size() && i < fields.size(); ++i) {
    PayloadItem& item = items[i];
    if (std::holds_alternative<std::monostate>(fields[i].member)) {
      if constexpr (std::is_base_of_v<ValueOperator, T>) self.apply(item.value);
      continue;
    }
    visitField(
        self, fields[i], [&](ValueOperator& value) { value.apply(item.value); },
        [&](std::string& text) { text = std::move(item.text); },
        [&](BitmapSize& size) {
          size = BitmapSize{item.width, item.height};
        },
        [&](StoredScene& scene) {
          if (item.scene != nullptr) scene = std::move(*item.scene);
        });
  }
  op.payloadLoaded();
}

}  // namespace detail

template <class T>
OperatorClass describeClass() {
  OperatorClass c;
  c.typeId = T::kTypeId;
  c.className = T::kClassName;
  if constexpr (detail::HasFamily<T>) c.family = T::kFamily;
  if constexpr (std::is_default_constructible_v<T>) {
    c.create = [] { return std::unique_ptr<Operator>(std::make_unique<T>()); };
  }
  for (const Field<T>& field : ownPayload<T>()) {
    PayloadField out;
    out.name = field.name;
    out.valueKind = field.kind;
    out.defaults = field.defaults;
    out.untrustedMaximum = field.untrustedMaximum;
    out.names = field.names;
    out.range = field.range;
    out.use = field.use;
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (std::is_same_v<M, std::monostate>) {
            out.kind = PayloadField::OwnValue;
          } else if constexpr (std::is_same_v<M, std::string T::*>) {
            out.kind = PayloadField::String;
            out.defaultText = field.defaultText;
          } else if constexpr (std::is_same_v<M, BitmapSize T::*>) {
            out.kind = PayloadField::Size;
            out.defaultSize = field.defaultSize;
          } else if constexpr (std::is_same_v<M, StoredScene T::*>) {
            out.kind = PayloadField::StoredScene;
          } else {
            out.kind = PayloadField::Parameter;
            out.parameter = int32_t(c.parameters.size());
            c.parameters.push_back(
                ParameterDescription{field.name, field.kind, field.defaults, field.names});
          }
        },
        field.member);
    c.payloadFields.push_back(out);
  }
  c.payloadShape = PayloadShape::None;
  for (const PayloadField& f : c.payloadFields) {
    PayloadShape shape = PayloadShape::Parameters;
    if (f.kind == PayloadField::OwnValue) shape = PayloadShape::OwnValue;
    if (f.kind == PayloadField::StoredScene) shape = PayloadShape::StoredScene;
    if (f.kind == PayloadField::String || f.kind == PayloadField::Size) {
      shape = PayloadShape::Fields;
    }
    if (c.payloadShape == PayloadShape::None || shape == PayloadShape::Fields) {
      c.payloadShape = shape;
    }
  }
  if constexpr (detail::HasInputs<T>) c.inputs.assign(std::begin(T::kInputs), std::end(T::kInputs));
  if constexpr (detail::HasInputCount<T>) c.inputCount = T::kInputCount;
  c.floatValued = std::is_base_of_v<FloatOperator, T>;
  if constexpr (detail::HasFloatOutputs<T>) c.floatOutputs = T::kFloatOutputs;
  if constexpr (detail::HasSimulation<T>) c.simulation = T::kSimulation;
  if constexpr (detail::HasReceivesTime<T>) c.receivesTime = T::kReceivesTime;
  c.apply = &detail::applyPayload<T>;
  return c;
}

template <class T>
const OperatorClass& classOf() {
  // Immutable once made: the facts of a class are the same for every project.
  static const OperatorClass description = describeClass<T>();
  return description;
}

// For the constructor of a class with a kPayload table (see the top of this file).
template <class T>
void bindClass(T& self) {
  self.setOperatorClass(&classOf<T>());
  for (const Field<T>& field : ownPayload<T>()) {
    detail::visitField(
        self, field, [&](ValueOperator& value) { value.bind(&self, field.name, field.defaults); },
        [&](std::string& text) { text = field.defaultText; },
        [&](BitmapSize& size) { size = field.defaultSize; }, [](StoredScene&) {});
  }
}

class OperatorRegistry {
 public:
  // Refuses (std::logic_error, in every build) a type id or class name already taken, and a
  // class whose payload names a field, or a value of a field, twice.
  void add(OperatorClass description);

  template <class T>
  void add() {
    add(classOf<T>());
  }

  // A new operator of the class with this type id, null for unknown ids.
  std::unique_ptr<Operator> create(int32_t typeId) const;
  const OperatorClass* find(int32_t typeId) const;
  const OperatorClass* find(std::string_view className) const;
  // All classes in type id order.
  const std::vector<OperatorClass>& classes() const { return classes_; }

 private:
  std::vector<OperatorClass> classes_;
};

// The graph's own classes: FloatOperator, the adapters, LocalTime, SwitchFloat, Sinus,
// PerlinNoise1D and the float math (float_math.h).
void registerGraphOperators(OperatorRegistry& registry);

}  // namespace halvik
