// PerlinNoise: fractal value noise (octaves of a hashed integer lattice, bilinearly
// interpolated), optionally seamlessly tileable, normalised to the full range of the picture
// and mapped onto a two-colour ramp. The pattern lives in texture space (0 to 1 across the
// bitmap), so every size shows the same picture. An input only sets the size.
#pragma once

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

  // Constructed at 256 x 256; the first prepareSize gives it its real size.
  PerlinNoise() : BitmapOperator(256, 256) {}

  int32_t typeId() const override { return kTypeId; }
  void compute() override;

  IntOperator persistence{this, "persistence", 128};  // octave amplitude ratio, in 1/255
  IntOperator unused{this, "unused", 1};              // read from the stream, no effect
  IntOperator octaves{this, "octaves", 8};
  IntOperator seed{this, "seed", 100};
  IntOperator tileable{this, "tileable", 0};  // 1: seamless tiling
  ColorOperator lowColour{this, "lowColour", rgba(0, 0, 0, 255)};
  ColorOperator highColour{this, "highColour", rgba(255, 255, 255, 255)};

 private:
  std::vector<float> samples_;  // one per pixel, reused while the pixel count stays
};

}  // namespace halvik
