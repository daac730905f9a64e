// The records the instancer and the simulation share, kept in the scene library because the
// Instancer (a scene operator) creates, sets up and resets bodies and sizes its body list from
// an emitter, while the scene library must not depend on the simulation library:
//
//   scene/simulation_types  EmitOperator + EmissionState, PhysicsOperator, ForceAccumulator,
//                           RigidBody with setupShape, initBody and resetBody
//   scene/instancer         Instancer (flattening, body creation, drawing)
//   sim/rigid_body          stepBody, the integration step
//   sim/emitters            PointEmitter, ParticleEmitter
//   sim/force_fields        Swirl, Gravity, Drag, Turbulence, Attractor, Floor, ForceSum
//   sim/scene_physics       SceneApplyPhysics, simulate, emitParticles
//
// Body arithmetic is done in double and rounded to float at every store into a field or local
// variable; results depend on that order.
#pragma once

#include <cstdint>
#include <memory>

#include "core/dyn_array.h"
#include "graph/operator.h"
#include "graph/operator_class.h"
#include "scene/math.h"
#include "scene/scene_structure.h"

namespace halvik {

struct RigidBody;

// ---- Emitters ----

// How the particles of an emitter that starts each one itself look over their life: colour
// and size go from the start values at birth to the end values at the end of the lifetime.
struct ParticleLook {
  Color startColour{255, 255, 255, 255};
  Color endColour{255, 255, 255, 255};
  float startSize = 1.0f;     // scale of the instance's mesh at birth
  float endSize = 1.0f;       // ... and at the end of its life
  float sizeVariance = 0.0f;  // each particle's size times 1 + this * (a fixed random in -1 .. 1)
  uint32_t seed = 0;          // picks the particles' random sizes
};

// A fixed pseudo-random number in 0 .. 1 for (seed, serial, stream): the randomness of the
// particles, the same on every machine and in every run (integer hashing only).
inline float particleRandom(uint32_t seed, uint32_t serial, uint32_t stream) {
  uint32_t h = seed * 0x9E3779B1u ^ (serial + 0x7F4A7C15u) * 0x85EBCA77u ^
               (stream + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return float(h >> 8) * (1.0f / 16777216.0f);  // 24 bits: exact in a float, below 1
}

// Where, how often and how many particles are started. Read by the Instancer (particleCount)
// and by the particle emission of the simulation.
struct EmissionState {
  float emissionRate = 1.0f;                    // particles started per second
  float particleLifetime = 1.0f;                // seconds after which a started particle is retired
  int32_t particleCount = 0;                    // bodies the Instancer keeps in single-mesh mode
  Matrix4 emitterMatrix = Matrix4::identity();  // world matrix of every started particle
  Vector3 emitVelocity{0, 0, 0};                // initial velocity of every started particle

  // An emitter that starts each particle itself (EmitOperator::startParticle) instead of all
  // at emitterMatrix with emitVelocity: its particles are born at a steady emissionRate from
  // time 0 (no burst at the first pass), each at its own moment between two passes, live for
  // a lifetime of their own, are drawn only while alive, and look as `look` says.
  bool startsEachParticle = false;
  ParticleLook look;
};

// The most bodies an Instancer keeps for an emitter. Each body carries its node and scratch
// lists (kilobytes), so a larger count asked for by a project would only exhaust memory: the
// embedded stream gets this many, files given by users may not ask for more.
constexpr int32_t kMaxParticles = 10000;

// Base of the emitters: an operator that fills an EmissionState in its compute. Never drawn.
class EmitOperator : public Operator {
 public:
  static constexpr OperatorFamily kFamily = OperatorFamily::Emitter;

  EmissionState emission;

  // For emission.startsEachParticle: starts body as particle number `serial` (counted from 0
  // since the simulation last started afresh), born at birthTime and, at the simulation time
  // t >= birthTime, already on its way: sets its node matrix, initialises it (initBody),
  // sets its velocities, birthTime and lifetime. The same serial gives the same particle.
  virtual void startParticle(RigidBody& body, uint32_t serial, float birthTime, float t);
};

// ---- Force fields ----

// A (force, point) or (impulse, point) pair.
struct AppliedForce {
  Vector3 force;
  Vector3 point;
};

// The scratch record through which a force field acts on one body in one step. Its lists are
// cleared, never freed, so a step allocates nothing while they stay within their first room.
struct ForceAccumulator {
  DynArray<Vector3> points;  // world-space points where the field is to act
  Vector3 linearVelocity;    // copies of the body's velocities, for velocity-dependent fields
  Vector3 angularVelocity;
  Vector3 totalForce;
  Vector3 totalTorque;
  DynArray<AppliedForce> appliedForces;    // filled by the field
  DynArray<AppliedForce> appliedImpulses;  // filled by the field
  // The step's length in seconds (negative backwards), for fields whose push depends on it
  // (drag that must never reverse a velocity).
  float timeStep = 0.0f;

  void clear();
};

// Base of the force fields: appends forces (and impulses) for the accumulator's points.
class PhysicsOperator : public Operator {
 public:
  static constexpr OperatorFamily kFamily = OperatorFamily::Force;

  virtual void applyForces(ForceAccumulator&) {}
  // After an integration step of dt > 0 seconds: a solid surface puts the body back on its
  // side and changes its velocities (a bounce, friction). Fields do nothing.
  virtual void resolveContacts(RigidBody&, float /*dt*/) {}
};

// ---- Rigid bodies ----

// One simulated instance of an Instancer: a unit-mass point or box whose state is written into
// the matrix of its own SceneTransform node, which the Instancer draws. The node is never
// computed (that would rebuild its matrix from its default parameters); its one input is a
// plain reference to the MeshToScene drawn for the body.
struct RigidBody {
  enum ShapeKind : int32_t { pointShape = 0, boxShape = 1 };
  enum RotationMode : int32_t { keepOrientation = 0, rigidRotation = 1, alongVelocity = 2 };

  RigidBody();
  RigidBody(RigidBody&&) noexcept = default;
  RigidBody& operator=(RigidBody&&) noexcept = default;
  ~RigidBody();

  std::unique_ptr<SceneTransform> node;
  ForceAccumulator forces;
  int32_t shapeKind = pointShape;
  int32_t rotationMode = keepOrientation;
  int32_t stretchBySpeed = 0;  // 1: the node's X axis is scaled by the speed
  float mass = 1.0f;           // not read by the step
  float inverseMass = 1.0f;
  DynArray<Vector3> samplePoints;  // body-space sample points of a box body
  Matrix4 inverseInertiaWorld = Matrix4::identity();
  Matrix4 inertiaWorld = Matrix4::identity();  // kept up to date, never read
  Matrix4 inverseInertiaBody = Matrix4::identity();
  Matrix4 inertiaBody = Matrix4::identity();
  Vector3 centreOfMass;
  Vector3 linearVelocity;
  Vector3 angularMomentum;
  Matrix4 orientation = Matrix4::identity();  // its upper 3x3 is the rotation
  Vector3 angularVelocity;
  Matrix4 initialMatrix = Matrix4::identity();  // the world matrix resetBody returns to
  bool active = false;
  float birthTime = 0.0f;
  float lastStepTime = 0.0f;
  // A particle of an emitter that starts each one itself: its own lifetime in seconds and its
  // number, which picks its random look.
  float lifetime = 0.0f;
  uint32_t serial = 0;

  // Sample points and inertia for shapeKind: a point has the inertia of a unit cube, a box
  // that of the bounds of the node's mesh.
  void setupShape();
  // Takes the node's matrix as the start, sets up the shape, resets and activates the body.
  void initBody(float t);
  // Back to the start matrix, at rest and inactive.
  void resetBody(float t);
};

}  // namespace halvik
