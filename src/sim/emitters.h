// PointEmitter: particles started at the origin of the Instancer's space, moving along +Y.
// The EmitOperator base and its EmissionState live with the scene records (the Instancer
// sizes its body list from them).
#pragma once

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/simulation_types.h"

namespace halvik {

class PointEmitter : public EmitOperator {
 public:
  static constexpr int32_t kTypeId = 67;
  static constexpr const char* kClassName = "PointEmitter";

  PointEmitter() { bindClass(*this); }

  FloatOperator lifetime;    // becomes particleLifetime
  IntOperator maxParticles;  // becomes particleCount; at most kMaxParticles in users' files
  FloatOperator rate;        // becomes emissionRate
  FloatOperator upSpeed;     // y of emitVelocity

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<PointEmitter> kPayload[] = {
      {&PointEmitter::lifetime, "lifetime", 2.0f},
      {&PointEmitter::maxParticles, "maxParticles", 10, kMaxParticles},
      {&PointEmitter::rate, "rate", 3.0f},
      {&PointEmitter::upSpeed, "upSpeed", 0.0f},
  };

  void compute() override;
};

}  // namespace halvik
