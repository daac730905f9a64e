#include "bitmap/registration.h"

#include "bitmap/text.h"

namespace halvik {

void registerBitmapOperators(OperatorRegistry& registry) { registry.add<Text>(); }

}  // namespace halvik
