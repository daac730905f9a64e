// Instancer: flattening, body creation and parameter hand-over, immediate-mode drawing.
#include "scene/instancer.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/gl.h"

namespace halvik {

namespace {

// The view's upper 3x3 with each row scaled to unit length, transposed: for a view made of a
// rotation and a scale, the inverse of that rotation.
Matrix4 viewerFacingBasis() {
  Matrix4 view;
  glGetFloatv(GL_MODELVIEW_MATRIX, view.m.data());
  Matrix4 basis = Matrix4::identity();
  for (int r = 0; r < 3; ++r) {
    const double x = view[r], y = view[4 + r], z = view[8 + r];
    const float length = float(std::sqrt(x * x + y * y + z * z));
    // Row r of the normalised view becomes column r of the basis.
    basis[r * 4 + 0] = float(x / length);
    basis[r * 4 + 1] = float(y / length);
    basis[r * 4 + 2] = float(z / length);
  }
  return basis;
}

// The mesh behind a body's node (the node's input is the MeshToScene the Instancer gave it).
MeshOperator* meshOf(const RigidBody& body) {
  if (body.node->inputs.empty()) return nullptr;
  return static_cast<MeshToScene*>(body.node->inputs[0])->mesh();
}

inline void emitVertex(const MeshVertex& v, const Matrix4& w, int uvSet) {
  const Vector3 n = transformDirection(w, v.normal);
  const Vector3 p = transformPoint(w, v.position);
  glNormal3f(n.x, n.y, n.z);
  glColor4ub(v.color.r, v.color.g, v.color.b, v.color.a);
  glTexCoord2f(v.uv[uvSet].x, v.uv[uvSet].y);
  glVertex3f(p.x, p.y, p.z);
}

// The colour and size of a particle at its age (see ParticleLook).
struct ParticleAppearance {
  std::array<float, 4> colour;  // 0 .. 1
  float size;
};

ParticleAppearance appearanceOf(const RigidBody& body, const ParticleLook& look) {
  const double age = double(body.lastStepTime) - body.birthTime;
  const double u = body.lifetime > 0.0f ? std::clamp(age / body.lifetime, 0.0, 1.0) : 1.0;
  ParticleAppearance a;
  const Color from = look.startColour, to = look.endColour;
  const double ends[4][2] = {{double(from.r), double(to.r)},
                             {double(from.g), double(to.g)},
                             {double(from.b), double(to.b)},
                             {double(from.a), double(to.a)}};
  for (int k = 0; k < 4; ++k) {
    a.colour[size_t(k)] = float((ends[k][0] + (ends[k][1] - ends[k][0]) * u) / 255.0);
  }
  const double random = 2.0 * particleRandom(look.seed, body.serial, 15) - 1.0;
  a.size = float((look.startSize + (double(look.endSize) - look.startSize) * u) *
                 (1.0 + double(look.sizeVariance) * random));
  return a;
}

// The particles of an emitter that starts each one itself: the living ones only, each with
// its own colour and size (ParticleLook at its age). Per instance this is a uniform scale of
// the instance matrix (normals keep their length) and a colour that takes the place of the
// vertex colours; under light, where GL takes the material's diffuse colour instead, that
// colour times the particle's becomes the diffuse colour through GL_COLOR_MATERIAL. A shader
// path draws the same with the colour and the scale as per-instance attributes.
void drawParticles(std::span<const RigidBody> bodies, const MeshData& mesh, const Matrix4& basis,
                   int uvSet, const ParticleLook& look) {
  glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT);
  std::array<float, 4> tint{1.0f, 1.0f, 1.0f, 1.0f};
  const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
  if (lit) {
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, tint.data());
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  }
  const auto drawFaces = [&](GLenum mode, const auto& faces) {
    glBegin(mode);
    for (const RigidBody& body : bodies) {
      if (!body.active) continue;
      const ParticleAppearance a = appearanceOf(body, look);
      const Matrix4 w = multiply(body.node->matrix, basis);
      Matrix4 scaled = w;
      for (int i = 0; i < 12; ++i) scaled[i] = float(double(w[i]) * a.size);
      std::array<float, 4> c;
      for (size_t k = 0; k < 4; ++k) c[k] = a.colour[k] * tint[k];
      glColor4f(c[0], c[1], c[2], c[3]);
      for (const auto& face : faces) {
        for (const MeshVertex& v : face.v) {
          const Vector3 n = transformDirection(w, v.normal);
          const Vector3 p = transformPoint(scaled, v.position);
          glNormal3f(n.x, n.y, n.z);
          glTexCoord2f(v.uv[uvSet].x, v.uv[uvSet].y);
          glVertex3f(p.x, p.y, p.z);
        }
      }
    }
    glEnd();
  };
  drawFaces(GL_QUADS, mesh.quads);
  drawFaces(GL_TRIANGLES, mesh.triangles);
  glPopAttrib();
}

}  // namespace

// ---- Compute ----

void Instancer::compute() {
  if (!isDirty()) return;
  markClean();
  if (inputs.count() != 2) return;
  Operator* scene = inputs[0];
  Operator* emitter = inputs[1];
  pull(scene);
  pull(emitter);
  if (scene->changeCount() != sceneStamp_) {
    sceneStamp_ = scene->changeCount();
    flatten(dynamic_cast<SceneOperator*>(scene), emitter);
  }
  handOverParameters();
}

void Instancer::flatten(SceneOperator* scene, Operator* emitter) {
  flattened_.reset();
  singleMesh_ = nullptr;

  int32_t meshCount = 0;
  traverse(scene,
           [&](SceneOperator* node) {
             if (dynamic_cast<MeshToScene*>(node) != nullptr) ++meshCount;
           },
           {});
  int32_t depth = 0;
  int32_t maxDepth = 0;
  traverse(
      scene,
      [&](SceneOperator*) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
      },
      [&](SceneOperator*) { --depth; });

  bodies_.clear();
  singleMode_ = false;
  if (meshCount == 0) return;  // nothing to instance, nothing to draw

  flattened_ = std::make_unique<FlattenedScene>();
  FlattenedScene& f = *flattened_;
  f.meshes.resize(size_t(meshCount), nullptr);
  f.matrices.resize(size_t(meshCount));
  f.stack.resize(size_t(maxDepth) + 1);
  f.stack[0] = Matrix4::identity();
  f.top = 1;
  f.count = 0;
  // The exact class: a SceneTransformUV moves texture coordinates, not instances.
  const auto isTransform = [](SceneOperator* node) {
    return typeid(*node) == typeid(SceneTransform);
  };
  traverse(
      scene,
      [&](SceneOperator* node) {
        if (!isTransform(node)) return;
        f.stack[size_t(f.top)] =
            multiply(f.stack[size_t(f.top - 1)], static_cast<SceneTransform*>(node)->matrix);
        ++f.top;
      },
      [&](SceneOperator* node) {
        if (isTransform(node)) {
          --f.top;
          return;
        }
        auto* leaf = dynamic_cast<MeshToScene*>(node);
        if (leaf == nullptr || leaf->inputs.count() != 1) return;
        f.meshes[size_t(f.count)] = leaf;
        f.matrices[size_t(f.count)] = f.stack[size_t(f.top - 1)];
        ++f.count;
      });

  if (f.count == 1) {
    singleMode_ = true;
    singleMesh_ = f.meshes[0];
    syncInstanceCount(emitter);
  } else if (f.count > 1) {
    recreateBodies(f.count);
    for (int32_t i = 0; i < f.count; ++i) {
      RigidBody& body = bodies_[size_t(i)];
      body.node->matrix = f.matrices[size_t(i)];
      body.node->inputs.append(f.meshes[size_t(i)]);
      body.initBody(0.0f);
    }
  }
}

void Instancer::resetSimulation() {
  simulationMarks = {kNoMark, kNoMark};
  particleLedger = {};
  sceneStamp_ = -1;
  invalidate();
}

void Instancer::recreateBodies(int32_t count) {
  std::vector<RigidBody>().swap(bodies_);
  bodies_.resize(size_t(count));
}

void Instancer::syncInstanceCount(Operator* emitter) {
  if (singleMesh_ == nullptr) return;
  auto* source = dynamic_cast<EmitOperator*>(emitter);
  if (source == nullptr) return;
  // A negative count cannot size a list: no bodies; a count above the limit gets the limit.
  const int32_t wanted = std::clamp(source->emission.particleCount, 0, kMaxParticles);
  if (wanted == instanceCount()) return;
  recreateBodies(wanted);
  // Plain references: the mesh does not list the nodes among its dependents.
  for (RigidBody& body : bodies_) body.node->inputs.append(singleMesh_);
  // New bodies get the current parameters at once, so a change of the particle count between
  // two computes does not leave them with default shapes and modes.
  handOverParameters();
}

void Instancer::handOverParameters() {
  if (bodies_.empty()) return;
  const int32_t shape = shapeKind.value();
  const int32_t rotation = rotationMode.value();
  const int32_t stretch = stretchBySpeed.value();
  for (RigidBody& body : bodies_) {
    body.shapeKind = shape;
    body.setupShape();
    body.rotationMode = rotation;
    body.stretchBySpeed = stretch;
  }
}

// ---- Render ----

void Instancer::render(RenderContext& context) {
  if (inputs.count() != 2 || context.pass != RenderContext::drawPass) return;
  compute();
  const int uvSet = context.uvSet >= 1 ? 1 : 0;
  const Matrix4 basis = faceViewer.value() != 0 ? viewerFacingBasis() : Matrix4::identity();
  if (flattened_ == nullptr) return;

  // In single-mesh mode every body draws the same mesh: look it up once.
  MeshOperator* shared = singleMode_ ? singleMesh_->mesh() : nullptr;
  const auto* source = dynamic_cast<const EmitOperator*>(inputs[1]);
  if (shared != nullptr && source != nullptr && source->emission.startsEachParticle) {
    drawParticles(bodies_, shared->mesh, basis, uvSet, source->emission.look);
    return;
  }

  glBegin(GL_QUADS);
  for (const RigidBody& body : bodies_) {
    const MeshOperator* mesh = singleMode_ ? shared : meshOf(body);
    if (mesh == nullptr) continue;
    const Matrix4 w = multiply(body.node->matrix, basis);
    for (const MeshQuad& q : mesh->mesh.quads) {
      for (const MeshVertex& v : q.v) emitVertex(v, w, uvSet);
    }
  }
  glEnd();

  glBegin(GL_TRIANGLES);
  for (const RigidBody& body : bodies_) {
    const MeshOperator* mesh = singleMode_ ? shared : meshOf(body);
    if (mesh == nullptr) continue;
    const Matrix4 w = multiply(body.node->matrix, basis);
    for (const MeshTriangle& t : mesh->mesh.triangles) {
      for (const MeshVertex& v : t.v) emitVertex(v, w, uvSet);
    }
  }
  glEnd();
}

}  // namespace halvik
