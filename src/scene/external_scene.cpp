// ExternalScene: decoding, checking and building the stored objects, and drawing them.
#include "scene/external_scene.h"

#include <string>

#include "graph/stored_scene.h"

namespace halvik {

void ExternalScene::releaseStoredObjects() {
  inputs.clear();
  sceneList_.clear();
  meshList_.clear();
}

void ExternalScene::payloadLoaded() {
  releaseStoredObjects();
  const StoredScene stored = std::move(stored_);  // decoded lists live only while building
  stored_ = StoredScene{};

  for (size_t object = 0; object < stored.objectCount(); ++object) {
    std::unique_ptr<SimpleMesh> mesh = buildStoredMesh(stored, object);
    if (mesh == nullptr) {
      // Nothing of this scene is drawn; what was built so far stays owned.
      inputs.clear();
      return;
    }
    auto wrapper = std::make_unique<MeshToScene>();
    wrapper->connectInput(mesh.get());
    connectInput(wrapper.get());
    meshList_.push_back(std::move(mesh));
    sceneList_.push_back(std::move(wrapper));
  }
}

void ExternalScene::compute() {
  markClean();
  for (Operator* input : inputs) pull(input);
}

void ExternalScene::render(RenderContext& context) {
  if (inputs.count() == 0) return;
  if (isDirty()) compute();
  for (int32_t i = 0; i < inputs.count(); ++i) {
    if (SceneOperator* scene = child(i)) scene->render(context);
  }
}

}  // namespace halvik
