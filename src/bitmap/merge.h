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
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"base", OperatorFamily::Bitmap, InputSlot::One},
                                          {"layers", OperatorFamily::Bitmap, InputSlot::Many}};

  Merge() { bindClass(*this); }
  static constexpr int32_t kBlendFunctionCount = 15;
  static constexpr int32_t kAlphaRuleCount = 7;

  void compute() override;

  IntOperator blendFunction;  // 0-14; others keep the selection
  IntOperator alphaRule;      // 0-6; others keep the selection
  IntOperator clamp;          // non-zero: clamp channels to 0-255, 0: low 8 bits
  ColorOperator compareColour1;
  ColorOperator compareColour2;
  Vector2IntOperator offset;  // pixels from the centred position

  static constexpr NamedValue kBlendFunctionNames[] = {
      {0, "normal"},  {1, "multiply"}, {2, "screen"},   {3, "overlay"},     {4, "dodge"},
      {5, "add"},     {6, "subtract"}, {7, "and"},      {8, "or"},          {9, "xor"},
      {10, "modulo"}, {11, "minimum"}, {12, "maximum"}, {13, "difference"}, {14, "compare"},
  };
  // Which channels the function forms and where the result alpha comes from.
  static constexpr NamedValue kAlphaRuleNames[] = {
      {0, "over"},           // the layer over the base by its alpha
      {1, "alphaOnly"},      // base colour; the function of the alphas
      {2, "allChannels"},    // the function of every channel, alpha included
      {3, "productAlpha"},   // the function of the colours; alpha the product of both
      {4, "overKeepAlpha"},  // as over, keeping the base's alpha
      {5, "layerAlpha"},     // the function of the colours; the layer's alpha
      {6, "redMask"},        // base colour; alpha the base's masked by the layer's red
  };

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Merge> kPayload[] = {
      {&Merge::blendFunction, "blendFunction", 0, kBlendFunctionNames},
      {&Merge::alphaRule, "alphaRule", 0, kAlphaRuleNames},
      {&Merge::clamp, "clamp", 1},
      Field<Merge>{&Merge::compareColour1, "compareColour1", rgba(255, 255, 255, 255)}.onlyWhen(
          "blendFunction", {14}),
      Field<Merge>{&Merge::compareColour2, "compareColour2", rgba(255, 255, 255, 255)}.onlyWhen(
          "blendFunction", {14}),
      {&Merge::offset, "offset", {0, 0}},
  };

 private:
  int32_t selectedFunction_ = 0;
  int32_t selectedRule_ = 0;
  MergeAlphaState alphaState_;
};

}  // namespace halvik
