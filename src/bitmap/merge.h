// Merge: lays every further input over the first, centred and shifted by an offset, and
// combines the overlapping pixels with a per-channel blend function (15) under an alpha rule
// (7) that picks the channels and forms the result alpha.
#pragma once

#include <cstdint>

#include "bitmap/bitmap_operator.h"
#include "graph/operator_registry.h"
#include "graph/value_operators.h"

namespace halvik {

// The normal blend function's weights. The alpha rules that form an alpha set them per
// pixel; rules that do not leave them as the last pixel combined left them, even across
// computes, and the normal function then reads those.
struct MergeAlphaState {
  int32_t totalAlpha = 0;
  int32_t layerAlpha = 0;
};

class Merge : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 30;
  static constexpr const char* kClassName = "Merge";
  static constexpr int32_t kBlendFunctionCount = 15;
  static constexpr int32_t kAlphaRuleCount = 7;

  int32_t typeId() const override { return kTypeId; }
  void compute() override;

  IntOperator blendFunction{this, "blendFunction", 0};  // 0-14; others keep the selection
  IntOperator alphaRule{this, "alphaRule", 0};          // 0-6; others keep the selection
  IntOperator clamp{this, "clamp", 1};  // non-zero: clamp channels to 0-255, 0: low 8 bits
  ColorOperator compareColour1{this, "compareColour1", rgba(255, 255, 255, 255)};
  ColorOperator compareColour2{this, "compareColour2", rgba(255, 255, 255, 255)};
  Vector2IntOperator offset{this, "offset", {0, 0}};  // pixels from the centred position

 private:
  int32_t selectedFunction_ = 0;
  int32_t selectedRule_ = 0;
  MergeAlphaState alphaState_;
};

}  // namespace halvik
