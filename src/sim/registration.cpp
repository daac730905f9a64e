#include "sim/registration.h"

namespace halvik {

void registerSimulationOperators(OperatorRegistry&) {}

}  // namespace halvik
