// Camera: the usual root of a drawn scene. In the draw pass it clears and sets the
// perspective projection; in both passes it loads the texture and modelview matrices and a
// look-at view (so lights set up in the light pass sit where the meshes of the draw pass do),
// then renders its one child. It loads matrices rather than pushing them.
#pragma once

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/math.h"
#include "scene/scene_operator.h"

namespace halvik {

class Camera : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 93;
  static constexpr const char* kClassName = "Camera";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"scene", OperatorFamily::Scene, InputSlot::One}};

  Camera() { bindClass(*this); }

  // eye = eyePosition + eyeOffset; target = targetPosition + targetOffset. The unused
  // parameters hold their places in the stream and have no effect.
  Vector3FloatOperator eyePosition;
  Vector3FloatOperator eyeOffset;
  Vector3FloatOperator unusedVector;
  FloatOperator roll;         // radians about the line of sight
  FloatOperator fieldOfView;  // vertical, degrees
  Vector2FloatOperator unusedSize;
  Vector2FloatOperator unusedOffset;
  FloatOperator nearPlane;
  FloatOperator farPlane;
  IntOperator unusedMode;
  Vector3FloatOperator targetOffset;
  Vector3FloatOperator targetPosition;
  FloatOperator aspectRatio;  // width / height
  ColorOperator clearColour;
  IntOperator clearMask;  // bit 0 colour, bit 1 depth

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Camera> kPayload[] = {
      {&Camera::eyePosition, "eyePosition", {0, 0, -5}},
      {&Camera::eyeOffset, "eyeOffset", {0, 0, 0}},
      Field<Camera>{&Camera::unusedVector, "unusedVector", Float3{0, 0, 0}}.unused(),
      {&Camera::roll, "roll", 0.0f},
      Field<Camera>{&Camera::fieldOfView, "fieldOfView", 45.0f}.between(
          0, 180, "the perspective shows no picture"),
      Field<Camera>{&Camera::unusedSize, "unusedSize", Float2{1, 1}}.unused(),
      Field<Camera>{&Camera::unusedOffset, "unusedOffset", Float2{0, 0}}.unused(),
      Field<Camera>{&Camera::nearPlane, "nearPlane", 0.001f}.above(
          0, "the perspective needs a near plane in front of the eye"),
      Field<Camera>{&Camera::farPlane, "farPlane", 1000.0f}.above(
          0, "the perspective needs a far plane in front of the eye"),
      Field<Camera>{&Camera::unusedMode, "unusedMode", 1}.unused(),
      {&Camera::targetOffset, "targetOffset", {0, 0, 0}},
      {&Camera::targetPosition, "targetPosition", {0, 0, 0}},
      Field<Camera>{&Camera::aspectRatio, "aspectRatio", 4.0f / 3.0f}.above(
          0, "the picture is squeezed to nothing or mirrored"),
      {&Camera::clearColour, "clearColour", rgba(0, 0, 0, 255)},
      Field<Camera>{&Camera::clearMask, "clearMask", 3}.within(
          0, 3, "only the bits 1 (colour) and 2 (depth) are read"),
  };

  // Rolled about the line of sight to give the view's up direction; not a parameter.
  Vector3 upVector{0, 1, 0};

  void compute() override;
  void render(RenderContext& context) override;
};

}  // namespace halvik
