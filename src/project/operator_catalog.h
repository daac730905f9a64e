// The full catalogue of operator classes of every subsystem.
#pragma once

#include "graph/operator_registry.h"

namespace halvik {

// Built on first use.
const OperatorRegistry& operatorCatalog();

}  // namespace halvik
