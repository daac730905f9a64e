// Camera: the usual root of a drawn scene. In the draw pass it clears and sets the
// perspective projection; in both passes it loads the texture and modelview matrices and a
// look-at view (so lights set up in the light pass sit where the meshes of the draw pass do),
// then renders its one child. It loads matrices rather than pushing them.
#pragma once

#include "graph/value_operators.h"
#include "scene/math.h"
#include "scene/scene_operator.h"

namespace halvik {

class Camera : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 93;
  static constexpr const char* kClassName = "Camera";

  // eye = eyePosition + eyeOffset; target = targetPosition + targetOffset. The unused
  // parameters hold their places in the stream and have no effect.
  Vector3FloatOperator eyePosition{this, "eyePosition", {0, 0, -5}};
  Vector3FloatOperator eyeOffset{this, "eyeOffset", {0, 0, 0}};
  Vector3FloatOperator unusedVector{this, "unusedVector", {0, 0, 0}};
  FloatOperator roll{this, "roll", 0.0f};                 // radians about the line of sight
  FloatOperator fieldOfView{this, "fieldOfView", 45.0f};  // vertical, degrees
  Vector2FloatOperator unusedSize{this, "unusedSize", {1, 1}};
  Vector2FloatOperator unusedOffset{this, "unusedOffset", {0, 0}};
  FloatOperator nearPlane{this, "nearPlane", 0.001f};
  FloatOperator farPlane{this, "farPlane", 1000.0f};
  IntOperator unusedMode{this, "unusedMode", 1};
  Vector3FloatOperator targetOffset{this, "targetOffset", {0, 0, 0}};
  Vector3FloatOperator targetPosition{this, "targetPosition", {0, 0, 0}};
  FloatOperator aspectRatio{this, "aspectRatio", 4.0f / 3.0f};  // width / height
  ColorOperator clearColour{this, "clearColour", rgba(0, 0, 0, 255)};
  IntOperator clearMask{this, "clearMask", 3};  // bit 0 colour, bit 1 depth

  // Rolled about the line of sight to give the view's up direction; not a parameter.
  Vector3 upVector{0, 1, 0};

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
  void render(RenderContext& context) override;
};

}  // namespace halvik
