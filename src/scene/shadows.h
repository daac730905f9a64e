// Shadows: soft shadows from one light for the scene below it. In the draw pass the scene is
// drawn twice: first into a depth map seen from the light (looking at `target`, through a
// frustum of `fieldOfView` and `range`), then as usual, with the map offered to the
// materials that light per pixel (LitMaterial, ShaderMaterial's lighting() and shadowAt()):
// where the map says something nearer the light stands between, that light's diffuse and
// specular share fades by `strength`, over a soft edge of `softness` texels (twelve taps of
// the map, each filtered). The fixed-function Material casts shadows but shows none.
#pragma once

#include <cstdint>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "platform/gl_objects.h"
#include "scene/scene_operator.h"
#include "shading/surface_shading.h"

namespace halvik {

class Shadows : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 1103;
  static constexpr const char* kClassName = "Shadows";
  static constexpr InputSlot kInputs[] = {{"scene", OperatorFamily::Scene, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Prefix;

  Shadows() { bindClass(*this); }

  IntOperator light;
  Vector3FloatOperator target;
  FloatOperator fieldOfView;
  Vector2FloatOperator range;
  IntOperator mapSize;
  FloatOperator softness;
  FloatOperator strength;
  FloatOperator bias;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Shadows> kPayload[] = {
      Field<Shadows>{&Shadows::light, "light", 0}.within(0, 7,
                                                         "names no light that is on: no shadows"),
      {&Shadows::target, "target", Float3{0, 0, 0}},
      Field<Shadows>{&Shadows::fieldOfView, "fieldOfView", 90.0f}.between(0, 180,
                                                                          "no frustum: no shadows"),
      {&Shadows::range, "range", Float2{0.5f, 40.0f}},
      Field<Shadows>{&Shadows::mapSize, "mapSize", 1024}.within(16, 4096,
                                                                "is held to 16 .. 4096 texels"),
      Field<Shadows>{&Shadows::softness, "softness", 1.5f}.within(0, kUnbounded),
      Field<Shadows>{&Shadows::strength, "strength", 0.85f}.within(
          0, 1, "below 0 brightens the shadow, above 1 darkens it past black"),
      {&Shadows::bias, "bias", 0.003f},
  };

  void compute() override;
  void render(RenderContext& context) override;

 private:
  // Makes the map's texture and framebuffer for size texels square; false when GL cannot.
  bool prepareMap(int32_t size);

  gl::Texture depth_;
  gl::Framebuffer framebuffer_;
  int32_t size_ = 0;
  ShadowMapView view_;
};

}  // namespace halvik
