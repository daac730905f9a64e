// ExternalScene: a scene stored in the project stream. Once its stored-scene record is loaded
// it builds one SimpleMesh per stored object, each wrapped in its own MeshToScene that becomes
// an input; rendering draws them in object order.
//
// Streams from files given by users are read in strict mode: an inconsistent record (an index
// outside its list, a face of fewer than 3 corners, texture-coordinate sets that disagree) then
// fails the load with a message (the payload reader checks it) instead of being built. The
// embedded stream is trusted and keeps the plain behaviour: an object that cannot be built
// leaves the scene without inputs.
#pragma once

#include <memory>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/stored_scene.h"
#include "scene/mesh_generators.h"
#include "scene/scene_operator.h"
#include "scene/scene_structure.h"

namespace halvik {

class ExternalScene : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 96;
  static constexpr const char* kClassName = "ExternalScene";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  // Scenes given as inputs are drawn after the stored objects.
  static constexpr InputSlot kInputs[] = {{"scenes", OperatorFamily::Scene, InputSlot::Many}};

  ExternalScene() { bindClass(*this); }

  // Builds the stored objects from the loaded record, which is then released.
  void payloadLoaded() override;
  void compute() override;
  void render(RenderContext& context) override;

  int32_t meshCount() const { return int32_t(meshList_.size()); }
  SimpleMesh* storedMesh(int32_t i) const { return meshList_[size_t(i)].get(); }

 private:
  void releaseStoredObjects();

  // Declared before the wrappers, so the wrappers go first when the scene is destroyed.
  std::vector<std::unique_ptr<SimpleMesh>> meshList_;
  std::vector<std::unique_ptr<MeshToScene>> sceneList_;
  // The decoded record, kept only from its load until the objects are built.
  StoredScene stored_;

 public:
  static constexpr Field<ExternalScene> kPayload[] = {{&ExternalScene::stored_, "scene"}};
};

}  // namespace halvik
