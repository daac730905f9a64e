// Float generators: operators that produce a float inside the graph. LocalTime is a clock
// set by the playback every frame; Sinus and PerlinNoise1D turn a time input into a sine
// wave or a one-dimensional fractal value noise; SwitchFloat passes on one of its inputs.
//
// They are float operators whose stream record is their parameters (none for LocalTime), not
// a value record of their own; they start with value 0.
#pragma once

#include <cstdint>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"

namespace halvik {

// A float operator whose payload and links are those of its parameters.
class FloatGenerator : public FloatOperator {
 public:
  FloatGenerator() : FloatOperator(nullptr, "value", 0.0f) {}
  void resolveLinks(ItemTable items) override { Operator::resolveLinks(items); }
};

// A clock: its project's timeline sets the current time on it every frame, and the clips
// above it their clip-local time. Without inputs it keeps the value last set.
class LocalTime : public FloatGenerator {
 public:
  static constexpr int32_t kTypeId = 9;
  static constexpr const char* kClassName = "LocalTime";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"source", OperatorFamily::Float, InputSlot::Optional}};
  static constexpr bool kReceivesTime = true;

  LocalTime() { bindClass(*this); }
};

// Passes on the value of input number `index`, clamped to the last input (a negative index
// takes the first). Without inputs the value stays.
class SwitchFloat : public FloatGenerator {
 public:
  static constexpr int32_t kTypeId = 10;
  static constexpr const char* kClassName = "SwitchFloat";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"choices", OperatorFamily::Float, InputSlot::Many}};

  SwitchFloat() { bindClass(*this); }

  void compute() override;

  IntOperator index;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<SwitchFloat> kPayload[] = {
      {&SwitchFloat::index, "index", 0},
  };
};

// amplitude * sin(frequency * input) + offset; without exactly one input, the offset.
class Sinus : public FloatGenerator {
 public:
  static constexpr int32_t kTypeId = 46;
  static constexpr const char* kClassName = "Sinus";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"input", OperatorFamily::Float, InputSlot::One}};

  Sinus() { bindClass(*this); }

  void compute() override;

  FloatOperator amplitude;
  FloatOperator frequency;  // radians per unit of the input
  FloatOperator offset;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Sinus> kPayload[] = {
      {&Sinus::amplitude, "amplitude", 1.0f},
      {&Sinus::frequency, "frequency", 3.1415f},
      {&Sinus::offset, "offset", 0.0f},
  };
};

// Fractal value noise over the input (scaled by speed), mapped from -1 .. 1 onto
// low .. high. Uses the lattice of the noise bitmap along its first axis. Without exactly
// one input the value stays.
class PerlinNoise1D : public FloatGenerator {
 public:
  static constexpr int32_t kTypeId = 45;
  static constexpr const char* kClassName = "PerlinNoise1D";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"input", OperatorFamily::Float, InputSlot::One}};

  PerlinNoise1D() { bindClass(*this); }

  void compute() override;

  IntOperator persistence;  // octave amplitude ratio, in 1/255
  IntOperator octaves;
  IntOperator seed;
  FloatOperator speed;
  FloatOperator low;   // output for noise -1
  FloatOperator high;  // output for noise +1

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<PerlinNoise1D> kPayload[] = {
      {&PerlinNoise1D::persistence, "persistence", 128},
      Field<PerlinNoise1D>{&PerlinNoise1D::octaves, "octaves", 1}.within(
          1, kUnbounded, "without an octave the noise is 0 everywhere"),
      {&PerlinNoise1D::seed, "seed", 0},
      {&PerlinNoise1D::speed, "speed", 1.0f},
      {&PerlinNoise1D::low, "low", -1.0f},
      {&PerlinNoise1D::high, "high", 1.0f},
  };

 private:
  float noise1D(float x, int32_t seedValue) const;
  float fractal1D(float x);

  // Recomputed at every compute.
  float persistenceFactor_ = 0.0f;
  float firstAmplitude_ = 0.0f;
};

}  // namespace halvik
