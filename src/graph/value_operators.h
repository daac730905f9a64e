// Value operators: the parameters of every operator (and, for FloatOperator, a graph node
// of its own). A parameter is a member of its owner. The classes of the catalogue declare
// the members plainly and describe them (name, default, stream order) in their kPayload
// table, which the constructor binds (operator_class.h); an ad-hoc owner may also construct
// a member with its owner, name and default:
//
//   IntOperator mode{this, "mode", 0};
//
// Stream value records (read by load): mode 0 constant, 1 animated (one curve per
// component sharing one time source), 2 linked (a stream index resolved by resolveLinks),
// any other mode byte keeps the default.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

#include "core/value_types.h"
#include "graph/operator.h"
#include "graph/operator_class.h"
#include "graph/payload.h"

namespace halvik {

class AnimationOperator;
class FloatOperator;

class ValueOperator : public Operator {
 public:
  ~ValueOperator() override;

  const char* name() const { return name_; }
  virtual ValueKind kind() const = 0;
  // A value is named by its kind; a class built on one (the float generators) by its class.
  int32_t typeId() const override {
    return operatorClass() != nullptr ? Operator::typeId() : static_cast<int32_t>(kind());
  }

  // Stream index of a linked operator, -1 for none.
  int32_t linkIndex = -1;

  // Stored component values as raw 32-bit patterns (float bits or int32), read without
  // computing: the defaults before a load, the constant after a mode-0 record.
  virtual uint32_t storedBits(int component) const = 0;
  // setValue with raw component patterns (count = componentCount(kind())).
  virtual void setBits(std::span<const uint32_t> bits) = 0;

  // Sets the stored value as a constructor does: without an invalidate.
  virtual void setStoredBits(std::span<const uint32_t> bits) = 0;

  // Makes this value the parameter `name` of owner with the given default component bits,
  // as constructed: the stored value is set without an invalidate.
  void bind(Operator* owner, const char* name, std::span<const uint32_t> bits);

  // Applies a value record: a constant is set, an animated record gets a new time source
  // (a clock the project's timeline sets; see timeReceiversOf) driving one curve per component, a
  // link keeps its index for resolveLinks; any other mode keeps the value.
  void apply(const ValueRecord& record);

  // The time source created for an animated record (null otherwise).
  FloatOperator* timeSource() const { return timeSource_.get(); }

 protected:
  ValueOperator(Operator* owner, const char* name);
  // The scalar operator of component i (itself for Float and Int).
  virtual Operator* component(int i) = 0;

 private:
  const char* name_;
  std::unique_ptr<FloatOperator> timeSource_;
};

// Float and Int: one component, the operator itself. An animated record drives it through a
// curve, a link through a float operator.
class ScalarValueOperator : public ValueOperator {
 public:
  ~ScalarValueOperator() override;

  // A link designates a float-valued operator; anything else is left unconnected (the loader
  // reports such links in untrusted streams).
  void resolveLinks(ItemTable items) override;

  // Wiring of an animated component: creates the curve from its record, and connects
  // timeSource -> curve -> this.
  void attachCurve(const AnimationRecord& record, FloatOperator* timeSource);
  AnimationOperator* curve() const { return curve_.get(); }

 protected:
  using ValueOperator::ValueOperator;
  Operator* component(int) override { return this; }

 private:
  std::unique_ptr<AnimationOperator> curve_;
};

class FloatOperator : public ScalarValueOperator {
 public:
  static constexpr int32_t kTypeId = 4;
  static constexpr const char* kClassName = "FloatOperator";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"source", OperatorFamily::Float, InputSlot::Optional}};
  static constexpr OperatorFamily kFamily = OperatorFamily::Float;
  static constexpr Field<FloatOperator> kPayload[] = {Field<FloatOperator>::ownValue("value")};

  explicit FloatOperator(float v = 0.0f) : FloatOperator(nullptr, "value", v) {}
  FloatOperator(Operator* owner, const char* name, float v);
  ~FloatOperator() override;

  ValueKind kind() const override { return ValueKind::Float; }
  // With exactly one float input, takes its value; otherwise keeps the stored value.
  void compute() override;
  FloatOperator* asFloatOperator() override { return this; }

  // compute (returns at once when clean), then the stored value.
  virtual float value();
  // Stores v and invalidates, even when v equals the stored value.
  void setValue(float v);

  float storedValue = 0.0f;

  uint32_t storedBits(int component) const override;
  void setBits(std::span<const uint32_t> bits) override;
  void setStoredBits(std::span<const uint32_t> bits) override;
};

class IntOperator : public ScalarValueOperator {
 public:
  explicit IntOperator(int32_t v = 0) : IntOperator(nullptr, "value", v) {}
  IntOperator(Operator* owner, const char* name, int32_t v);

  ValueKind kind() const override { return ValueKind::Int; }
  // With exactly one float input: its value + 0.5 truncated toward zero.
  void compute() override;

  int32_t value() {
    compute();
    return storedValue;
  }
  void setValue(int32_t v);

  int32_t storedValue = 0;

  uint32_t storedBits(int component) const override;
  void setBits(std::span<const uint32_t> bits) override;
  void setStoredBits(std::span<const uint32_t> bits) override;
};

// Base of the composites: components are registered parameters of the composite; a link
// designates an adapter whose float outputs feed the components.
class CompositeValueOperator : public ValueOperator {
 public:
  void resolveLinks(ItemTable items) override;
  uint32_t storedBits(int component) const override;
  void setBits(std::span<const uint32_t> bits) override;
  void setStoredBits(std::span<const uint32_t> bits) override;

 protected:
  using ValueOperator::ValueOperator;
  Operator* component(int i) override { return registeredParameters()[size_t(i)]; }
};

class ColorOperator : public CompositeValueOperator {
 public:
  ColorOperator(Operator* owner, const char* name, Color v);
  // Unowned and zero until bound (bindClass).
  ColorOperator() : ColorOperator(nullptr, "value", {}) {}
  ValueKind kind() const override { return ValueKind::Color; }
  // The low 8 bits of each channel's int (no clamping: 256 gives 0, -1 gives 255).
  Color value() {
    return Color{uint8_t(red.value()), uint8_t(green.value()), uint8_t(blue.value()),
                 uint8_t(alpha.value())};
  }
  void setValue(Color c);
  void setValue(uint32_t packed) { setValue(Color::fromPacked(packed)); }
  IntOperator red, green, blue, alpha;
};

// A component a vector does not have (z of a 2-vector, w of a 2- or 3-vector): no storage,
// nothing registered.
struct AbsentComponent {
  template <class Default>
  AbsentComponent(Operator*, const char*, Default) {}
};

// The vectors: x, y (and z, w where the kind has them), each a registered parameter of the
// vector in that order. Value is the plain tuple (Int2 ... Float4), Scalar the component's
// operator class.
template <class Value, class Scalar, ValueKind Kind>
class VectorOperator : public CompositeValueOperator {
  static constexpr int kComponents = componentCount(Kind);
  using Z = std::conditional_t<(kComponents >= 3), Scalar, AbsentComponent>;
  using W = std::conditional_t<(kComponents >= 4), Scalar, AbsentComponent>;

  template <int I>
  static auto componentOf(const Value& v) {
    if constexpr (I == 2 && kComponents >= 3)
      return v.z;
    else if constexpr (I == 3 && kComponents >= 4)
      return v.w;
    else
      return 0;
  }

 public:
  VectorOperator(Operator* owner, const char* name, Value v)
      : CompositeValueOperator(owner, name),
        x(this, "x", v.x),
        y(this, "y", v.y),
        z(this, "z", componentOf<2>(v)),
        w(this, "w", componentOf<3>(v)) {}
  // Unowned and zero until bound (bindClass).
  VectorOperator() : VectorOperator(nullptr, "value", {}) {}

  ValueKind kind() const override { return Kind; }
  Value value() {
    if constexpr (kComponents == 2) {
      return Value{x.value(), y.value()};
    } else if constexpr (kComponents == 3) {
      return Value{x.value(), y.value(), z.value()};
    } else {
      return Value{x.value(), y.value(), z.value(), w.value()};
    }
  }
  void setValue(Value v) {
    x.setValue(v.x);
    y.setValue(v.y);
    if constexpr (kComponents >= 3) z.setValue(v.z);
    if constexpr (kComponents >= 4) w.setValue(v.w);
  }

  Scalar x, y;
  [[no_unique_address]] Z z;
  [[no_unique_address]] W w;
};

}  // namespace halvik
