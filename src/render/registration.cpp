#include "render/registration.h"

namespace halvik {

void registerRenderOperators(OperatorRegistry&) {}

}  // namespace halvik
