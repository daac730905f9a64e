// PointEmitter: the EmissionState from the parameters. ParticleEmitter: each particle's start
// from its number.
#include "sim/emitters.h"

#include <algorithm>
#include <cmath>

#include "sim/particle_math.h"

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

// ---- ParticleEmitter ----

namespace pm = particle_math;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The random streams of a particle (see particleRandom): each quantity has its own, so that
// changing one parameter does not reshuffle the others. Stream 15 is the look's size.
enum Stream : uint32_t {
  placeA = 0,
  placeB = 1,
  placeC = 2,
  coneHeight = 3,
  coneTurn = 4,
  speedStream = 5,
  lifetimeStream = 6,
  spinAxisA = 7,
  spinAxisB = 8,
};

// A unit vector evenly over the sphere from two numbers in 0 .. 1.
Vector3 onUnitSphere(double u, double v) {
  const double z = 1.0 - 2.0 * u;
  const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
  const double turn = 2.0 * kPi * v;
  return Vector3(float(r * std::cos(turn)), float(r * std::sin(turn)), float(z));
}

// Two unit vectors at right angles to the unit vector a and to each other.
void basisAround(Vector3 a, Vector3& e1, Vector3& e2) {
  const Vector3 helper = std::fabs(a.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  e1 = pm::unitOr(pm::cross(a, helper), Vector3(0, 0, 1));
  e2 = pm::cross(a, e1);
}

}  // namespace

void ParticleEmitter::compute() {
  if (!isDirty()) return;
  markClean();
  const MeshOperator* mesh = nullptr;
  if (inputs.count() >= 1) {
    pull(inputs[0]);
    mesh = dynamic_cast<const MeshOperator*>(inputs[0]);
  }

  Settings& s = settings_;
  s.shape = shape.value();
  s.surface = surface.value() != 0;
  s.position = position.value();
  s.size = size.value();
  s.axis = pm::unitOr(direction.value(), Vector3(0, 1, 0));
  const double opening = spread.value();
  s.cosSpread = std::cos(std::isfinite(opening) ? std::clamp(opening, 0.0, kPi) : 0.0);
  s.outward = directionMode.value() == outward;
  s.speed = speed.value();
  s.speedVariance = speedVariance.value();
  s.lifetime = lifetime.value();
  s.lifetimeVariance = lifetimeVariance.value();
  s.spin = spin.value();
  s.seed = uint32_t(seed.value());
  if (s.shape == meshShape) takeSurface(mesh);

  emission.startsEachParticle = true;
  emission.emissionRate = rate.value();
  emission.particleLifetime = float(std::max(0.0, s.lifetime));
  emission.particleCount = maxParticles.value();
  emission.emitterMatrix = Matrix4::identity();
  emission.emitterMatrix[12] = s.position.x;
  emission.emitterMatrix[13] = s.position.y;
  emission.emitterMatrix[14] = s.position.z;
  emission.emitVelocity = pm::scale(s.axis, s.speed);
  emission.look = ParticleLook{startColour.value(), endColour.value(),    startSize.value(),
                               endSize.value(),     sizeVariance.value(), s.seed};
}

void ParticleEmitter::takeSurface(const MeshOperator* mesh) {
  const Vector3 scale = settings_.size;
  if (mesh == surfaceMesh_ && scale == surfaceScale_ &&
      (mesh == nullptr || mesh->changeCount() == surfaceStamp_)) {
    return;
  }
  surfaceMesh_ = mesh;
  surfaceStamp_ = mesh != nullptr ? mesh->changeCount() : -1;
  surfaceScale_ = scale;
  surfaceTriangles_.clear();
  if (mesh == nullptr) return;
  double total = 0.0;
  // The areas of the mesh as the emitter scales it: a stretched side gets its share.
  const auto scaled = [&](Vector3 p) {
    return Vector3(float(double(p.x) * scale.x), float(double(p.y) * scale.y),
                   float(double(p.z) * scale.z));
  };
  const auto addTriangle = [&](const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) {
    const Vector3 sa = scaled(a.position);
    const double area = 0.5 * pm::length(pm::cross(pm::subtract(scaled(b.position), sa),
                                                   pm::subtract(scaled(c.position), sa)));
    if (!(area > 0.0) || !std::isfinite(area)) return;  // no room to start on
    total += area;
    surfaceTriangles_.push_back(
        {a.position, b.position, c.position, a.normal, b.normal, c.normal, total});
  };
  for (const MeshTriangle& t : mesh->mesh.triangles) addTriangle(t.v[0], t.v[1], t.v[2]);
  for (const MeshQuad& q : mesh->mesh.quads) {
    addTriangle(q.v[0], q.v[1], q.v[2]);
    addTriangle(q.v[0], q.v[2], q.v[3]);
  }
}

void ParticleEmitter::sampleShape(const double u[3], Vector3& point, Vector3& normal) const {
  const Settings& s = settings_;
  Vector3 local;  // on the shape of unit size about the origin
  switch (s.shape) {
    case sphereShape: {
      const Vector3 n = onUnitSphere(u[0], u[1]);
      // Evenly through the volume: the radius grows with the cube root.
      const double r = s.surface ? 0.5 : 0.5 * std::cbrt(u[2]);
      local = pm::scale(n, r);
      // An ellipsoid's normal leans by the inverse of its extents.
      normal = pm::unitOr(Vector3(float(n.x / double(s.size.x)), float(n.y / double(s.size.y)),
                                  float(n.z / double(s.size.z))),
                          n);
      break;
    }
    case discShape: {
      // In the x-z plane, evenly over its area (the radius grows with the square root) or
      // evenly in angle around its rim; it faces +Y, its rim faces out.
      const double turn = 2.0 * kPi * u[0];
      const double r = s.surface ? 0.5 : 0.5 * std::sqrt(u[1]);
      const double c = std::cos(turn), sn = std::sin(turn);
      local = Vector3(float(r * c), 0.0f, float(r * sn));
      normal =
          s.surface
              ? pm::unitOr(Vector3(float(c / double(s.size.x)), 0.0f, float(sn / double(s.size.z))),
                           Vector3(float(c), 0.0f, float(sn)))
              : Vector3(0, 1, 0);
      break;
    }
    case boxShape: {
      if (s.surface) {
        // A face in proportion to its area, then a point evenly on it.
        double areas[3] = {std::fabs(double(s.size.y) * s.size.z),
                           std::fabs(double(s.size.x) * s.size.z),
                           std::fabs(double(s.size.x) * s.size.y)};
        double total = areas[0] + areas[1] + areas[2];
        if (!(total > 0.0) || !std::isfinite(total)) {
          areas[0] = areas[1] = areas[2] = 1.0;
          total = 3.0;
        }
        double pick = u[0] * total;
        int k = 0;
        while (k < 2 && pick >= areas[k]) pick -= areas[k++];
        // The lower half of the face's share picks its negative side.
        const float side = pick < 0.5 * areas[k] ? -0.5f : 0.5f;
        float corner[3] = {float(u[1] - 0.5), float(u[2] - 0.5), 0.0f};
        float along[3];
        for (int i = 0, j = 0; i < 3; ++i) along[i] = i == k ? side : corner[j++];
        local = Vector3(along[0], along[1], along[2]);
        float n[3] = {0, 0, 0};
        n[k] = 2.0f * side;
        normal = Vector3(n[0], n[1], n[2]);
      } else {
        local = Vector3(float(u[0] - 0.5), float(u[1] - 0.5), float(u[2] - 0.5));
        normal = pm::unitOr(local, s.axis);
      }
      break;
    }
    case meshShape:
      if (!surfaceTriangles_.empty()) {
        // A triangle in proportion to its area, then a point evenly on it.
        const double target = u[0] * surfaceTriangles_.back().areaUpTo;
        auto at = std::upper_bound(
            surfaceTriangles_.begin(), surfaceTriangles_.end(), target,
            [](double value, const SurfaceTriangle& t) { return value < t.areaUpTo; });
        if (at == surfaceTriangles_.end()) --at;
        const double root = std::sqrt(u[1]);
        const double wa = 1.0 - root, wb = root * (1.0 - u[2]), wc = root * u[2];
        const auto blend = [&](Vector3 a, Vector3 b, Vector3 c) {
          return Vector3(float(wa * a.x + wb * b.x + wc * c.x),
                         float(wa * a.y + wb * b.y + wc * c.y),
                         float(wa * a.z + wb * b.z + wc * c.z));
        };
        local = blend(at->a, at->b, at->c);
        const Vector3 face = pm::cross(pm::subtract(at->b, at->a), pm::subtract(at->c, at->a));
        normal = pm::unitOr(blend(at->na, at->nb, at->nc), pm::unitOr(face, s.axis));
        // The mesh is scaled by size, not fitted into it.
        point = pm::add(s.position, Vector3(float(double(local.x) * s.size.x),
                                            float(double(local.y) * s.size.y),
                                            float(double(local.z) * s.size.z)));
        normal = pm::unitOr(
            Vector3(float(normal.x / double(s.size.x)), float(normal.y / double(s.size.y)),
                    float(normal.z / double(s.size.z))),
            normal);
        return;
      }
      [[fallthrough]];
    default:  // a point: no normal of its own
      point = s.position;
      normal = s.axis;
      return;
  }
  point = pm::add(s.position,
                  Vector3(float(double(local.x) * s.size.x), float(double(local.y) * s.size.y),
                          float(double(local.z) * s.size.z)));
}

ParticleEmitter::Start ParticleEmitter::startOf(uint32_t serial) const {
  const Settings& s = settings_;
  const auto random = [&](uint32_t stream) {
    return double(particleRandom(s.seed, serial, stream));
  };
  Start start;
  const double u[3] = {random(placeA), random(placeB), random(placeC)};
  Vector3 normal;
  sampleShape(u, start.position, normal);

  // Evenly over the cap of the cone: the cosine of the angle to the axis is even in
  // cos(spread) .. 1.
  const Vector3 axis = s.outward ? normal : s.axis;
  const double cosAngle = 1.0 - random(coneHeight) * (1.0 - s.cosSpread);
  const double sinAngle = std::sqrt(std::max(0.0, 1.0 - cosAngle * cosAngle));
  const double turn = 2.0 * kPi * random(coneTurn);
  Vector3 e1, e2;
  basisAround(axis, e1, e2);
  const double c1 = sinAngle * std::cos(turn), c2 = sinAngle * std::sin(turn);
  start.direction = Vector3(float(cosAngle * axis.x + c1 * e1.x + c2 * e2.x),
                            float(cosAngle * axis.y + c1 * e1.y + c2 * e2.y),
                            float(cosAngle * axis.z + c1 * e1.z + c2 * e2.z));

  start.speed = float(s.speed + s.speedVariance * (2.0 * random(speedStream) - 1.0));
  start.lifetime =
      float(std::max(0.0, s.lifetime + s.lifetimeVariance * (2.0 * random(lifetimeStream) - 1.0)));
  if (s.spin != 0.0) {
    start.angularVelocity = pm::scale(onUnitSphere(random(spinAxisA), random(spinAxisB)), s.spin);
  }
  return start;
}

void ParticleEmitter::startParticle(RigidBody& body, uint32_t serial, float birthTime, float t) {
  const Start start = startOf(serial);
  const Vector3 velocity = pm::scale(start.direction, start.speed);
  // Born between two passes: already as far on as its velocity took it since.
  body.node->matrix = Matrix4::identity();
  const Vector3 at = pm::addScaled(start.position, double(t) - birthTime, velocity);
  body.node->matrix[12] = at.x;
  body.node->matrix[13] = at.y;
  body.node->matrix[14] = at.z;
  body.initBody(t);
  body.linearVelocity = velocity;
  if (start.angularVelocity != Vector3()) {
    // L = I w; the body starts unturned, so its world inertia is the body inertia.
    body.angularVelocity = start.angularVelocity;
    body.angularMomentum = transformDirection(body.inertiaBody, start.angularVelocity);
  }
  body.birthTime = birthTime;
  body.lifetime = start.lifetime;
  body.serial = serial;
}

}  // namespace halvik
