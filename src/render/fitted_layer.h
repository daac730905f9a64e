// FittedLayer2D: a layer that keeps its image's shape whatever shape the frame has. Layer2D
// stretches its image over the frame (and its scale is a share of the frame per axis), so a
// text drawn right at 4:3 comes out wide at 16:9; this one places a box of the image's own
// aspect: as large as fits in the frame (fit), as small as covers it (fill), or a size in
// pixels of the frame, then aligned within the frame, turned and blended as Layer2D is.
//
// The frame's shape is the one the viewer sees (the display settings' aspect the project
// was loaded with; without a project world, the frame's pixels); the image's is its size in
// pixels.
#pragma once

#include <cstdint>

#include "graph/gl_enum_names.h"
#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "render/render_operator.h"

namespace halvik {

class FittedLayer2D : public RenderOperator {
 public:
  static constexpr int32_t kTypeId = 1040;
  static constexpr const char* kClassName = "FittedLayer2D";
  static constexpr InputSlot kInputs[] = {{"image", OperatorFamily::Render, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr NamedValue kFitNames[] = {{0, "fit"}, {1, "fill"}, {2, "pixels"}};

  FittedLayer2D() { bindClass(*this); }

  IntOperator fit;
  FloatOperator extent;       // fit, fill: the share of the frame the box spans
  Vector2FloatOperator size;  // pixels: width and height, 0 for the image's own
  Vector2FloatOperator align;
  FloatOperator rotation;  // degrees, counter-clockwise
  FloatOperator alpha;
  IntOperator sourceBlend;
  IntOperator destinationBlend;

  static constexpr Field<FittedLayer2D> kPayload[] = {
      {&FittedLayer2D::fit, "fit", 0, kFitNames},
      Field<FittedLayer2D>{&FittedLayer2D::extent, "extent", 1.0f}.onlyWhen("fit", {0, 1}),
      Field<FittedLayer2D>{&FittedLayer2D::size, "size", Float2{0, 0}}.onlyWhen("fit", {2}),
      {&FittedLayer2D::align, "align", {0, 0}},
      {&FittedLayer2D::rotation, "rotation", 0.0f},
      Field<FittedLayer2D>{&FittedLayer2D::alpha, "alpha", 1.0f}.within(
          0, 1, "GL clamps the opacity to 0 to 1"),
      {&FittedLayer2D::sourceBlend, "sourceBlend", 770, kBlendFactorNames},  // GL_SRC_ALPHA
      {&FittedLayer2D::destinationBlend, "destinationBlend", 771,
       kBlendFactorNames},  // GL_ONE_MINUS_SRC_ALPHA
  };

  // The box in the frame's -1 .. 1 coordinates: its centre and half its width and height,
  // for an image of imageSize pixels in a frame of framePixels seen at frameAspect.
  struct Box {
    float centreX = 0, centreY = 0, halfWidth = 1, halfHeight = 1;
  };
  Box box(Int2 imageSize, Int2 framePixels, double frameAspect);

  void compute() override;
  void render(const FrameContext& frame) override;
};

}  // namespace halvik
