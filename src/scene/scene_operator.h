// SceneOperator: a node of a self-drawing scene tree. render() issues GL calls at once and
// renders the scene children; a scene is rendered twice per frame, a light pass (pass 0:
// the camera places the view, lights are set up) then a draw pass (pass 1: buffers cleared,
// projection set, meshes drawn).
#pragma once

#include <cstdint>

#include "graph/operator.h"
#include "graph/operator_class.h"

namespace halvik {

struct RenderContext;
struct ShadowMapView;

// A material that draws through a program of its own: before each mesh of its subtree is
// drawn, it hands the program what that draw needs (the matrices the transforms above set).
class SurfaceDraw {
 public:
  virtual void beforeDraw(const RenderContext& context) = 0;

 protected:
  ~SurfaceDraw() = default;
};

struct RenderContext {
  static constexpr int32_t lightPass = 0;
  static constexpr int32_t drawPass = 1;
  int32_t pass = lightPass;
  // Texture-coordinate set meshes are drawn with: 1 or more selects set 1, else set 0.
  int32_t uvSet = 0;
  // Set by a material with a program of its own for its subtree (null: fixed-function).
  SurfaceDraw* surface = nullptr;
  // Set by a Shadows operator for its subtree: the shadow map its materials read.
  const ShadowMapView* shadow = nullptr;
};

class SceneOperator : public Operator {
 public:
  static constexpr OperatorFamily kFamily = OperatorFamily::Scene;

  virtual void render(RenderContext& context) = 0;
  // Default: the inputs.
  virtual int32_t childCount() const { return inputs.count(); }
  virtual SceneOperator* child(int32_t i) const;
};

}  // namespace halvik
