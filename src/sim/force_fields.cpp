// The force fields. Parameters are read when forces are applied, once per body and step.
#include "sim/force_fields.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sim/curl_noise.h"
#include "sim/particle_math.h"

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

namespace pm = particle_math;

namespace {

// The share of a body's force each of its sample points gets.
double shareOf(const ForceAccumulator& accumulator) {
  return 1.0 / double(accumulator.points.count());
}

// The mean of the sample points: the centre the sample points spread around.
Vector3 centreOf(const ForceAccumulator& accumulator) {
  double sum[3] = {0, 0, 0};
  for (const Vector3& p : accumulator.points) {
    sum[0] += p.x;
    sum[1] += p.y;
    sum[2] += p.z;
  }
  const double share = shareOf(accumulator);
  return Vector3(float(sum[0] * share), float(sum[1] * share), float(sum[2] * share));
}

void markCleanIfDirty(Operator& op) {
  if (op.isDirty()) op.markClean();
}

}  // namespace

// ---- Gravity ----

void Gravity::compute() {
  markCleanIfDirty(*this);
}

void Gravity::applyForces(ForceAccumulator& accumulator) {
  if (accumulator.points.empty()) return;
  const Vector3 share = pm::scale(acceleration.value(), shareOf(accumulator));
  for (const Vector3& p : accumulator.points) accumulator.appliedForces.append({share, p});
}

// ---- Drag ----

void Drag::compute() {
  markCleanIfDirty(*this);
}

void Drag::applyForces(ForceAccumulator& accumulator) {
  if (accumulator.points.empty()) return;
  const double linearRate = linear.value();
  const double quadraticRate = quadratic.value();
  const Vector3 air = wind.value();
  const double share = shareOf(accumulator);
  const double dt = accumulator.timeStep;
  const Vector3 centre = centreOf(accumulator);
  for (const Vector3& p : accumulator.points) {
    // The velocity at p relative to the air: the body's, plus its turn about the centre.
    const Vector3 atPoint =
        pm::add(accumulator.linearVelocity,
                pm::cross(accumulator.angularVelocity, pm::subtract(p, centre)));
    const Vector3 relative = pm::subtract(atPoint, air);
    const double rate = std::max(0.0, linearRate + quadraticRate * pm::length(relative));
    // The force that takes away, over dt, the share exp(-rate dt) would leave: never more
    // than the whole relative velocity, whatever the rate.
    const double decay = dt > 0.0 ? -std::expm1(-rate * dt) / dt : rate;
    accumulator.appliedForces.append({pm::scale(relative, -decay * share), p});
  }
}

// ---- Turbulence ----

void Turbulence::compute() {
  markCleanIfDirty(*this);
}

void Turbulence::applyForces(ForceAccumulator& accumulator) {
  if (accumulator.points.empty()) return;
  const double size = scale.value();
  if (!(size != 0.0) || !std::isfinite(size)) return;
  const double push = double(strength.value()) * shareOf(accumulator);
  const double inverse = 1.0 / size;
  const Vector3 shift = offset.value();
  const int32_t count = octaves.value();
  const uint32_t pattern = uint32_t(seed.value());
  for (const Vector3& p : accumulator.points) {
    const Vector3 q(float(p.x * inverse + shift.x), float(p.y * inverse + shift.y),
                    float(p.z * inverse + shift.z));
    accumulator.appliedForces.append({pm::scale(curlNoise(q, pattern, count), push), p});
  }
}

// ---- Attractor ----

void Attractor::compute() {
  markCleanIfDirty(*this);
}

void Attractor::applyForces(ForceAccumulator& accumulator) {
  if (accumulator.points.empty()) return;
  const Vector3 centre = position.value();
  const double pull = double(strength.value()) * shareOf(accumulator);
  const double exponent = -double(falloff.value());
  const double core = std::max(0.0, double(radius.value()));
  for (const Vector3& p : accumulator.points) {
    const Vector3 towards = pm::subtract(centre, p);
    const double distance = pm::length(towards);
    if (!(distance > 0.0)) continue;  // at the centre: no direction
    double size = pull * std::pow(std::max(distance, core), exponent);
    if (distance < core) size *= distance / core;
    accumulator.appliedForces.append({pm::scale(towards, size / distance), p});
  }
}

// ---- Floor ----

void Floor::compute() {
  markCleanIfDirty(*this);
}

namespace {

// Touching within this of the plane (in units): a body resting on it, lifted back exactly
// onto it by the step before, keeps touching it.
constexpr double kContactMargin = 1e-4;

// Moves the body by `by` along n, node and all.
void lift(RigidBody& body, Vector3 n, double by) {
  if (!(by > 0.0)) return;
  body.centreOfMass = pm::addScaled(body.centreOfMass, by, n);
  Matrix4& m = body.node->matrix;
  m[12] = body.centreOfMass.x;
  m[13] = body.centreOfMass.y;
  m[14] = body.centreOfMass.z;
}

}  // namespace

void Floor::resolveContacts(RigidBody& body, float dt) {
  const bool box = body.shapeKind == RigidBody::boxShape;
  if (!box && body.shapeKind != RigidBody::pointShape) return;
  const Vector3 n = pm::unitOr(normal.value(), Vector3(0, 1, 0));
  const Vector3 o = origin.value();
  const double bounce = std::max(0.0, double(restitution.value()));
  const double grip = std::max(0.0, double(friction.value()));

  // The touching points: a point body's centre, or a box body's corners (its first sample
  // point is the centre of its box, which touches only once corners have gone deeper).
  struct Contact {
    Vector3 lever;        // from the centre of mass
    double target = 0.0;  // the speed away from the plane the contact is to leave with
    double pushed = 0.0;  // the normal impulse given so far (never negative)
    Vector3 rubbed;       // the friction impulse given so far
  };
  std::array<Contact, 8> contacts;
  int count = 0;
  double deepest = 0.0;
  const auto consider = [&](Vector3 p) {
    const double height = pm::dot(pm::subtract(p, o), n);
    if (!(height < kContactMargin) || count == int(contacts.size())) return;
    deepest = std::min(deepest, height);
    contacts[size_t(count++)].lever = pm::subtract(p, body.centreOfMass);
  };
  if (box) {
    for (int32_t i = 1; i < body.samplePoints.count(); ++i) {
      consider(transformPoint(body.node->matrix, body.samplePoints[i]));
    }
  } else {
    consider(body.centreOfMass);
  }
  if (count == 0) return;

  // A box turning as a rigid body is turned by where it is pushed; other bodies only move.
  const bool turns = box && body.rotationMode == RigidBody::rigidRotation;
  const auto velocityAt = [&](const Contact& c) {
    return turns ? pm::add(body.linearVelocity, pm::cross(body.angularVelocity, c.lever))
                 : body.linearVelocity;
  };
  // How hard an impulse along a direction is to give at a contact (1 / effective mass).
  const auto resistance = [&](const Contact& c, Vector3 along) {
    double k = body.inverseMass;
    if (turns) {
      const Vector3 turn = transformDirection(body.inverseInertiaWorld, pm::cross(c.lever, along));
      k += pm::dot(pm::cross(turn, c.lever), along);
    }
    return k;
  };
  const auto give = [&](const Contact& c, Vector3 impulse) {
    body.linearVelocity = pm::addScaled(body.linearVelocity, body.inverseMass, impulse);
    if (turns) {
      body.angularMomentum = pm::add(body.angularMomentum, pm::cross(c.lever, impulse));
      body.angularVelocity = transformDirection(body.inverseInertiaWorld, body.angularMomentum);
    }
  };

  // The step moved the body with its velocity from before this step's forces; a bounce
  // reverses that one (scaled by restitution), and the forces then act on the way out as
  // they acted on the way in. Where they would turn it straight back (gravity taking away
  // more than the bounce gives), the contact rests on the plane instead: nothing is left of
  // its speed into it.
  const double pushedIn = pm::dot(body.forces.totalForce, n) * double(body.inverseMass) * dt;
  bool bounced = false;
  for (int i = 0; i < count; ++i) {
    Contact& c = contacts[size_t(i)];
    const double arriving = pm::dot(velocityAt(c), n) - pushedIn;
    c.target = std::max(0.0, -bounce * arriving + pushedIn);
    bounced = bounced || c.target > 0.0;
  }

  // The contacts share the work (a box on an edge or a face): impulses for each in turn, a
  // few rounds over them, each contact's total push kept from pulling and its friction
  // within grip times its push.
  const int rounds = count == 1 ? 1 : 4;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < count; ++i) {
      Contact& c = contacts[size_t(i)];
      const double into = pm::dot(velocityAt(c), n);
      const double pushed = std::max(0.0, c.pushed + (c.target - into) / resistance(c, n));
      give(c, pm::scale(n, pushed - c.pushed));
      c.pushed = pushed;

      const Vector3 v = velocityAt(c);
      const Vector3 sliding = pm::addScaled(v, -pm::dot(v, n), n);
      const double slidingSpeed = pm::length(sliding);
      if (!(slidingSpeed > 0.0)) continue;
      const Vector3 along = pm::scale(sliding, 1.0 / slidingSpeed);
      Vector3 rubbed = pm::addScaled(c.rubbed, -slidingSpeed / resistance(c, along), along);
      const double most = grip * c.pushed;
      const double size = pm::length(rubbed);
      if (size > most) rubbed = pm::scale(rubbed, size > 0.0 ? most / size : 0.0);
      give(c, pm::subtract(rubbed, c.rubbed));
      c.rubbed = rubbed;
    }
  }

  // Back out of the plane. A body that only moves is mirrored: the part of the step after it
  // met the plane is its way back out, as deep as it went times the restitution (so a bounce
  // neither gains height nor loses any to the step). A turning box went in by turning too,
  // and is only lifted onto the plane.
  const double mirrored = bounced && !turns ? bounce : 0.0;
  lift(body, n, -deepest * (1.0 + mirrored));
}

// ---- ForceSum ----

void ForceSum::compute() {
  if (!isDirty()) return;
  markClean();
  for (Operator* field : inputs) pull(field);
}

std::span<PhysicsOperator* const> ForceSum::fields() {
  const bool same = std::equal(fieldsOf_.begin(), fieldsOf_.end(), inputs.begin(), inputs.end());
  if (!same) {
    fieldsOf_.assign(inputs.begin(), inputs.end());
    fields_.clear();
    for (Operator* input : inputs) {
      if (auto* field = dynamic_cast<PhysicsOperator*>(input)) fields_.push_back(field);
    }
  }
  return fields_;
}

void ForceSum::applyForces(ForceAccumulator& accumulator) {
  for (PhysicsOperator* field : fields()) field->applyForces(accumulator);
}

void ForceSum::resolveContacts(RigidBody& body, float dt) {
  for (PhysicsOperator* field : fields()) field->resolveContacts(body, dt);
}

}  // namespace halvik
