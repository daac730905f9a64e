// The catalogue of operator classes: the one description of each class that the loader's
// factory, the stream document parser and writer, the text format and the documentation
// all read.
//
// A class is described by static members next to its code:
//   static constexpr int32_t kTypeId = 24;
//   static constexpr const char* kClassName = "Gradient";
// and, when its stream payload is not simply its parameter records in order,
//   static constexpr PayloadShape kPayloadShape = PayloadShape::Fields;
//   static constexpr PayloadField kPayloadFields[] = {...};
// Parameter names, kinds and defaults are the parameter members themselves (see
// value_operators.h); a prototype instance lists them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "graph/operator.h"

namespace halvik {

enum class PayloadShape : uint8_t {
  Parameters,   // one value record per parameter, in parameters() order
  Fields,       // the listed fields in order (parameters, strings, a size)
  OwnValue,     // a FloatOperator node: one value record for itself
  StoredScene,  // an ExternalScene's stored-scene record
  None,         // nothing (adapters, LocalTime)
};

struct PayloadField {
  enum Kind : uint8_t {
    Parameter,  // the next parameter's value record
    String,     // a zero-terminated byte string
    Size,       // int32 width, int32 height
  };
  Kind kind;
  const char* name;         // String and Size fields: the name in the text format
  const char* defaultText;  // String fields: the constructor's default
};

struct OperatorClass {
  int32_t typeId = 0;
  const char* className = "";
  std::function<std::unique_ptr<Operator>()> create;
  PayloadShape payloadShape = PayloadShape::Parameters;
  std::span<const PayloadField> payloadFields;
};

namespace detail {
template <class T>
concept HasPayloadShape = requires { T::kPayloadShape; };
template <class T>
concept HasPayloadFields = requires { T::kPayloadFields; };
}  // namespace detail

class OperatorRegistry {
 public:
  void add(OperatorClass description);

  template <class T>
  void add() {
    OperatorClass c;
    c.typeId = T::kTypeId;
    c.className = T::kClassName;
    c.create = [] { return std::unique_ptr<Operator>(std::make_unique<T>()); };
    if constexpr (detail::HasPayloadShape<T>) c.payloadShape = T::kPayloadShape;
    if constexpr (detail::HasPayloadFields<T>) c.payloadFields = T::kPayloadFields;
    add(std::move(c));
  }

  // createOperator: a new operator of the class with this type id, null for unknown ids.
  std::unique_ptr<Operator> create(int32_t typeId) const;
  const OperatorClass* find(int32_t typeId) const;
  const OperatorClass* find(std::string_view className) const;
  // All classes in type id order.
  const std::vector<OperatorClass>& classes() const { return classes_; }

 private:
  std::vector<OperatorClass> classes_;
};

// The graph's own classes: FloatOperator, the adapters, LocalTime, SwitchFloat, Sinus and
// PerlinNoise1D.
void registerGraphOperators(OperatorRegistry& registry);

}  // namespace halvik
