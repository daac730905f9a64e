// PointEmitter: the EmissionState from the parameters.
#include "sim/emitters.h"

namespace halvik {

void PointEmitter::compute() {
  if (!isDirty()) return;
  markClean();
  emission.emissionRate = rate.value();
  emission.particleLifetime = lifetime.value();
  emission.particleCount = maxParticles.value();
  emission.emitterMatrix = Matrix4::identity();
  emission.emitVelocity = Vector3(0.0f, upSpeed.value(), 0.0f);
}

}  // namespace halvik
