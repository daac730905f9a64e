// Registration of the graph's own operator classes (the value node, generators, adapters).
#include "graph/float_adapters.h"
#include "graph/float_math.h"
#include "graph/float_operators.h"
#include "graph/operator_registry.h"
#include "graph/value_operators.h"

namespace halvik {

void registerGraphOperators(OperatorRegistry& registry) {
  registry.add<FloatOperator>();
  registry.add<Float2Adapter>();
  registry.add<Float3Adapter>();
  registry.add<LocalTime>();
  registry.add<SwitchFloat>();
  registry.add<PerlinNoise1D>();
  registry.add<Sinus>();
  registry.add<Float4Adapter>();
  registry.add<FloatAdd>();
  registry.add<FloatMultiply>();
  registry.add<FloatMix>();
  registry.add<FloatClamp>();
  registry.add<FloatRemap>();
  registry.add<BeatPulse>();
}

}  // namespace halvik
