// The full catalogue of operator classes of every subsystem.
#pragma once

#include <cstdint>
#include <memory>

#include "graph/operator_registry.h"

namespace halvik {

// Built on first use.
const OperatorRegistry& operatorCatalog();

// createOperator: a new operator of the class with this type id, with its constructor
// defaults; null for a type id no class has.
std::unique_ptr<Operator> createOperator(int32_t typeId);

}  // namespace halvik
