// The emitters: what starts the particles of an Instancer in single-mesh mode.
//
//   PointEmitter     every particle at the origin of the Instancer's space, moving along +Y
//   ParticleEmitter  particles on or in a shape (a point, a sphere, a box, a mesh's surface),
//                    in a cone of directions, with speeds and lifetimes that vary, and a
//                    colour and size over their life
//
// The EmitOperator base and its EmissionState live with the scene records (the Instancer
// sizes its body list from them).
#pragma once

#include <vector>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/mesh.h"
#include "scene/simulation_types.h"

namespace halvik {

class PointEmitter : public EmitOperator {
 public:
  static constexpr int32_t kTypeId = 67;
  static constexpr const char* kClassName = "PointEmitter";
  static constexpr InputCount kInputCount = InputCount::Prefix;

  PointEmitter() { bindClass(*this); }

  FloatOperator lifetime;    // becomes particleLifetime
  IntOperator maxParticles;  // becomes particleCount; at most kMaxParticles in users' files
  FloatOperator rate;        // becomes emissionRate
  FloatOperator upSpeed;     // y of emitVelocity

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<PointEmitter> kPayload[] = {
      Field<PointEmitter>{&PointEmitter::lifetime, "lifetime", 2.0f}.above(
          0, "particles die as they start"),
      {&PointEmitter::maxParticles, "maxParticles", 10, kMaxParticles},
      Field<PointEmitter>{&PointEmitter::rate, "rate", 3.0f}.within(0, kUnbounded,
                                                                    "no particles start"),
      {&PointEmitter::upSpeed, "upSpeed", 0.0f},
  };

  void compute() override;
};

// Starts each particle on its own: a place on or in its shape (a point, a sphere, a box, a
// disc in the x-z plane or a mesh's surface), a direction in a cone, a speed
// and a lifetime that vary about their means, all from fixed random numbers picked by the
// seed and the particle's number, so a simulation played again gives the same particles.
// Particles are born at a steady rate from time 0, each at its own moment (moved on by its
// velocity to the time of the pass that starts it), and drawn while they live with a colour
// and a size going from the start to the end values over their life.
//
// Quiet rules: a shape of mesh without a mesh input (or with an empty mesh) emits from the
// point `position`; a direction of no length is +Y; a spread is taken within 0 .. pi; a
// lifetime of 0 or less lives no time; a rate that is not positive starts nothing.
class ParticleEmitter : public EmitOperator {
 public:
  static constexpr int32_t kTypeId = 1150;
  static constexpr const char* kClassName = "ParticleEmitter";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"mesh", OperatorFamily::Mesh, InputSlot::Optional}};

  ParticleEmitter() { bindClass(*this); }

  enum Shape : int32_t {
    pointShape = 0,
    sphereShape = 1,
    boxShape = 2,
    meshShape = 3,
    discShape = 4,
  };
  enum DirectionMode : int32_t { alongDirection = 0, outward = 1 };

  FloatOperator rate;              // particles born per second
  IntOperator maxParticles;        // bodies the Instancer keeps: at most this many live at once
  FloatOperator lifetime;          // mean lifetime, seconds
  FloatOperator lifetimeVariance;  // lifetimes spread evenly over lifetime -+ this
  IntOperator shape;
  IntOperator surface;             // sphere, box, disc: 1 on the surface (rim), 0 inside
  Vector3FloatOperator position;   // centre of the shape in the Instancer's space
  Vector3FloatOperator size;       // extent of the shape along x, y, z (a mesh: its scale)
  Vector3FloatOperator direction;  // axis of the cone of directions
  FloatOperator spread;            // half the cone's opening angle, radians
  IntOperator directionMode;       // the cone's axis: direction, or the shape's outward normal
  FloatOperator speed;             // mean starting speed
  FloatOperator speedVariance;     // speeds spread evenly over speed -+ this
  FloatOperator spin;              // starting angular speed about a random axis, radians/s
  ColorOperator startColour;
  ColorOperator endColour;
  FloatOperator startSize;
  FloatOperator endSize;
  FloatOperator sizeVariance;  // each size times 1 -+ this
  IntOperator seed;

  static constexpr NamedValue kShapeNames[] = {{pointShape, "point"},
                                               {sphereShape, "sphere"},
                                               {boxShape, "box"},
                                               {meshShape, "mesh"},
                                               {discShape, "disc"}};
  static constexpr NamedValue kDirectionModeNames[] = {{alongDirection, "direction"},
                                                       {outward, "outward"}};

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<ParticleEmitter> kPayload[] = {
      {&ParticleEmitter::rate, "rate", 20.0f},
      {&ParticleEmitter::maxParticles, "maxParticles", 100, kMaxParticles},
      {&ParticleEmitter::lifetime, "lifetime", 2.0f},
      {&ParticleEmitter::lifetimeVariance, "lifetimeVariance", 0.0f},
      {&ParticleEmitter::shape, "shape", pointShape, kShapeNames},
      {&ParticleEmitter::surface, "surface", 0},
      {&ParticleEmitter::position, "position", {0, 0, 0}},
      {&ParticleEmitter::size, "size", {1, 1, 1}},
      {&ParticleEmitter::direction, "direction", {0, 1, 0}},
      {&ParticleEmitter::spread, "spread", 0.0f},
      {&ParticleEmitter::directionMode, "directionMode", alongDirection, kDirectionModeNames},
      {&ParticleEmitter::speed, "speed", 2.0f},
      {&ParticleEmitter::speedVariance, "speedVariance", 0.0f},
      {&ParticleEmitter::spin, "spin", 0.0f},
      {&ParticleEmitter::startColour, "startColour", rgba(255, 255, 255, 255)},
      {&ParticleEmitter::endColour, "endColour", rgba(255, 255, 255, 255)},
      {&ParticleEmitter::startSize, "startSize", 1.0f},
      {&ParticleEmitter::endSize, "endSize", 1.0f},
      {&ParticleEmitter::sizeVariance, "sizeVariance", 0.0f},
      {&ParticleEmitter::seed, "seed", 0},
  };

  void compute() override;
  void startParticle(RigidBody& body, uint32_t serial, float birthTime, float t) override;

  // Where particle `serial` starts (in the Instancer's space), the direction it starts in
  // (unit length), its speed and lifetime: what startParticle gives a body. For tests too.
  struct Start {
    Vector3 position;
    Vector3 direction;
    float speed = 0;
    float lifetime = 0;
    Vector3 angularVelocity;
  };
  Start startOf(uint32_t serial) const;

 private:
  // The parameters as the last compute read them.
  struct Settings {
    int32_t shape = pointShape;
    bool surface = false;
    Vector3 position, size, axis;
    double cosSpread = 1.0;
    bool outward = false;
    double speed = 0, speedVariance = 0, lifetime = 0, lifetimeVariance = 0, spin = 0;
    uint32_t seed = 0;
  };
  Settings settings_;

  // A mesh's surface: its triangles (quads split in two) with their running area.
  struct SurfaceTriangle {
    Vector3 a, b, c;        // corners
    Vector3 na, nb, nc;     // vertex normals
    double areaUpTo = 0.0;  // the summed area of the triangles up to and including this one
  };
  std::vector<SurfaceTriangle> surfaceTriangles_;
  const Operator* surfaceMesh_ = nullptr;
  int32_t surfaceStamp_ = -1;
  Vector3 surfaceScale_;  // the size the areas were measured at
  void takeSurface(const MeshOperator* mesh);
  // A point on the shape and the shape's outward normal there, from three numbers in 0 .. 1.
  void sampleShape(const double u[3], Vector3& point, Vector3& normal) const;
};

}  // namespace halvik
