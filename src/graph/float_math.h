// Float math: operators that combine float values inside the graph, so that an offset, a
// scale or a blend of two animations need not be baked into a curve. FloatAdd and
// FloatMultiply fold any number of inputs, FloatMix blends two, FloatClamp and FloatRemap
// shape one, and BeatPulse turns a time input into a decaying envelope on every beat or bar
// of the project's tempo.
//
// Like the float generators they are float operators whose stream record is their
// parameters; they start with value 0. Inputs are read through their value; an input that
// is not float-valued counts as 0. Arithmetic runs in double precision and is rounded to
// float once, at the end.
#pragma once

#include <cstdint>

#include "graph/float_operators.h"

namespace halvik {

// The sum of all inputs plus offset (the offset alone without inputs).
class FloatAdd : public FloatGenerator {
 public:
  static constexpr int32_t kTypeId = 1021;
  static constexpr const char* kClassName = "FloatAdd";
  static constexpr InputSlot kInputs[] = {{"terms", OperatorFamily::Float, InputSlot::Many}};

  FloatAdd() { bindClass(*this); }

  void compute() override;

  FloatOperator offset;

  static constexpr Field<FloatAdd> kPayload[] = {
      {&FloatAdd::offset, "offset", 0.0f},
  };
};

// The product of all inputs times factor (the factor alone without inputs).
class FloatMultiply : public FloatGenerator {
 public:
  static constexpr int32_t kTypeId = 1022;
  static constexpr const char* kClassName = "FloatMultiply";
  static constexpr InputSlot kInputs[] = {{"factors", OperatorFamily::Float, InputSlot::Many}};

  FloatMultiply() { bindClass(*this); }

  void compute() override;

  FloatOperator factor;

  static constexpr Field<FloatMultiply> kPayload[] = {
      {&FloatMultiply::factor, "factor", 1.0f},
  };
};

// a + (b - a) * amount: amount 0 gives the first input, 1 the second, values between blend
// and values beyond extrapolate. A missing input counts as 0.
class FloatMix : public FloatGenerator {
 public:
  static constexpr int32_t kTypeId = 1023;
  static constexpr const char* kClassName = "FloatMix";
  static constexpr InputSlot kInputs[] = {{"a", OperatorFamily::Float, InputSlot::One},
                                          {"b", OperatorFamily::Float, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Prefix;

  FloatMix() { bindClass(*this); }

  void compute() override;

  FloatOperator amount;

  static constexpr Field<FloatMix> kPayload[] = {
      {&FloatMix::amount, "amount", 0.5f},
  };
};

// The input held within low .. high (high wins when low > high); 0 without an input.
class FloatClamp : public FloatGenerator {
 public:
  static constexpr int32_t kTypeId = 1024;
  static constexpr const char* kClassName = "FloatClamp";
  static constexpr InputSlot kInputs[] = {{"input", OperatorFamily::Float, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Prefix;

  FloatClamp() { bindClass(*this); }

  void compute() override;

  FloatOperator low;
  FloatOperator high;

  static constexpr Field<FloatClamp> kPayload[] = {
      {&FloatClamp::low, "low", 0.0f},
      {&FloatClamp::high, "high", 1.0f},
  };
};

// The input mapped linearly from the range from.x .. from.y onto to.x .. to.y (a reversed
// range turns the mapping round); with clamp on, the result stays within the target range.
// An empty source range (from.x = from.y) gives to.x. 0 without an input.
class FloatRemap : public FloatGenerator {
 public:
  static constexpr int32_t kTypeId = 1025;
  static constexpr const char* kClassName = "FloatRemap";
  static constexpr InputSlot kInputs[] = {{"input", OperatorFamily::Float, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr NamedValue kClampNames[] = {{0, "off"}, {1, "on"}};

  FloatRemap() { bindClass(*this); }

  void compute() override;

  Vector2FloatOperator from;
  Vector2FloatOperator to;
  IntOperator clamp;

  static constexpr Field<FloatRemap> kPayload[] = {
      {&FloatRemap::from, "from", {0, 1}},
      {&FloatRemap::to, "to", {0, 1}},
      {&FloatRemap::clamp, "clamp", 0, kClampNames},
  };
};

// A decaying envelope on every beat or bar: the input is a time in seconds (a LocalTime);
// pulses fall at offset beats and then every `every` beats or bars of the tempo, and each
// jumps to high and falls back towards low, to about a third of the way (1/e) after decay
// seconds. Before the first pulse, and without an input, the value is low.
//
// The tempo is the project's (its `tempo:`; 120 beats per minute in 4/4 when it declares
// none) unless beatsPerMinute gives one of its own.
class BeatPulse : public FloatGenerator {
 public:
  static constexpr int32_t kTypeId = 1026;
  static constexpr const char* kClassName = "BeatPulse";
  static constexpr InputSlot kInputs[] = {{"time", OperatorFamily::Float, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr NamedValue kUnitNames[] = {{0, "beat"}, {1, "bar"}};

  BeatPulse() { bindClass(*this); }

  void compute() override;

  FloatOperator every;           // pulses every this many units
  IntOperator unit;              // beat or bar
  FloatOperator decay;           // seconds to fall to 1/e of the jump
  FloatOperator offset;          // beats from time 0 to the first pulse
  FloatOperator low;             // the value at rest
  FloatOperator high;            // the value at a pulse
  FloatOperator beatsPerMinute;  // 0: the project's tempo

  static constexpr Field<BeatPulse> kPayload[] = {
      {&BeatPulse::every, "every", 1.0f},
      {&BeatPulse::unit, "unit", 0, kUnitNames},
      {&BeatPulse::decay, "decay", 0.25f},
      {&BeatPulse::offset, "offset", 0.0f},
      {&BeatPulse::low, "low", 0.0f},
      {&BeatPulse::high, "high", 1.0f},
      {&BeatPulse::beatsPerMinute, "beatsPerMinute", 0.0f},
  };
};

}  // namespace halvik
