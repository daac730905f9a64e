#include "graph/value_operators.h"

#include "graph/animation.h"
#include "graph/numeric.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"

namespace halvik {

int componentCount(ValueKind kind) {
  switch (kind) {
    case ValueKind::Float:
    case ValueKind::Int:
      return 1;
    case ValueKind::Int2:
    case ValueKind::Float2:
      return 2;
    case ValueKind::Int3:
    case ValueKind::Float3:
      return 3;
    case ValueKind::Color:
    case ValueKind::Float4:
      return 4;
  }
  return 0;
}

bool isFloatKind(ValueKind kind) {
  return kind == ValueKind::Float || kind == ValueKind::Float2 || kind == ValueKind::Float3 ||
         kind == ValueKind::Float4;
}

const char* valueKindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Color:
      return "Color";
    case ValueKind::Float:
      return "Float";
    case ValueKind::Int:
      return "Int";
    case ValueKind::Int2:
      return "Vec2I";
    case ValueKind::Int3:
      return "Vec3I";
    case ValueKind::Float2:
      return "Vec2F";
    case ValueKind::Float3:
      return "Vec3F";
    case ValueKind::Float4:
      return "Vec4F";
  }
  return "?";
}

void checkUntrustedConstant(StreamReader& reader, size_t at, const char* name, int32_t value,
                            int32_t maximum) {
  if (!reader.strict() || value <= maximum) return;
  reader.fail(at, "'" + std::string(name) + "' is " + std::to_string(value) + ", more than the " +
                      std::to_string(maximum) + " a project may ask for");
}

// ---- ValueOperator ----

ValueOperator::ValueOperator(Operator* owner, const char* name) : name_(name) {
  if (owner != nullptr) owner->registerParameter(this);
}

ValueOperator::~ValueOperator() {
  if (timeSource_) timeline().removeTimeReceiver(timeSource_.get());
}

void ValueOperator::load(StreamReader& reader) {
  const size_t at = reader.cursor();
  const uint8_t mode = reader.readU8("a value record mode");
  if (!reader.ok()) return;
  const int n = componentCount(kind());
  switch (mode) {
    case uint8_t(ValueMode::Constant): {
      std::array<uint32_t, 4> bits{};
      if (kind() == ValueKind::Color) {
        // A colour constant is 4 bytes red, green, blue, alpha (one packed word).
        const uint32_t packed = reader.readU32("a constant colour");
        for (int i = 0; i < n; ++i) bits[size_t(i)] = (packed >> (8 * i)) & 0xFFu;
      } else {
        for (int i = 0; i < n; ++i) bits[size_t(i)] = reader.readU32("a constant value");
      }
      if (kind() == ValueKind::Int) {
        checkUntrustedConstant(reader, at, name_, int32_t(bits[0]), untrustedMaximum);
      }
      if (reader.ok()) setBits(std::span<const uint32_t>(bits.data(), size_t(n)));
      break;
    }
    case uint8_t(ValueMode::Animated): {
      timeSource_ = std::make_unique<FloatOperator>(0.0f);
      timeline().addTimeReceiver(timeSource_.get());
      for (int i = 0; i < n && reader.ok(); ++i) {
        Operator* c = component(i);
        if (c->asFloatOperator() != nullptr) {
          c->asFloatOperator()->attachCurve(reader, timeSource_.get());
        } else {
          static_cast<IntOperator*>(c)->attachCurve(reader, timeSource_.get());
        }
      }
      break;
    }
    case uint8_t(ValueMode::Linked):
      linkIndex = reader.readI32("a link index");
      break;
    default:
      break;  // unknown mode: the default stays
  }
}

// ---- FloatOperator ----

FloatOperator::FloatOperator(Operator* owner, const char* name, float v)
    : ValueOperator(owner, name), storedValue(v) {}

FloatOperator::~FloatOperator() = default;

void FloatOperator::compute() {
  if (!isDirty()) return;
  if (inputs.count() == 1) {
    if (FloatOperator* source = inputs[0]->asFloatOperator()) storedValue = source->value();
  }
  markClean();
}

float FloatOperator::value() {
  compute();
  return storedValue;
}

void FloatOperator::setValue(float v) {
  storedValue = v;
  invalidate();
}

uint32_t FloatOperator::storedBits(int) const {
  return bitsFromFloat(storedValue);
}

void FloatOperator::setBits(std::span<const uint32_t> bits) {
  setValue(floatFromBits(bits[0]));
}

void FloatOperator::attachCurve(StreamReader& reader, FloatOperator* timeSource) {
  curve_ = std::make_unique<AnimationOperator>();
  curve_->load(reader);
  connectInput(curve_.get());
  curve_->connectInput(timeSource);
}

// A link designates a float-valued operator; anything else is left unconnected (the loader
// reports such links in untrusted streams).
static Operator* linkTarget(ItemTable items, int32_t index) {
  if (index < 0 || size_t(index) >= items.size()) return nullptr;
  return items[size_t(index)];
}

void FloatOperator::resolveLinks(ItemTable items) {
  if (linkIndex == -1) return;
  Operator* target = linkTarget(items, linkIndex);
  if (target != nullptr && target->asFloatOperator() != nullptr) connectInput(target);
}

// ---- IntOperator ----

IntOperator::IntOperator(Operator* owner, const char* name, int32_t v)
    : ValueOperator(owner, name), storedValue(v) {}

IntOperator::~IntOperator() = default;

void IntOperator::compute() {
  if (!isDirty()) return;
  if (inputs.count() == 1) {
    if (FloatOperator* source = inputs[0]->asFloatOperator()) {
      storedValue = truncToInt32(double(source->value()) + 0.5);
    }
  }
  markClean();
}

void IntOperator::setValue(int32_t v) {
  storedValue = v;
  invalidate();
}

uint32_t IntOperator::storedBits(int) const {
  return static_cast<uint32_t>(storedValue);
}

void IntOperator::setBits(std::span<const uint32_t> bits) {
  setValue(static_cast<int32_t>(bits[0]));
}

void IntOperator::attachCurve(StreamReader& reader, FloatOperator* timeSource) {
  curve_ = std::make_unique<AnimationOperator>();
  curve_->load(reader);
  connectInput(curve_.get());
  curve_->connectInput(timeSource);
}

void IntOperator::resolveLinks(ItemTable items) {
  if (linkIndex == -1) return;
  Operator* target = linkTarget(items, linkIndex);
  if (target != nullptr && target->asFloatOperator() != nullptr) connectInput(target);
}

// ---- Composites ----

void CompositeValueOperator::resolveLinks(ItemTable items) {
  if (linkIndex == -1) return;
  Operator* target = linkTarget(items, linkIndex);
  const int n = componentCount(kind());
  // The target must offer one float output per component (Float2Adapter for two,
  // Float3Adapter for three); no class has four, so colour and 4-vector links stay unwired.
  if (target == nullptr || target->floatOutputCount() != n) return;
  for (int i = 0; i < n; ++i) component(i)->connectInput(target->floatOutput(i));
}

uint32_t CompositeValueOperator::storedBits(int i) const {
  return static_cast<const ValueOperator*>(registeredParameters()[size_t(i)])->storedBits(0);
}

void CompositeValueOperator::setBits(std::span<const uint32_t> bits) {
  for (size_t i = 0; i < bits.size(); ++i) {
    static_cast<ValueOperator*>(component(int(i)))->setBits(bits.subspan(i, 1));
  }
}

ColorOperator::ColorOperator(Operator* owner, const char* name, Color v)
    : CompositeValueOperator(owner, name),
      red(this, "red", v.r),
      green(this, "green", v.g),
      blue(this, "blue", v.b),
      alpha(this, "alpha", v.a) {}

void ColorOperator::setValue(Color c) {
  red.setValue(c.r);
  green.setValue(c.g);
  blue.setValue(c.b);
  alpha.setValue(c.a);
}

Vector2IntOperator::Vector2IntOperator(Operator* owner, const char* name, Int2 v)
    : CompositeValueOperator(owner, name), x(this, "x", v.x), y(this, "y", v.y) {}

void Vector2IntOperator::setValue(Int2 v) {
  x.setValue(v.x);
  y.setValue(v.y);
}

Vector3IntOperator::Vector3IntOperator(Operator* owner, const char* name, Int3 v)
    : CompositeValueOperator(owner, name),
      x(this, "x", v.x),
      y(this, "y", v.y),
      z(this, "z", v.z) {}

void Vector3IntOperator::setValue(Int3 v) {
  x.setValue(v.x);
  y.setValue(v.y);
  z.setValue(v.z);
}

Vector2FloatOperator::Vector2FloatOperator(Operator* owner, const char* name, Float2 v)
    : CompositeValueOperator(owner, name), x(this, "x", v.x), y(this, "y", v.y) {}

void Vector2FloatOperator::setValue(Float2 v) {
  x.setValue(v.x);
  y.setValue(v.y);
}

Vector3FloatOperator::Vector3FloatOperator(Operator* owner, const char* name, Float3 v)
    : CompositeValueOperator(owner, name),
      x(this, "x", v.x),
      y(this, "y", v.y),
      z(this, "z", v.z) {}

void Vector3FloatOperator::setValue(Float3 v) {
  x.setValue(v.x);
  y.setValue(v.y);
  z.setValue(v.z);
}

Vector4FloatOperator::Vector4FloatOperator(Operator* owner, const char* name, Float4 v)
    : CompositeValueOperator(owner, name),
      x(this, "x", v.x),
      y(this, "y", v.y),
      z(this, "z", v.z),
      w(this, "w", v.w) {}

void Vector4FloatOperator::setValue(Float4 v) {
  x.setValue(v.x);
  y.setValue(v.y);
  z.setValue(v.z);
  w.setValue(v.w);
}

}  // namespace halvik
