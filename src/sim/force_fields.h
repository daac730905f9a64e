// The force fields: what moves the bodies of a SceneApplyPhysics.
//
//   Swirl       spins bodies about the world Y axis and pulls them towards the origin, each
//               part scaled by a power of the distance (a force at every sample point)
//   Gravity     the same acceleration for every body
//   Drag        slows bodies down towards the air's own velocity (a wind)
//   Turbulence  swirls of curl noise that mix the particles without bunching them up
//   Attractor   pulls towards (or pushes from) a point, weakening with the distance
//   Floor       a plane bodies bounce on, with restitution and friction
//   ForceSum    all of its fields at once
//
// Apart from Swirl, a field acts on a body as a whole: it spreads its force evenly over the
// body's sample points (one for a point body, nine for a box), so a box falls as a point
// does. Floor acts after each step rather than as a force (PhysicsOperator::resolveContacts).
// The PhysicsOperator base and the ForceAccumulator live with the scene records (the bodies
// carry them).
#pragma once

#include <span>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/simulation_types.h"

namespace halvik {

class Swirl : public PhysicsOperator {
 public:
  static constexpr int32_t kTypeId = 69;
  static constexpr const char* kClassName = "Swirl";
  static constexpr InputCount kInputCount = InputCount::Prefix;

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

// A uniform acceleration, the same for every body wherever it is.
class Gravity : public PhysicsOperator {
 public:
  static constexpr int32_t kTypeId = 1151;
  static constexpr const char* kClassName = "Gravity";
  static constexpr InputCount kInputCount = InputCount::Prefix;

  Gravity() { bindClass(*this); }

  Vector3FloatOperator acceleration;  // units per second squared

  static constexpr Field<Gravity> kPayload[] = {
      {&Gravity::acceleration, "acceleration", {0, -9.81f, 0}},
  };

  void compute() override;
  void applyForces(ForceAccumulator& accumulator) override;
};

// Air resistance: pushes each body's velocity (at each sample point, so spinning slows too)
// towards the wind's velocity, by linear + quadratic * |relative speed| per second. Over a
// step the velocity decays as exp(-rate * dt) would have it, so no strength, however high,
// reverses a velocity or makes it grow.
class Drag : public PhysicsOperator {
 public:
  static constexpr int32_t kTypeId = 1152;
  static constexpr const char* kClassName = "Drag";
  static constexpr InputCount kInputCount = InputCount::Prefix;

  Drag() { bindClass(*this); }

  FloatOperator linear;       // per second
  FloatOperator quadratic;    // per unit of speed per second
  Vector3FloatOperator wind;  // the velocity of the air, units per second

  static constexpr Field<Drag> kPayload[] = {
      {&Drag::linear, "linear", 0.5f},
      {&Drag::quadratic, "quadratic", 0.0f},
      {&Drag::wind, "wind", {0, 0, 0}},
  };

  void compute() override;
  void applyForces(ForceAccumulator& accumulator) override;
};

// Curl-noise swirls: strength * curlNoise(point / scale + offset). Animate the offset (or
// link it to a clock) to make the swirls drift through the scene.
//
// Quiet rules: a scale of 0 (or not finite) pushes nothing; octaves are taken within 1 .. 6.
class Turbulence : public PhysicsOperator {
 public:
  static constexpr int32_t kTypeId = 1153;
  static constexpr const char* kClassName = "Turbulence";
  static constexpr InputCount kInputCount = InputCount::Prefix;

  Turbulence() { bindClass(*this); }

  FloatOperator strength;       // units per second squared, about
  FloatOperator scale;          // size of a swirl, in units
  IntOperator octaves;          // finer swirls on top of the large ones, 1 .. 6
  Vector3FloatOperator offset;  // moves the field, in swirls
  IntOperator seed;

  static constexpr Field<Turbulence> kPayload[] = {
      {&Turbulence::strength, "strength", 2.0f},
      {&Turbulence::scale, "scale", 1.0f},
      {&Turbulence::octaves, "octaves", 1},
      {&Turbulence::offset, "offset", {0, 0, 0}},
      {&Turbulence::seed, "seed", 0},
  };

  void compute() override;
  void applyForces(ForceAccumulator& accumulator) override;
};

// A pull towards `position` of strength * distance^-falloff; inside `radius` the pull falls
// off linearly to nothing at the centre, so bodies pass through it instead of being flung.
// A negative strength pushes away.
class Attractor : public PhysicsOperator {
 public:
  static constexpr int32_t kTypeId = 1154;
  static constexpr const char* kClassName = "Attractor";
  static constexpr InputCount kInputCount = InputCount::Prefix;

  Attractor() { bindClass(*this); }

  Vector3FloatOperator position;
  FloatOperator strength;  // units per second squared at distance 1
  FloatOperator falloff;   // 0 the same everywhere, 2 with the square of the distance
  FloatOperator radius;    // the soft core, in units

  static constexpr Field<Attractor> kPayload[] = {
      {&Attractor::position, "position", {0, 0, 0}},
      {&Attractor::strength, "strength", 5.0f},
      {&Attractor::falloff, "falloff", 1.0f},
      {&Attractor::radius, "radius", 0.25f},
  };

  void compute() override;
  void applyForces(ForceAccumulator& accumulator) override;
};

// An endless plane (through `origin`, facing `normal`) that bodies bounce on. After each step
// a body found below it is lifted back onto it, and if it was moving into the plane its
// velocity there is bounced: the normal part reversed and scaled by restitution, the part
// along the plane slowed by friction (Coulomb: at most friction times the bounce's impulse).
// A box body touches with its corners and, turning as a rigid body, is set spinning by where
// it hits; a point body touches with its centre (lift the plane by its radius). A body that
// comes in no faster than this step's forces sped it up (resting on the plane) does not
// bounce.
//
// Quiet rules: a normal of no length is +Y; restitution and friction are taken at 0 or more.
class Floor : public PhysicsOperator {
 public:
  static constexpr int32_t kTypeId = 1155;
  static constexpr const char* kClassName = "Floor";
  static constexpr InputCount kInputCount = InputCount::Prefix;

  Floor() { bindClass(*this); }

  Vector3FloatOperator origin;  // a point on the plane
  Vector3FloatOperator normal;  // the side bodies stay on
  FloatOperator restitution;    // 0 stops dead, 1 bounces back as fast
  FloatOperator friction;       // 0 slides freely

  static constexpr Field<Floor> kPayload[] = {
      {&Floor::origin, "origin", {0, 0, 0}},
      {&Floor::normal, "normal", {0, 1, 0}},
      {&Floor::restitution, "restitution", 0.5f},
      {&Floor::friction, "friction", 0.3f},
  };

  void compute() override;
  void resolveContacts(RigidBody& body, float dt) override;
};

// Every one of its fields at once, in input order (forces add up; floors act in turn).
class ForceSum : public PhysicsOperator {
 public:
  static constexpr int32_t kTypeId = 1156;
  static constexpr const char* kClassName = "ForceSum";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"fields", OperatorFamily::Force, InputSlot::Many}};

  ForceSum() { bindClass(*this); }

  void compute() override;
  void applyForces(ForceAccumulator& accumulator) override;
  void resolveContacts(RigidBody& body, float dt) override;

 private:
  // The inputs that are fields, looked up once for the inputs as they stand (not per body).
  std::span<PhysicsOperator* const> fields();
  std::vector<Operator*> fieldsOf_;  // the inputs fields_ was found among
  std::vector<PhysicsOperator*> fields_;
};

}  // namespace halvik
