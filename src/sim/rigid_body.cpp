// stepBody. Every value is formed in double and rounded to float when it is stored in a field
// or a local variable; the order of those stores is part of the results.
#include "sim/rigid_body.h"

#include <algorithm>
#include <cmath>

namespace halvik {

namespace {

// Each component below 0.001 in magnitude (the components are floats already).
bool isSmall(const Vector3& v) {
  return std::fabs(v.x) < 0.001f && std::fabs(v.y) < 0.001f && std::fabs(v.z) < 0.001f;
}

Vector3 difference(const Vector3& a, const Vector3& b) {
  return Vector3(float(double(a.x) - b.x), float(double(a.y) - b.y), float(double(a.z) - b.z));
}

// sum + a x b, the cross product and the sum in double, rounded once per component.
Vector3 addCross(const Vector3& sum, const Vector3& a, const Vector3& b) {
  return Vector3(float(sum.x + (double(a.y) * b.z - double(a.z) * b.y)),
                 float(sum.y + (double(a.z) * b.x - double(a.x) * b.z)),
                 float(sum.z + (double(a.x) * b.y - double(a.y) * b.x)));
}

Vector3 cross(const Vector3& a, const Vector3& b) {
  return addCross(Vector3(), a, b);
}

// sum + factor * v, rounded once per component.
Vector3 addScaled(const Vector3& sum, double factor, const Vector3& v) {
  return Vector3(float(sum.x + factor * v.x), float(sum.y + factor * v.y),
                 float(sum.z + factor * v.z));
}

// v * (1 / sqrt(x^2 + y^2 + z^2)), the root and the reciprocal each rounded to float.
Vector3 normalise(const Vector3& v) {
  const float root = float(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
  const double inverse = float(1.0 / double(root));
  return Vector3(float(v.x * inverse), float(v.y * inverse), float(v.z * inverse));
}

float length(const Vector3& v) {
  return float(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
}

Vector3 column(const Matrix4& m, int c) {
  return Vector3(m[c * 4], m[c * 4 + 1], m[c * 4 + 2]);
}

void setColumn(Matrix4& m, int c, const Vector3& v) {
  m[c * 4] = v.x;
  m[c * 4 + 1] = v.y;
  m[c * 4 + 2] = v.z;
}

Matrix4 transpose(const Matrix4& m) {
  Matrix4 t;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) t[c * 4 + r] = m[r * 4 + c];
  }
  return t;
}

// How far an Euler turn may shrink the sine of the angle between columns 1 and 2 and be kept:
// the re-orthonormalisation takes column 0 as their cross product, so a step below this would
// leave the body flattened by that factor in two axes.
constexpr double kMinEulerSine = 0.999;

// orientation += dt * (S * orientation), S * v = w x v: the explicit Euler turn.
void eulerTurn(Matrix4& orientation, const Vector3& w, float dt) {
  Matrix4 skew;
  skew[4] = -w.z;
  skew[8] = w.y;
  skew[1] = w.z;
  skew[9] = -w.x;
  skew[2] = -w.y;
  skew[6] = w.x;
  skew[15] = 1.0f;
  const Matrix4 rate = multiply(skew, orientation);
  for (int i = 0; i < 12; ++i) orientation[i] = float(orientation[i] + double(dt) * rate[i]);
}

// The sine of the angle between columns 1 and 2.
double sineBetweenColumns(const Matrix4& m) {
  const Vector3 y = column(m, 1);
  const Vector3 z = column(m, 2);
  const double yy = double(y.x) * y.x + double(y.y) * y.y + double(y.z) * y.z;
  const double zz = double(z.x) * z.x + double(z.y) * z.y + double(z.z) * z.z;
  const double yz = double(y.x) * z.x + double(y.y) * z.y + double(y.z) * z.z;
  if (!(yy > 0.0) || !(zz > 0.0)) return 0.0;
  return std::sqrt(std::max(0.0, 1.0 - yz * yz / (yy * zz)));
}

// Columns 0 to 2 turned exactly by |w| dt about w (Rodrigues), in double, rounded once.
void exactTurn(Matrix4& orientation, const Vector3& w, float dt) {
  const double size = std::sqrt(double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z);
  if (!(size > 0.0) || !std::isfinite(size)) return;
  const double kx = w.x / size, ky = w.y / size, kz = w.z / size;
  const double angle = size * double(dt);
  const double c = std::cos(angle), s = std::sin(angle);
  for (int col = 0; col < 3; ++col) {
    const double vx = orientation[col * 4], vy = orientation[col * 4 + 1],
                 vz = orientation[col * 4 + 2];
    const double along = (kx * vx + ky * vy + kz * vz) * (1.0 - c);
    orientation[col * 4] = float(vx * c + (ky * vz - kz * vy) * s + kx * along);
    orientation[col * 4 + 1] = float(vy * c + (kz * vx - kx * vz) * s + ky * along);
    orientation[col * 4 + 2] = float(vz * c + (kx * vy - ky * vx) * s + kz * along);
  }
}

// Orientation from the angular velocity, then the angular velocity from the momentum: the
// orientation moves with the angular velocity of the previous step.
//
// The Euler turn is a rotation only to first order: the farther a step turns, the closer it
// brings columns 1 and 2 together (by up to a factor 1 / (1 + (|w| dt)^2) in volume), and a
// fast-spinning body stepped at a low frame rate or across a gap in its clip all but vanished.
// Such a step is taken as the exact turn about w instead; every other step is the Euler turn.
void rotateRigidly(RigidBody& body, float dt) {
  const Matrix4 before = body.orientation;
  eulerTurn(body.orientation, body.angularVelocity, dt);
  if (sineBetweenColumns(body.orientation) < kMinEulerSine * sineBetweenColumns(before)) {
    body.orientation = before;
    exactTurn(body.orientation, body.angularVelocity, dt);
  }

  const Vector3 z = normalise(column(body.orientation, 2));
  const Vector3 y = normalise(column(body.orientation, 1));
  const Vector3 x = cross(y, z);
  setColumn(body.orientation, 2, z);
  setColumn(body.orientation, 0, x);
  setColumn(body.orientation, 1, cross(z, x));

  body.angularMomentum = addScaled(body.angularMomentum, dt, body.forces.totalTorque);
  const Matrix4 turned = transpose(body.orientation);
  body.inverseInertiaWorld = multiply(multiply(body.orientation, body.inverseInertiaBody), turned);
  body.inertiaWorld = multiply(multiply(body.orientation, body.inertiaBody), turned);
  body.angularVelocity = transformPoint(body.inverseInertiaWorld, body.angularMomentum);

  Matrix4& m = body.node->matrix;
  for (int c = 0; c < 3; ++c) setColumn(m, c, column(body.orientation, c));
}

// X along the velocity, Y at right angles to it and the old Z, Z completing the frame.
void alignWithVelocity(RigidBody& body) {
  if (isSmall(body.linearVelocity)) return;
  Matrix4& m = body.node->matrix;
  const Vector3 x = normalise(body.linearVelocity);
  const Vector3 y = normalise(cross(column(m, 2), x));
  setColumn(m, 0, x);
  setColumn(m, 1, y);
  setColumn(m, 2, cross(x, y));
}

}  // namespace

void stepBody(RigidBody& body, PhysicsOperator& field, float t) {
  const float dt = float(double(t) - body.lastStepTime);
  body.lastStepTime = t;
  if (!body.active) return;

  ForceAccumulator& forces = body.forces;
  forces.clear();
  forces.linearVelocity = body.linearVelocity;
  forces.angularVelocity = body.angularVelocity;
  forces.timeStep = dt;
  Matrix4& m = body.node->matrix;
  if (body.shapeKind == RigidBody::pointShape) {
    forces.points.append(body.centreOfMass);
  } else if (body.shapeKind == RigidBody::boxShape) {
    for (const Vector3& p : body.samplePoints) forces.points.append(transformPoint(m, p));
  }
  field.applyForces(forces);

  for (const AppliedForce& f : forces.appliedForces) {
    forces.totalForce = addScaled(forces.totalForce, 1.0, f.force);
    const Vector3 r = difference(f.point, body.centreOfMass);
    if (!isSmall(r) && !isSmall(f.force)) {
      forces.totalTorque = addCross(forces.totalTorque, r, f.force);
    }
  }
  // Impulses act even when no time passes.
  for (const AppliedForce& j : forces.appliedImpulses) {
    body.linearVelocity = addScaled(body.linearVelocity, body.inverseMass, j.force);
    const Vector3 r = difference(j.point, body.centreOfMass);
    if (!isSmall(r) && !isSmall(j.force)) {
      body.angularMomentum = addCross(body.angularMomentum, r, j.force);
    }
  }

  if (dt == 0.0f) return;
  // A body at rest is not touched at all.
  if (isSmall(forces.totalForce) && isSmall(forces.totalTorque) && isSmall(body.linearVelocity) &&
      isSmall(body.angularVelocity)) {
    return;
  }

  // Position with the previous velocity, then the velocity; the position's products are
  // rounded before they are added.
  const Vector3& v = body.linearVelocity;
  body.centreOfMass = Vector3(float(body.centreOfMass.x + double(float(double(v.x) * dt))),
                              float(body.centreOfMass.y + double(float(double(v.y) * dt))),
                              float(body.centreOfMass.z + double(float(double(v.z) * dt))));
  const float factor = float(double(body.inverseMass) * dt);
  body.linearVelocity = addScaled(body.linearVelocity, factor, forces.totalForce);

  if (body.rotationMode == RigidBody::rigidRotation) {
    rotateRigidly(body, dt);
  } else if (body.rotationMode == RigidBody::alongVelocity) {
    alignWithVelocity(body);
  }

  if (body.stretchBySpeed == 1) {
    const double speed = length(body.linearVelocity);
    m[0] = float(m[0] * speed);
    m[1] = float(m[1] * speed);
    m[2] = float(m[2] * speed);
  }
  m[12] = body.centreOfMass.x;
  m[13] = body.centreOfMass.y;
  m[14] = body.centreOfMass.z;
  // Surfaces (a Floor) act on a body that moved on in time; plain force fields have none.
  if (dt > 0.0f) field.resolveContacts(body, dt);
}

}  // namespace halvik
