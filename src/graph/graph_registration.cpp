#include "graph/operator_registry.h"
#include "graph/value_operators.h"

namespace halvik {

void registerGraphOperators(OperatorRegistry& registry) {
  registry.add<FloatOperator>();
}

}  // namespace halvik
