#include "scene/scene_operator.h"

namespace halvik {

SceneOperator* SceneOperator::child(int32_t i) const {
  // Scene inputs are scene operators; anything else (a wrongly wired stream) is no child.
  return dynamic_cast<SceneOperator*>(inputs[i]);
}

}  // namespace halvik
