// Swirl: a force field that spins bodies about the world Y axis and pulls them towards the
// origin, each part scaled by a power of the distance. The PhysicsOperator base and the
// ForceAccumulator live with the scene records (the bodies carry them).
#pragma once

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/simulation_types.h"

namespace halvik {

class Swirl : public PhysicsOperator {
 public:
  static constexpr int32_t kTypeId = 69;
  static constexpr const char* kClassName = "Swirl";

  Swirl() { bindClass(*this); }

  FloatOperator attraction;         // pull towards the origin
  FloatOperator spin;               // swirl about the Y axis
  FloatOperator attractionFalloff;  // pull * distance^-this
  FloatOperator spinFalloff;        // swirl * distance^-this

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Swirl> kPayload[] = {
      {&Swirl::attraction, "attraction", 1.0f},
      {&Swirl::spin, "spin", 1.0f},
      {&Swirl::attractionFalloff, "attractionFalloff", 0.5f},
      {&Swirl::spinFalloff, "spinFalloff", 0.0f},
  };

  void compute() override;
  // One force per point of the accumulator (none for a point at the origin); no impulses.
  void applyForces(ForceAccumulator& accumulator) override;
};

}  // namespace halvik
