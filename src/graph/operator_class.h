// OperatorClass: the one description of an operator class (type id, name, parameters with
// kinds and defaults, the stream payload in order, the inputs it takes). The factory, the
// loader, the stream document reader and writer, the text format, the documentation and
// the tools all read it; nothing else lists a class's fields.
//
// A class states its facts as static members next to its code:
//
//   static constexpr int32_t kTypeId = 24;
//   static constexpr const char* kClassName = "Gradient";
//   static constexpr InputSlot kInputs[] = {
//       {"source", OperatorFamily::Bitmap, InputSlot::Optional}};
//   static constexpr InputCount kInputCount = InputCount::Prefix;
//   static constexpr Field<Gradient> kPayload[] = {
//       {&Gradient::mode, "mode", 0},
//       {&Gradient::start, "start", Int2{64, 64}},
//       Field<Gradient>{&Gradient::radius, "radius", 128}.within(0, kUnbounded),
//   };
//
// kPayload lists the stream payload in order: parameters (value operator members, with
// their defaults), strings, bitmap sizes and stored scenes. The parameters keep that order
// in parameters(). A class without kPayload of its own has an empty payload. The
// description is built once per class from these facts (operator_registry.h); no instance
// is made for it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/value_types.h"
#include "graph/operator.h"

namespace halvik {

class IntOperator;
class ColorOperator;
template <class Value, class Scalar, ValueKind Kind>
class VectorOperator;
using Vector2IntOperator = VectorOperator<Int2, IntOperator, ValueKind::Int2>;
using Vector3IntOperator = VectorOperator<Int3, IntOperator, ValueKind::Int3>;
using Vector2FloatOperator = VectorOperator<Float2, FloatOperator, ValueKind::Float2>;
using Vector3FloatOperator = VectorOperator<Float3, FloatOperator, ValueKind::Float3>;
using Vector4FloatOperator = VectorOperator<Float4, FloatOperator, ValueKind::Float4>;
struct PayloadItem;
struct StoredScene;

// What an operator produces, as the base class it derives from says.
enum class OperatorFamily : uint8_t { Any, Float, Bitmap, Mesh, Scene, Render, Emitter, Force };
const char* familyName(OperatorFamily family);

// A data input (or a run of them) an operator reads, in input order.
struct InputSlot {
  enum Count : uint8_t {
    One,       // exactly one
    Optional,  // none or one
    Many,      // any number, the rest of the inputs
  };
  const char* name;
  OperatorFamily accepts;
  Count count = One;
  const char* onlyClass = nullptr;  // of that family, only this class (null: any class)
};

// One named value of an enumerated Int parameter (a mode, a GL enumerant). The text format
// accepts the name in place of the number and the decompiler writes it.
struct NamedValue {
  int32_t value;
  const char* name;
};

// How an operator treats a number of inputs other than its slots list (an input of the
// wrong family is checked for every class). Every class states it (a test holds them to it).
enum class InputCount : uint8_t {
  Unchecked,  // not stated
  // Reads its inputs only when their number fits its slots (no fewer than its One slots, no
  // more than all of them); with any other number it ignores every input.
  Exact,
  // Reads the inputs its slots name and ignores the rest (a class without slots ignores
  // every input); a missing One input reads as nothing.
  Prefix,
};

// No bound on that side of a ValueRange.
inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// The values a number parameter means something for. Others stay legal (the player takes
// them as the class says) but draw an authoring warning that says what they do.
struct ValueRange {
  double low = -kUnbounded;
  double high = kUnbounded;
  bool aboveLow = false;     // low itself is outside (a value must be more than low)
  bool belowHigh = false;    // high itself is outside
  const char* outside = "";  // what a value outside does ("draws nothing"); may be empty
  constexpr bool bounded() const { return low != -kUnbounded || high != kUnbounded; }
  constexpr bool contains(double v) const {
    return (aboveLow ? v > low : v >= low) && (belowHigh ? v < high : v <= high);
  }
};

// When a parameter has an effect: always; never (stored only); or only while another Int
// parameter of the class (a mode), written as a constant, is one of some values or is not 0.
// Setting, animating or linking it otherwise changes nothing, which draws a warning.
struct ParameterUse {
  enum Kind : uint8_t { Always, Never, WhenOneOf, WhenNotZero };
  Kind kind = Always;
  const char* mode = "";            // the deciding parameter (WhenOneOf, WhenNotZero)
  std::array<int32_t, 4> values{};  // WhenOneOf: the mode's values under which it acts
  int valueCount = 0;
};

struct ParameterDescription {
  const char* name;
  ValueKind kind;
  std::array<uint32_t, 4> defaults;        // component bits (float bits, int32, colour bytes)
  std::span<const NamedValue> names = {};  // an enumeration's values (empty: a plain number)
};

// The name of value among names, or null.
const char* nameOfValue(std::span<const NamedValue> names, int32_t value);
// The value named name, when names has it.
const NamedValue* valueOfName(std::span<const NamedValue> names, std::string_view name);
// "zero (0), one (1), ...": the allowed values, for messages and the reference.
std::string namedValuesText(std::span<const NamedValue> names);

// The payload as a whole, for readers that only need its outline.
enum class PayloadShape : uint8_t {
  Parameters,   // one value record per parameter, in parameters() order
  Fields,       // parameters mixed with strings or a size
  OwnValue,     // a FloatOperator node: one value record for itself
  StoredScene,  // an ExternalScene's stored-scene record
  None,         // nothing (adapters, LocalTime)
};

// One entry of the stream payload.
struct PayloadField {
  enum Kind : uint8_t {
    Parameter,    // the value record of parameter `parameter`
    String,       // a zero-terminated byte string
    Size,         // int32 width, int32 height
    StoredScene,  // a stored-scene record
    OwnValue,     // the value record of the operator itself
  };
  Kind kind = Parameter;
  const char* name = "";                   // the name in the text format (unique within the class)
  int32_t parameter = -1;                  // Parameter: index in parameters()
  ValueKind valueKind = ValueKind::Float;  // Parameter, OwnValue
  std::array<uint32_t, 4> defaults{};      // Parameter, OwnValue: component bits
  int32_t untrustedMaximum = INT32_MAX;    // Parameter of kind Int: see Field
  std::span<const NamedValue> names;       // Parameter of kind Int: its named values
  const char* defaultText = "";            // String
  BitmapSize defaultSize{};                // Size
  ValueRange range;                        // Parameter of kind Int or Float (every component)
  ParameterUse use;                        // Parameter
};

struct OperatorClass {
  int32_t typeId = 0;
  const char* className = "";
  OperatorFamily family = OperatorFamily::Any;
  std::function<std::unique_ptr<Operator>()> create;
  std::vector<ParameterDescription> parameters;  // in parameters() order
  std::vector<PayloadField> payloadFields;       // the stream payload in order
  PayloadShape payloadShape = PayloadShape::None;
  std::vector<InputSlot> inputs;
  InputCount inputCount = InputCount::Unchecked;
  bool floatValued = false;  // a FloatOperator: can serve a scalar link
  int floatOutputs = 0;      // separate float outputs: can serve a vector link of as many
  // Keeps state from frame to frame (a simulation): a play steps it once per frame that
  // reaches it, and catching up to a time steps it through the frames before (see the
  // simulation hooks of Operator).
  bool simulation = false;
  // A clock (a FloatOperator): the timeline sets the current time on it every frame, and
  // each clip above it its clip-local time.
  bool receivesTime = false;
  // Stores payload items (one per payload field, as readPayload makes them) in an operator
  // of the class: values, links and curves into its parameters, strings, sizes and scenes
  // into their members. The items may be moved from.
  void (*apply)(Operator& op, std::span<PayloadItem> items) = nullptr;
};

// ---- The static facts of a class ----

// One entry of a class's kPayload table: a member and its default.
template <class T>
struct Field {
  using Member =
      std::variant<std::monostate, FloatOperator T::*, IntOperator T::*, ColorOperator T::*,
                   Vector2IntOperator T::*, Vector3IntOperator T::*, Vector2FloatOperator T::*,
                   Vector3FloatOperator T::*, Vector4FloatOperator T::*, std::string T::*,
                   BitmapSize T::*, StoredScene T::*>;

  constexpr Field(FloatOperator T::*m, const char* n, float v)
      : member(m), name(n), kind(ValueKind::Float), defaults{std::bit_cast<uint32_t>(v)} {}
  constexpr Field(IntOperator T::*m, const char* n, int32_t v)
      : member(m), name(n), kind(ValueKind::Int), defaults{uint32_t(v)} {}
  // An Int parameter that sizes memory (a particle count): strict reads of files given by
  // users reject constants above untrustedMaximum; the embedded stream is not limited here.
  constexpr Field(IntOperator T::*m, const char* n, int32_t v, int32_t maximum)
      : member(m),
        name(n),
        kind(ValueKind::Int),
        defaults{uint32_t(v)},
        untrustedMaximum(maximum) {}
  // An enumerated Int parameter: the values it means something for, by name. Other values
  // stay legal (stored streams may hold them) but draw a warning.
  constexpr Field(IntOperator T::*m, const char* n, int32_t v, std::span<const NamedValue> named)
      : member(m), name(n), kind(ValueKind::Int), defaults{uint32_t(v)}, names(named) {}
  constexpr Field(ColorOperator T::*m, const char* n, Color v)
      : member(m), name(n), kind(ValueKind::Color), defaults{v.r, v.g, v.b, v.a} {}
  template <class Value, class Scalar, ValueKind Kind>
  constexpr Field(VectorOperator<Value, Scalar, Kind> T::*m, const char* n, Value v)
      : member(m), name(n), kind(Kind), defaults(componentBits(v)) {}
  constexpr Field(std::string T::*m, const char* n, const char* text)
      : member(m), name(n), defaultText(text) {}
  constexpr Field(BitmapSize T::*m, const char* n, BitmapSize size)
      : member(m), name(n), defaultSize(size) {}
  constexpr Field(StoredScene T::*m, const char* n) : member(m), name(n) {}

  // The value record of the operator itself (a FloatOperator node).
  static constexpr Field ownValue(const char* n) { return Field(n); }

  // The authoring facts of a parameter, added to its entry:
  //   Field<Fog>{&Fog::density, "density", 1.0f}.within(0, kUnbounded).onlyWhen("fogMode", {2048})
  // A value outside low .. high (every component; `outside` says what it does).
  constexpr Field within(double low, double high, const char* outside = "") const {
    Field f = *this;
    f.range = ValueRange{low, high, false, false, outside};
    return f;
  }
  // A value that is not strictly between low and high.
  constexpr Field between(double low, double high, const char* outside = "") const {
    Field f = *this;
    f.range = ValueRange{low, high, true, true, outside};
    return f;
  }
  // A value that is not more than low.
  constexpr Field above(double low, const char* outside = "") const {
    Field f = *this;
    f.range = ValueRange{low, kUnbounded, true, false, outside};
    return f;
  }
  // Stored, with no effect at all.
  constexpr Field unused() const {
    Field f = *this;
    f.use.kind = ParameterUse::Never;
    return f;
  }
  // In effect only while the Int parameter `mode` is one of values.
  constexpr Field onlyWhen(const char* mode, std::initializer_list<int32_t> values) const {
    Field f = *this;
    f.use.kind = ParameterUse::WhenOneOf;
    f.use.mode = mode;
    f.use.valueCount = 0;
    for (int32_t v : values) {
      if (f.use.valueCount < int(f.use.values.size())) f.use.values[size_t(f.use.valueCount++)] = v;
    }
    return f;
  }
  // In effect only while the Int parameter `flag` is not 0.
  constexpr Field onlyWhenSet(const char* flag) const {
    Field f = *this;
    f.use.kind = ParameterUse::WhenNotZero;
    f.use.mode = flag;
    return f;
  }

  Member member;
  const char* name;
  ValueKind kind = ValueKind::Float;
  std::array<uint32_t, 4> defaults{};
  const char* defaultText = "";
  BitmapSize defaultSize{};
  int32_t untrustedMaximum = INT32_MAX;
  std::span<const NamedValue> names;
  ValueRange range;
  ParameterUse use;

 private:
  constexpr explicit Field(const char* n) : name(n) {}
};

namespace detail {
template <class T>
concept HasPayload = requires {
  T::kPayload;
};
template <class T>
concept HasInputs = requires {
  T::kInputs;
};
template <class T>
concept HasInputCount = requires {
  T::kInputCount;
};
template <class T>
concept HasFamily = requires {
  T::kFamily;
};
template <class T>
concept HasFloatOutputs = requires {
  T::kFloatOutputs;
};
template <class T>
concept HasSimulation = requires {
  T::kSimulation;
};
template <class T>
concept HasReceivesTime = requires {
  T::kReceivesTime;
};
}  // namespace detail

// The kPayload table the class itself declares (a base class's table is not the class's).
template <class T>
constexpr std::span<const Field<T>> ownPayload() {
  if constexpr (detail::HasPayload<T>) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(T::kPayload[0])>, Field<T>>) {
      return T::kPayload;
    }
  }
  return {};
}

}  // namespace halvik
