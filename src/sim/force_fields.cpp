// Swirl: the parameters are read when forces are applied, once per body.
#include "sim/force_fields.h"

#include <cmath>

namespace halvik {

void Swirl::compute() {
  if (isDirty()) markClean();
}

void Swirl::applyForces(ForceAccumulator& accumulator) {
  const double attractionValue = attraction.value();
  const double spinValue = spin.value();
  const double attractionExponent = -double(attractionFalloff.value());
  const double spinExponent = -double(spinFalloff.value());
  for (const Vector3& p : accumulator.points) {
    if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f) continue;  // no direction to the origin
    const float squares = float(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    const float h = float(std::sqrt(double(squares)));
    const float l = float(1.0 / double(h));
    // n: unit vector towards the origin; t = n x (0, 1, 0), horizontal and at right angles.
    const float nx = float(-double(p.x) * l);
    const float ny = float(-double(p.y) * l);
    const float nz = float(-double(p.z) * l);
    const float tx = -nz;
    const float tz = nx;
    // pow(h, -0) is 1 for every h: the common default costs nothing.
    const float spinScale = spinExponent == 0.0 ? 1.0f : float(std::pow(double(h), spinExponent));
    const float attractionScale =
        attractionExponent == 0.0 ? 1.0f : float(std::pow(double(h), attractionExponent));
    const double s = float(spinScale * spinValue);
    const double a = float(attractionScale * attractionValue);
    const Vector3 force(float(double(float(tx * s)) + float(nx * a)),
                        float(0.0 * s + double(float(ny * a))),
                        float(double(float(tz * s)) + float(nz * a)));
    accumulator.appliedForces.append(AppliedForce{force, p});
  }
}

}  // namespace halvik
