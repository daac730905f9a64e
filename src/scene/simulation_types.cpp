// ForceAccumulator clearing and the rigid-body set-up operations the Instancer needs (shape,
// initialisation, reset). The integration step lives with the simulation.
#include "scene/simulation_types.h"

#include <cmath>

namespace halvik {

void ForceAccumulator::clear() {
  points.clear();
  linearVelocity = Vector3();
  angularVelocity = Vector3();
  totalForce = Vector3();
  totalTorque = Vector3();
  appliedForces.clear();
  appliedImpulses.clear();
  timeStep = 0.0f;
}

RigidBody::RigidBody() : node(std::make_unique<SceneTransform>()) {}

RigidBody::~RigidBody() = default;

void RigidBody::setupShape() {
  samplePoints.clear();
  Vector3 min(-0.5f, -0.5f, -0.5f);
  Vector3 size(1.0f, 1.0f, 1.0f);
  if (shapeKind == pointShape) {
    samplePoints.append(Vector3(0, 0, 0));
  } else if (shapeKind == boxShape) {
    auto* leaf = node->inputs.empty() ? nullptr : dynamic_cast<MeshToScene*>(node->inputs[0]);
    MeshOperator* mesh = leaf != nullptr && leaf->inputs.count() == 1 ? leaf->mesh() : nullptr;
    if (mesh != nullptr) {
      leaf->compute();
      mesh->bounds(min, size);
    } else {
      min = size = Vector3(0, 0, 0);
    }
    const float x0 = min.x, y0 = min.y, z0 = min.z;
    const float x1 = float(double(min.x) + size.x);
    const float y1 = float(double(min.y) + size.y);
    const float z1 = float(double(min.z) + size.z);
    samplePoints.append(Vector3(float(min.x + double(size.x) * 0.5),
                                float(min.y + double(size.y) * 0.5),
                                float(min.z + double(size.z) * 0.5)));
    samplePoints.append(Vector3(x0, y0, z0));
    samplePoints.append(Vector3(x1, y0, z0));
    samplePoints.append(Vector3(x1, y1, z0));
    samplePoints.append(Vector3(x0, y1, z0));
    samplePoints.append(Vector3(x0, y0, z1));
    samplePoints.append(Vector3(x1, y0, z1));
    samplePoints.append(Vector3(x1, y1, z1));
    samplePoints.append(Vector3(x0, y1, z1));
  }
  mass = 1.0f;
  inverseMass = 1.0f;

  // 1/12 rounded to float. A box of zero extent in two axes has no inertia about one axis
  // (about all three for no extent at all): its inverse there is 0, not infinite, so that the
  // body does not turn about that axis instead of turning everything into NaN at its first
  // rigid step (the same for an inertia so small that its reciprocal overflows).
  constexpr double k = 0.0833333358168602;
  const double sx = size.x, sy = size.y, sz = size.z;
  const float diagonal[3] = {float(k * (sy * sy + sz * sz)), float(k * (sx * sx + sz * sz)),
                             float(k * (sx * sx + sy * sy))};
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      const bool onDiagonal = r == c;
      inertiaBody[c * 4 + r] = onDiagonal ? diagonal[c] : 0.0f;
      const float inverse = float(1.0 / double(diagonal[c]));
      inverseInertiaBody[c * 4 + r] = onDiagonal && std::isfinite(inverse) ? inverse : 0.0f;
    }
  }
}

void RigidBody::resetBody(float t) {
  centreOfMass = Vector3(initialMatrix[12], initialMatrix[13], initialMatrix[14]);
  linearVelocity = Vector3();
  angularMomentum = Vector3();
  angularVelocity = Vector3();
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) orientation[c * 4 + r] = initialMatrix[c * 4 + r];
  }
  lastStepTime = birthTime = t;
  node->matrix = initialMatrix;
  active = false;
}

void EmitOperator::startParticle(RigidBody& body, uint32_t serial, float birthTime, float t) {
  body.node->matrix = emission.emitterMatrix;
  body.initBody(t);
  body.linearVelocity = emission.emitVelocity;
  body.birthTime = birthTime;
  body.lifetime = emission.particleLifetime;
  body.serial = serial;
}

void RigidBody::initBody(float t) {
  initialMatrix = node->matrix;
  setupShape();
  resetBody(t);
  active = true;
}

}  // namespace halvik
