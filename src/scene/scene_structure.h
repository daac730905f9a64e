// The structural scene operators: MeshToScene (the leaf that draws a mesh), the transforms of
// the modelview (SceneTransform) and texture matrix (SceneTransformUV), SceneMultiply (a child
// repeated under powers of one transform), SceneAdd and SceneExtract; and traverse, the
// depth-first walk over scene children.
//
// Quiet rules: an operator with the wrong number of inputs, or an input of the wrong class,
// draws nothing and keeps its own state. A parent computes a dirty child before rendering it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/math.h"
#include "scene/mesh.h"
#include "scene/scene_operator.h"

namespace halvik {

// Draws its one mesh in the draw pass; no scene children.
class MeshToScene : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 100;
  static constexpr const char* kClassName = "MeshToScene";
  static constexpr InputSlot kInputs[] = {{"mesh", OperatorFamily::Mesh, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Exact;

  MeshToScene() { bindClass(*this); }

  // 1: the modelview's rotation and scale are dropped, so the mesh faces the viewer.
  IntOperator billboard;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<MeshToScene> kPayload[] = {
      {&MeshToScene::billboard, "billboard", 0},
  };

  void compute() override;
  void render(RenderContext& context) override;
  int32_t childCount() const override { return 0; }

  // The one input when it is a mesh operator, else null.
  MeshOperator* mesh() const;
};

// Multiplies transformMatrix(scale, translation, rotation) onto the modelview around its child.
class SceneTransform : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 106;
  static constexpr const char* kClassName = "SceneTransform";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"scene", OperatorFamily::Scene, InputSlot::One}};

  SceneTransform() { bindClass(*this); }

  Vector3FloatOperator translation;
  Vector3FloatOperator rotation;  // radians
  Vector3FloatOperator scale;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<SceneTransform> kPayload[] = {
      {&SceneTransform::translation, "translation", {0, 0, 0}},
      {&SceneTransform::rotation, "rotation", {0, 0, 0}},
      {&SceneTransform::scale, "scale", {1, 1, 1}},
  };

  // Rebuilt by compute from the parameters; kept when the input count is wrong. The instancer
  // accumulates it down the tree.
  Matrix4 matrix = Matrix4::identity();

  void compute() override;
  void render(RenderContext& context) override;
};

// The same transform applied to the texture matrix: it moves the texture coordinates of
// everything below, from arrays or generated.
class SceneTransformUV : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 107;
  static constexpr const char* kClassName = "SceneTransformUV";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"scene", OperatorFamily::Scene, InputSlot::One}};

  SceneTransformUV() { bindClass(*this); }

  Vector3FloatOperator translation;
  Vector3FloatOperator rotation;
  Vector3FloatOperator scale;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<SceneTransformUV> kPayload[] = {
      {&SceneTransformUV::translation, "translation", {0, 0, 0}},
      {&SceneTransformUV::rotation, "rotation", {0, 0, 0}},
      {&SceneTransformUV::scale, "scale", {1, 1, 1}},
  };

  Matrix4 matrix = Matrix4::identity();

  void compute() override;
  void render(RenderContext& context) override;
};

// Draws its child count times, copy k under M^k (M = transformMatrix(scale, translation,
// rotation)). Its scene children are the copies, SceneTransforms that are never computed.
// A negative count, or one above kMaxCopies, makes no copies at all.
class SceneMultiply : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 105;
  static constexpr const char* kClassName = "SceneMultiply";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"scene", OperatorFamily::Scene, InputSlot::One}};

  SceneMultiply() { bindClass(*this); }
  static constexpr int32_t kMaxCopies = 1 << 16;

  IntOperator count;
  Vector3FloatOperator translation;
  Vector3FloatOperator rotation;
  Vector3FloatOperator scale;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<SceneMultiply> kPayload[] = {
      Field<SceneMultiply>{&SceneMultiply::count, "count", 1}.within(
          0, kMaxCopies, "a negative count, or one above 65536, draws no copies"),
      {&SceneMultiply::translation, "translation", {0, 0, 0}},
      {&SceneMultiply::rotation, "rotation", {0, 0, 0}},
      {&SceneMultiply::scale, "scale", {1, 1, 1}},
  };

  void compute() override;
  void render(RenderContext& context) override;
  // The count, limited to the copies that exist (a count of 0 keeps old copies but shows none).
  int32_t childCount() const override;
  SceneOperator* child(int32_t i) const override;

 private:
  std::vector<std::unique_ptr<SceneTransform>> copies_;
};

// Renders all its inputs in order.
class SceneAdd : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 102;
  static constexpr const char* kClassName = "SceneAdd";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"scenes", OperatorFamily::Scene, InputSlot::Many}};

  SceneAdd() { bindClass(*this); }
  void compute() override;
  void render(RenderContext& context) override;
};

// Renders one input of its first input: for a SceneAdd the index-th added scene.
class SceneExtract : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 104;
  static constexpr const char* kClassName = "SceneExtract";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"source", OperatorFamily::Scene, InputSlot::One}};

  SceneExtract() { bindClass(*this); }

  IntOperator index;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<SceneExtract> kPayload[] = {
      {&SceneExtract::index, "index", 0},
  };

  void compute() override;
  void render(RenderContext& context) override;
  Operator* selected() const { return selected_; }

 private:
  Operator* selected_ = nullptr;
};

// Depth first over scene children: pre(node), each child in turn (the count re-read after
// every child), post(node). Stops at MeshToScene (it has no scene children) and skips inputs
// that are not scene operators. Either callback may be empty.
using SceneVisitor = std::function<void(SceneOperator* node)>;
void traverse(SceneOperator* node, const SceneVisitor& pre, const SceneVisitor& post);

}  // namespace halvik
