// SceneSpread: copies of one scene laid out on a line, a ring, a grid or a sphere, each
// placed (and, if asked, turned to face out) by a transform of its own. It takes the place of
// a SceneMultiply under an Instancer whose emitter starts no particles: the copies are
// ordinary scene children, drawn and lit like the scene itself.
//
// Copy k is drawn under T(place k) * R(facing k) * R(k * turnStep): turned by its share of
// turnStep about its own origin first, then faced, then moved to its place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/math.h"
#include "scene/scene_operator.h"
#include "scene/scene_structure.h"

namespace halvik {

class SceneSpread : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 1030;
  static constexpr const char* kClassName = "SceneSpread";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"scene", OperatorFamily::Scene, InputSlot::One}};
  static constexpr NamedValue kLayoutNames[] = {
      {0, "line"}, {1, "ring"}, {2, "grid"}, {3, "sphere"}};
  static constexpr NamedValue kFacingNames[] = {{0, "kept"}, {1, "outward"}};
  static constexpr int32_t kMaxCopies = SceneMultiply::kMaxCopies;

  SceneSpread() { bindClass(*this); }

  IntOperator layout;
  Vector3IntOperator count;  // line, ring, sphere: count.x copies; grid: x by y by z
  Vector3FloatOperator size;
  IntOperator facing;
  Vector3FloatOperator turnStep;  // radians per copy
  FloatOperator phase;            // ring, sphere: spacings turned round the Y axis

  static constexpr Field<SceneSpread> kPayload[] = {
      {&SceneSpread::layout, "layout", 1, kLayoutNames},
      Field<SceneSpread>{&SceneSpread::count, "count", Int3{8, 1, 1}}.within(
          1, kMaxCopies,
          "no copies unless every count used is 1 or more and all make 65536 at most"),
      {&SceneSpread::size, "size", {2, 2, 2}},
      Field<SceneSpread>{&SceneSpread::facing, "facing", 0, kFacingNames}.onlyWhen("layout",
                                                                                   {1, 3}),
      {&SceneSpread::turnStep, "turnStep", {0, 0, 0}},
      Field<SceneSpread>{&SceneSpread::phase, "phase", 0.0f}.onlyWhen("layout", {1, 3}),
  };

  void compute() override;
  void render(RenderContext& context) override;
  int32_t childCount() const override { return int32_t(copies_.size()); }
  SceneOperator* child(int32_t i) const override;

  // The transform of every copy for the parameters as they stand (empty when the counts make
  // none); compute gives them to the copies.
  std::vector<Matrix4> placements();

 private:
  std::vector<std::unique_ptr<SceneTransform>> copies_;
};

}  // namespace halvik
