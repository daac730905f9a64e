/*
 * Passes the scene operator classes to the registry supplied by the caller, with one add call for
 * each class. The class is a template argument, so its header has to be included above. A new
 * scene operator therefore needs both an include and an add line here.
 */
#include "scene/registration.h"

#include "scene/camera.h"
#include "scene/external_scene.h"
#include "scene/instancer.h"
#include "scene/mesh_generators.h"
#include "scene/mesh_modifiers.h"
#include "scene/render_state.h"
#include "scene/scene_spread.h"
#include "scene/scene_structure.h"
#include "scene/shadows.h"
#include "scene/shape_generators.h"
#include "scene/surface_materials.h"

namespace halvik {

// SimpleMesh is made only by ExternalScene and never appears as a stream node.
void registerSceneOperators(OperatorRegistry& registry) {
  registry.add<Cube>();
  registry.add<MeshTransform>();
  registry.add<Plane>();
  registry.add<Camera>();
  registry.add<DrawStyle>();
  registry.add<ExternalScene>();
  registry.add<Fog>();
  registry.add<Instancer>();
  registry.add<Material>();
  registry.add<MeshToScene>();
  registry.add<PointLight>();
  registry.add<SceneAdd>();
  registry.add<SceneExtract>();
  registry.add<SceneMultiply>();
  registry.add<SceneTransform>();
  registry.add<SceneTransformUV>();
  registry.add<SetTexture>();
  registry.add<TextureMap>();
  registry.add<ZBuffer>();
  registry.add<Sphere>();
  registry.add<Torus>();
  registry.add<Cylinder>();
  registry.add<TorusKnot>();
  registry.add<Lathe>();
  registry.add<SceneSpread>();
  // The mesh modifiers carry type ids 1010 to 1012, apart from the 51, 55 and 58 of Cube,
  // MeshTransform and Plane.
  registry.add<MeshDisplace>();
  registry.add<MeshNormals>();
  registry.add<MeshSubdivide>();
  registry.add<LitMaterial>();
  registry.add<ShaderMaterial>();
  registry.add<Shadows>();
}

}  // namespace halvik
