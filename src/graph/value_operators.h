// Value operators: the parameters of every operator (and, for FloatOperator, a graph node
// of its own). A parameter is a member of its owner, constructed with the owner, its name
// and its default; the member declaration order is the order of the stream records.
//
//   IntOperator mode{this, "mode", 0};
//   Vector2IntOperator start{this, "start", {64, 64}};
//
// Stream value records (read by load): mode 0 constant, 1 animated (one curve per
// component sharing one time source), 2 linked (a stream index resolved by resolveLinks),
// any other mode byte keeps the default.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "graph/operator.h"
#include "graph/operator_registry.h"
#include "graph/value_types.h"

namespace halvik {

class AnimationOperator;
class FloatOperator;

// The value kinds are the type ids of the value operator classes.
enum class ValueKind : int32_t {
  Color = 2,
  Float = 4,
  Int = 8,
  Int2 = 11,
  Int3 = 12,
  Float2 = 13,
  Float3 = 14,
  Float4 = 15,
};

int componentCount(ValueKind kind);
bool isFloatKind(ValueKind kind);  // components are FloatOperators (else IntOperators)
const char* valueKindName(ValueKind kind);

enum class ValueMode : uint8_t { Constant = 0, Animated = 1, Linked = 2 };

// The strict check of a constant Int record read at offset at: fails the reader when the
// value is above the parameter's untrustedMaximum. Shared by the loader and the parser.
void checkUntrustedConstant(StreamReader& reader, size_t at, const char* name, int32_t value,
                            int32_t maximum);

class ValueOperator : public Operator {
 public:
  ~ValueOperator() override;

  const char* name() const { return name_; }
  virtual ValueKind kind() const = 0;
  int32_t typeId() const override { return static_cast<int32_t>(kind()); }

  // Stream index of a linked operator, -1 for none.
  int32_t linkIndex = -1;

  // The largest constant a file given by a user may store for an Int parameter that sizes
  // memory (a particle count); strict loads and parses reject more. Unlimited by default.
  int32_t untrustedMaximum = INT32_MAX;

  // Stored component values as raw 32-bit patterns (float bits or int32), read without
  // computing: the defaults before a load, the constant after a mode-0 record.
  virtual uint32_t storedBits(int component) const = 0;
  // setValue with raw component patterns (count = componentCount(kind())).
  virtual void setBits(std::span<const uint32_t> bits) = 0;

  // The value record.
  void load(StreamReader& reader) override;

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

class FloatOperator : public ValueOperator {
 public:
  static constexpr int32_t kTypeId = 4;
  static constexpr const char* kClassName = "FloatOperator";
  static constexpr PayloadShape kPayloadShape = PayloadShape::OwnValue;

  explicit FloatOperator(float v = 0.0f) : FloatOperator(nullptr, "value", v) {}
  FloatOperator(Operator* owner, const char* name, float v);
  ~FloatOperator() override;

  ValueKind kind() const override { return ValueKind::Float; }
  // With exactly one float input, takes its value; otherwise keeps the stored value.
  void compute() override;
  void resolveLinks(ItemTable items) override;
  FloatOperator* asFloatOperator() override { return this; }

  // compute (returns at once when clean), then the stored value.
  virtual float value();
  // Stores v and invalidates, even when v equals the stored value.
  void setValue(float v);

  float storedValue = 0.0f;

  uint32_t storedBits(int component) const override;
  void setBits(std::span<const uint32_t> bits) override;

  // Wiring of an animated component: creates the curve, reads its record, and connects
  // timeSource -> curve -> this.
  void attachCurve(StreamReader& reader, FloatOperator* timeSource);
  AnimationOperator* curve() const { return curve_.get(); }

 protected:
  Operator* component(int) override { return this; }

 private:
  std::unique_ptr<AnimationOperator> curve_;
};

class IntOperator : public ValueOperator {
 public:
  explicit IntOperator(int32_t v = 0) : IntOperator(nullptr, "value", v) {}
  IntOperator(Operator* owner, const char* name, int32_t v);
  // A parameter with an untrustedMaximum.
  IntOperator(Operator* owner, const char* name, int32_t v, int32_t maximum)
      : IntOperator(owner, name, v) {
    untrustedMaximum = maximum;
  }
  ~IntOperator() override;

  ValueKind kind() const override { return ValueKind::Int; }
  // With exactly one float input: its value + 0.5 truncated toward zero.
  void compute() override;
  void resolveLinks(ItemTable items) override;

  int32_t value() {
    compute();
    return storedValue;
  }
  void setValue(int32_t v);

  int32_t storedValue = 0;

  uint32_t storedBits(int component) const override;
  void setBits(std::span<const uint32_t> bits) override;
  void attachCurve(StreamReader& reader, FloatOperator* timeSource);
  AnimationOperator* curve() const { return curve_.get(); }

 protected:
  Operator* component(int) override { return this; }

 private:
  std::unique_ptr<AnimationOperator> curve_;
};

// Base of the composites: components are registered parameters of the composite; a link
// designates an adapter whose float outputs feed the components.
class CompositeValueOperator : public ValueOperator {
 public:
  void resolveLinks(ItemTable items) override;
  uint32_t storedBits(int component) const override;
  void setBits(std::span<const uint32_t> bits) override;

 protected:
  using ValueOperator::ValueOperator;
  Operator* component(int i) override { return registeredParameters()[size_t(i)]; }
};

class ColorOperator : public CompositeValueOperator {
 public:
  ColorOperator(Operator* owner, const char* name, Color v);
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

class Vector2IntOperator : public CompositeValueOperator {
 public:
  Vector2IntOperator(Operator* owner, const char* name, Int2 v);
  ValueKind kind() const override { return ValueKind::Int2; }
  Int2 value() { return Int2{x.value(), y.value()}; }
  void setValue(Int2 v);
  IntOperator x, y;
};

class Vector3IntOperator : public CompositeValueOperator {
 public:
  Vector3IntOperator(Operator* owner, const char* name, Int3 v);
  ValueKind kind() const override { return ValueKind::Int3; }
  Int3 value() { return Int3{x.value(), y.value(), z.value()}; }
  void setValue(Int3 v);
  IntOperator x, y, z;
};

class Vector2FloatOperator : public CompositeValueOperator {
 public:
  Vector2FloatOperator(Operator* owner, const char* name, Float2 v);
  ValueKind kind() const override { return ValueKind::Float2; }
  Float2 value() { return Float2{x.value(), y.value()}; }
  void setValue(Float2 v);
  FloatOperator x, y;
};

class Vector3FloatOperator : public CompositeValueOperator {
 public:
  Vector3FloatOperator(Operator* owner, const char* name, Float3 v);
  ValueKind kind() const override { return ValueKind::Float3; }
  Float3 value() { return Float3{x.value(), y.value(), z.value()}; }
  void setValue(Float3 v);
  FloatOperator x, y, z;
};

class Vector4FloatOperator : public CompositeValueOperator {
 public:
  Vector4FloatOperator(Operator* owner, const char* name, Float4 v);
  ValueKind kind() const override { return ValueKind::Float4; }
  Float4 value() { return Float4{x.value(), y.value(), z.value(), w.value()}; }
  void setValue(Float4 v);
  FloatOperator x, y, z, w;
};

}  // namespace halvik
