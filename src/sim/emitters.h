// PointEmitter: particles started at the origin of the Instancer's space, moving along +Y.
// The EmitOperator base and its EmissionState live with the scene records (the Instancer
// sizes its body list from them).
#pragma once

#include "graph/value_operators.h"
#include "scene/simulation_types.h"

namespace halvik {

class PointEmitter : public EmitOperator {
 public:
  static constexpr int32_t kTypeId = 67;
  static constexpr const char* kClassName = "PointEmitter";

  FloatOperator lifetime{this, "lifetime", 2.0f};  // becomes particleLifetime
  // becomes particleCount; at most kMaxParticles in files given by users
  IntOperator maxParticles{this, "maxParticles", 10, kMaxParticles};
  FloatOperator rate{this, "rate", 3.0f};        // becomes emissionRate
  FloatOperator upSpeed{this, "upSpeed", 0.0f};  // y of emitVelocity

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
};

}  // namespace halvik
