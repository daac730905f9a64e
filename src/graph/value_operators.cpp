/*
 * Implements the typed values that operators take as parameters. A value starts from a default set
 * by its constructor or by bind, and apply then lays a stored record over it: a constant,
 * animation curves, or a link whose index waits until resolveLinks gets the item table. Curves and
 * links both end up as inputs of the scalar values, which pull from them in compute when dirty.
 * Composites pass bits and links on to their scalar components by index.
 */
#include "graph/value_operators.h"

#include <algorithm>

#include "core/numeric.h"
#include "graph/animation.h"
#include "graph/stream_reader.h"

namespace halvik {

// Color answers false although its components link to float outputs, so a caller that wants
// colours too must test for them separately.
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

// ---- ValueOperator ----

ValueOperator::ValueOperator(Operator* owner, const char* name) : name_(name) {
  if (owner != nullptr) owner->registerParameter(this);
}

ValueOperator::~ValueOperator() = default;

// bits must hold at least componentCount(kind()) words; extra ones are ignored. The default goes
// in through setStoredBits, which does not invalidate, before the owner gets to know the value.
void ValueOperator::bind(Operator* owner, const char* name, std::span<const uint32_t> bits) {
  name_ = name;
  setStoredBits(bits.first(size_t(componentCount(kind()))));
  if (owner != nullptr) owner->registerParameter(this);
}

void ValueOperator::apply(const ValueRecord& record) {
  const int n = componentCount(kind());
  switch (record.mode) {
    case uint8_t(ValueMode::Constant):
      setBits(std::span<const uint32_t>(record.constant.data(), size_t(n)));
      break;
    case uint8_t(ValueMode::Animated): {
      // One clock, starting at 0, drives all curves of this record, so a single setValue on it
      // moves the components together. The curves get a plain pointer; this operator owns the
      // clock.
      timeSource_ = std::make_unique<FloatOperator>(0.0f);
      // Surplus curves are ignored, and components without a curve keep their value: a Float3
      // record with two curves leaves the third component as it was.
      const int curves = std::min(n, int(record.curves.size()));
      for (int i = 0; i < curves; ++i) {
        // Every component is a Float or an Int.
        static_cast<ScalarValueOperator*>(component(i))
            ->attachCurve(record.curves[size_t(i)], timeSource_.get());
      }
      break;
    }
    case uint8_t(ValueMode::Linked):
      linkIndex = record.link;
      break;
    default:
      break;  // unknown mode: the default stays
  }
}

// ---- Float and Int ----

static Operator* linkTarget(ItemTable items, int32_t index) {
  if (index < 0 || size_t(index) >= items.size()) return nullptr;
  return items[size_t(index)];
}

ScalarValueOperator::~ScalarValueOperator() = default;

void ScalarValueOperator::resolveLinks(ItemTable items) {
  if (linkIndex == -1) return;
  Operator* target = linkTarget(items, linkIndex);
  // A missing target or one without a float output is skipped, so the value stays unlinked and
  // keeps what it stores.
  if (target != nullptr && target->asFloatOperator() != nullptr) connectInput(target);
}

// Builds the chain value <- curve <- clock. visitTimeSources in timeline.cpp finds the clock by
// this shape: the curve as the value's single input, the clock as the curve's first.
void ScalarValueOperator::attachCurve(const AnimationRecord& record, FloatOperator* timeSource) {
  curve_ = std::make_unique<AnimationOperator>();
  curve_->apply(record);
  connectInput(curve_.get());
  curve_->connectInput(timeSource);
}

// ---- FloatOperator ----

FloatOperator::FloatOperator(Operator* owner, const char* name, float v)
    : ScalarValueOperator(owner, name), storedValue(v) {}

FloatOperator::~FloatOperator() = default;

void FloatOperator::compute() {
  if (!isDirty()) return;
  // With no input, or more than one, storedValue stands. With one float input it is overwritten
  // here, so a number given to setValue does not outlast the next dirty compute.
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

void FloatOperator::setStoredBits(std::span<const uint32_t> bits) {
  storedValue = floatFromBits(bits[0]);
}

// ---- IntOperator ----

IntOperator::IntOperator(Operator* owner, const char* name, int32_t v)
    : ScalarValueOperator(owner, name), storedValue(v) {}

void IntOperator::compute() {
  if (!isDirty()) return;
  if (inputs.count() == 1) {
    if (FloatOperator* source = inputs[0]->asFloatOperator()) {
      // Adding 0.5 before truncating rounds a positive value to the nearest integer: 2.4 becomes
      // 2.9 and gives 2, 2.6 becomes 3.1 and gives 3.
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

void IntOperator::setStoredBits(std::span<const uint32_t> bits) {
  storedValue = static_cast<int32_t>(bits[0]);
}

// ---- Composites ----

void CompositeValueOperator::resolveLinks(ItemTable items) {
  if (linkIndex == -1) return;
  Operator* target = linkTarget(items, linkIndex);
  const int n = componentCount(kind());
  // The target must offer one float output per component (Float2Adapter for two,
  // Float3Adapter for three, Float4Adapter for a colour or a 4-vector).
  if (target == nullptr || target->floatOutputCount() != n) return;
  // Reached only when the output count matches, so a composite is linked as a whole or not at all.
  for (int i = 0; i < n; ++i) component(i)->connectInput(target->floatOutput(i));
}

uint32_t CompositeValueOperator::storedBits(int i) const {
  // Components are scalars, hence the inner index 0; i follows the order in which they registered
  // with this composite.
  return static_cast<const ValueOperator*>(registeredParameters()[size_t(i)])->storedBits(0);
}

void CompositeValueOperator::setBits(std::span<const uint32_t> bits) {
  for (size_t i = 0; i < bits.size(); ++i) {
    static_cast<ValueOperator*>(component(int(i)))->setBits(bits.subspan(i, 1));
  }
}

void CompositeValueOperator::setStoredBits(std::span<const uint32_t> bits) {
  for (size_t i = 0; i < bits.size(); ++i) {
    static_cast<ValueOperator*>(component(int(i)))->setStoredBits(bits.subspan(i, 1));
  }
}

// Each channel registers itself with this composite as it is constructed, so the members'
// declaration order decides which bit word belongs to which channel.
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

}  // namespace halvik
