// Float generators: operators that produce a float inside the graph. LocalTime is a clock
// set by the playback every frame; Sinus and PerlinNoise1D turn a time input into a sine
// wave or a one-dimensional fractal value noise; SwitchFloat passes on one of its inputs.
//
// SwitchFloat, Sinus and PerlinNoise1D are float operators whose stream record is their
// parameters (not a value record of their own); they start with value 0.
#pragma once

#include <cstdint>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"

namespace halvik {

// Registers itself with the timeline on construction (it then receives the current time
// every frame, and clip-local time from the clips above it) and removes itself on
// destruction. Without inputs it keeps the value last set.
class LocalTime : public FloatOperator {
 public:
  static constexpr int32_t kTypeId = 9;
  static constexpr const char* kClassName = "LocalTime";
  static constexpr PayloadShape kPayloadShape = PayloadShape::None;

  LocalTime();
  ~LocalTime() override;

  int32_t typeId() const override { return kTypeId; }
  void load(StreamReader&) override {}
  void resolveLinks(ItemTable) override {}
};

// Passes on the value of input number `index`, clamped to the last input (a negative index
// takes the first). Without inputs the value stays.
class SwitchFloat : public FloatOperator {
 public:
  static constexpr int32_t kTypeId = 10;
  static constexpr const char* kClassName = "SwitchFloat";
  static constexpr PayloadShape kPayloadShape = PayloadShape::Parameters;

  SwitchFloat() : FloatOperator(nullptr, "value", 0.0f) {}

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
  void load(StreamReader& reader) override { Operator::load(reader); }
  void resolveLinks(ItemTable items) override { Operator::resolveLinks(items); }

  IntOperator index{this, "index", 0};
};

// amplitude * sin(frequency * input) + offset; without exactly one input, the offset.
class Sinus : public FloatOperator {
 public:
  static constexpr int32_t kTypeId = 46;
  static constexpr const char* kClassName = "Sinus";
  static constexpr PayloadShape kPayloadShape = PayloadShape::Parameters;

  Sinus() : FloatOperator(nullptr, "value", 0.0f) {}

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
  void load(StreamReader& reader) override { Operator::load(reader); }
  void resolveLinks(ItemTable items) override { Operator::resolveLinks(items); }

  FloatOperator amplitude{this, "amplitude", 1.0f};
  FloatOperator frequency{this, "frequency", 3.1415f};  // radians per unit of the input
  FloatOperator offset{this, "offset", 0.0f};
};

// Fractal value noise over the input (scaled by speed), mapped from -1 .. 1 onto
// low .. high. Uses the lattice of the noise bitmap along its first axis. Without exactly
// one input the value stays.
class PerlinNoise1D : public FloatOperator {
 public:
  static constexpr int32_t kTypeId = 45;
  static constexpr const char* kClassName = "PerlinNoise1D";
  static constexpr PayloadShape kPayloadShape = PayloadShape::Parameters;

  PerlinNoise1D() : FloatOperator(nullptr, "value", 0.0f) {}

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
  void load(StreamReader& reader) override { Operator::load(reader); }
  void resolveLinks(ItemTable items) override { Operator::resolveLinks(items); }

  IntOperator persistence{this, "persistence", 128};  // octave amplitude ratio, in 1/255
  IntOperator octaves{this, "octaves", 1};
  IntOperator seed{this, "seed", 0};
  FloatOperator speed{this, "speed", 1.0f};
  FloatOperator low{this, "low", -1.0f};   // output for noise -1
  FloatOperator high{this, "high", 1.0f};  // output for noise +1

 private:
  float noise1D(float x, int32_t seedValue) const;
  float fractal1D(float x);

  // Recomputed at every compute.
  float persistenceFactor_ = 0.0f;
  float firstAmplitude_ = 0.0f;
};

}  // namespace halvik
