#include "bitmap/registration.h"

namespace halvik {

void registerBitmapOperators(OperatorRegistry&) {}

}  // namespace halvik
