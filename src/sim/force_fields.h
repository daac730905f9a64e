// Swirl: a force field that spins bodies about the world Y axis and pulls them towards the
// origin, each part scaled by a power of the distance. The PhysicsOperator base and the
// ForceAccumulator live with the scene records (the bodies carry them).
#pragma once

#include "graph/value_operators.h"
#include "scene/simulation_types.h"

namespace halvik {

class Swirl : public PhysicsOperator {
 public:
  static constexpr int32_t kTypeId = 69;
  static constexpr const char* kClassName = "Swirl";

  FloatOperator attraction{this, "attraction", 1.0f};                // pull towards the origin
  FloatOperator spin{this, "spin", 1.0f};                            // swirl about the Y axis
  FloatOperator attractionFalloff{this, "attractionFalloff", 0.5f};  // pull * distance^-this
  FloatOperator spinFalloff{this, "spinFalloff", 0.0f};              // swirl * distance^-this

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
  // One force per point of the accumulator (none for a point at the origin); no impulses.
  void applyForces(ForceAccumulator& accumulator) override;
};

}  // namespace halvik
