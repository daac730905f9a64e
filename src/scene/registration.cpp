#include "scene/registration.h"

namespace halvik {

void registerSceneOperators(OperatorRegistry&) {}

}  // namespace halvik
