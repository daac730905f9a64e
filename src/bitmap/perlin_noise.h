// PerlinNoise: fractal value noise (octaves of a hashed integer lattice, bilinearly
// interpolated), optionally seamlessly tileable, normalised to the full range of the picture
// and mapped onto a two-colour ramp. The pattern lives in texture space (0 to 1 across the
// bitmap), so every size shows the same picture. An input only sets the size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bitmap/bitmap_operator.h"
#include "graph/operator_registry.h"
#include "graph/value_operators.h"

namespace halvik {

// The lattice of the given seed bilinearly interpolated at (x, y) (linear weights).
float noise2D(float x, float y, int32_t seed);

class PerlinNoise : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 31;
  static constexpr const char* kClassName = "PerlinNoise";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"size", OperatorFamily::Bitmap, InputSlot::Optional}};

  // Constructed at 256 x 256; the first prepareSize gives it its real size.
  PerlinNoise() : BitmapOperator(256, 256) { bindClass(*this); }

  void compute() override;

  IntOperator persistence;  // octave amplitude ratio, in 1/255
  IntOperator unused;       // read from the stream, no effect
  IntOperator octaves;
  IntOperator seed;
  IntOperator tileable;  // 1: seamless tiling
  ColorOperator lowColour;
  ColorOperator highColour;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<PerlinNoise> kPayload[] = {
      {&PerlinNoise::persistence, "persistence", 128},
      Field<PerlinNoise>{&PerlinNoise::unused, "unused", 1}.unused(),
      Field<PerlinNoise>{&PerlinNoise::octaves, "octaves", 8}.within(
          1, kUnbounded, "without an octave the picture is flat"),
      {&PerlinNoise::seed, "seed", 100},
      {&PerlinNoise::tileable, "tileable", 0},
      {&PerlinNoise::lowColour, "lowColour", rgba(0, 0, 0, 255)},
      {&PerlinNoise::highColour, "highColour", rgba(255, 255, 255, 255)},
  };

 private:
  std::vector<float> samples_;  // one per pixel, reused while the pixel count stays
  // Per column: u and u - 1.
  std::vector<float> us_, usMinusOne_;
};

}  // namespace halvik
