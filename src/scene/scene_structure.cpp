// MeshToScene, the scene transforms, SceneMultiply, SceneAdd, SceneExtract and traverse.
#include "scene/scene_structure.h"

#include <algorithm>

#include "platform/gl.h"

namespace halvik {

namespace {

// The single scene child, or null when the input count is not 1 or the input is no scene.
SceneOperator* onlySceneChild(const SceneOperator& op) {
  return op.inputs.count() == 1 ? op.child(0) : nullptr;
}

}  // namespace

// ---- MeshToScene ----

MeshOperator* MeshToScene::mesh() const {
  return inputs.count() == 1 ? dynamic_cast<MeshOperator*>(inputs[0]) : nullptr;
}

void MeshToScene::compute() {
  pull(mesh());
  markClean();
}

// Meshes draw in the draw pass alone; the light pass ends here, before the mesh is even pulled.
void MeshToScene::render(RenderContext& context) {
  if (inputs.count() != 1 || context.pass != RenderContext::drawPass) return;
  compute();
  MeshOperator* source = mesh();
  if (source == nullptr) return;
  if (billboard.value() == 1) {
    // Replaced, not pushed: the view stays unrotated until an enclosing transform pops it.
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    Matrix4 view;
    glGetFloatv(GL_MODELVIEW_MATRIX, view.m.data());
    // Resets the upper 3x3 of the column-major matrix to identity and leaves elements 12 to 14,
    // the translation. A mesh at eye position (2, 0, -5) stays there but faces the viewer, and any
    // scale from above is lost with the rotation.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
      view[i] = (i == 0 || i == 5 || i == 10) ? 1.0f : 0.0f;
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.data());
    glMatrixMode(GLenum(mode));
  }
  // A material with a program of its own takes this draw's matrices first.
  if (context.surface != nullptr) context.surface->beforeDraw(context);
  drawMesh(source->mesh, context.uvSet >= 1 ? 1 : 0);
}

// ---- SceneTransform ----

void SceneTransform::compute() {
  markClean();
  if (inputs.count() != 1) return;
  pull(inputs[0]);
  matrix = transformMatrix(scale.value(), translation.value(), rotation.value());
}

// Draws with the matrix as it stands and pulls the input only. The copies that SceneMultiply and
// SceneSpread make rely on this: their matrix is assigned directly, and a compute here would
// overwrite it from the copy's own parameters.
void SceneTransform::render(RenderContext& context) {
  SceneOperator* scene = onlySceneChild(*this);
  if (scene == nullptr) return;
  pull(scene);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Applied in both passes, so a PointLight below is placed by the same transforms as the meshes.
  glMultMatrixf(matrix.data());
  scene->render(context);
  glPopMatrix();
}

// ---- SceneTransformUV ----

void SceneTransformUV::compute() {
  markClean();
  if (inputs.count() != 1) return;
  pull(inputs[0]);
  matrix = transformMatrix(scale.value(), translation.value(), rotation.value());
}

void SceneTransformUV::render(RenderContext& context) {
  SceneOperator* scene = onlySceneChild(*this);
  if (scene == nullptr) return;
  pull(scene);
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glMultMatrixf(matrix.data());
  // The subtree starts in modelview mode. A SceneTransform below leaves that mode set, so the
  // texture mode has to be selected again before the pop.
  glMatrixMode(GL_MODELVIEW);
  scene->render(context);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GLenum(mode));
}

// ---- SceneMultiply ----

void SceneMultiply::compute() {
  markClean();
  if (inputs.count() != 1) return;
  Operator* scene = inputs[0];
  pull(scene);
  const int32_t n = count.value();
  // With count 0 the old copies stay allocated, but render and childCount clamp to the count and
  // so show none.
  if (n == 0) return;  // the previous copies stay as they are

  // Destroys the old copies, so a pointer obtained from child() must not be kept across a compute.
  copies_.clear();
  if (n < 0 || n > kMaxCopies) return;  // no copies at all
  const Matrix4 step = transformMatrix(scale.value(), translation.value(), rotation.value());
  copies_.reserve(size_t(n));
  Matrix4 power = Matrix4::identity();
  for (int32_t k = 0; k < n; ++k) {
    // Copy k gets step to the power k: copy 0 sits where the scene is, and a pure translation of
    // (2, 0, 0) puts the next ones at x = 2, 4, 6.
    if (k > 0) power = multiply(power, step);
    auto copy = std::make_unique<SceneTransform>();
    copy->matrix = power;
    // A plain reference: the child does not list its copies as dependents.
    copy->inputs.append(scene);
    copies_.push_back(std::move(copy));
  }
}

int32_t SceneMultiply::childCount() const {
  return std::clamp(count.storedValue, 0, int32_t(copies_.size()));
}

SceneOperator* SceneMultiply::child(int32_t i) const {
  return i >= 0 && size_t(i) < copies_.size() ? copies_[size_t(i)].get() : nullptr;
}

void SceneMultiply::render(RenderContext& context) {
  if (inputs.count() != 1) return;
  pull(inputs[0]);
  for (int32_t i = 0; i < std::clamp(count.value(), 0, int32_t(copies_.size())); ++i)
    copies_[size_t(i)]->render(context);
}

// ---- SceneAdd ----

void SceneAdd::compute() {
  markClean();
  for (Operator* input : inputs) pull(input);
}

void SceneAdd::render(RenderContext& context) {
  for (int32_t i = 0; i < inputs.count(); ++i) {
    pull(inputs[i]);
    if (SceneOperator* scene = child(i)) scene->render(context);
  }
}

// ---- SceneExtract ----

void SceneExtract::compute() {
  markClean();
  // Cleared first, so that an index out of range draws nothing instead of the earlier selection.
  selected_ = nullptr;
  if (inputs.count() == 0) return;
  Operator* source = inputs[0];
  pull(source);
  const int32_t i = index.value();
  if (i < 0 || i >= source->inputs.count()) return;
  // Picks among the source's inputs, not its children: index 1 on a SceneAdd gives its second
  // input, while a SceneMultiply offers just its one scene, not its copies. The source's own
  // render is bypassed, so its transform or state does not apply.
  selected_ = source->inputs[i];
  pull(selected_);
}

void SceneExtract::render(RenderContext& context) {
  if (inputs.count() == 0) return;
  if (isDirty()) compute();
  if (auto* scene = dynamic_cast<SceneOperator*>(selected_)) scene->render(context);
}

// ---- traverse ----

void traverse(SceneOperator* node, const SceneVisitor& pre, const SceneVisitor& post) {
  // child() gives null for an input that is no scene.
  if (node == nullptr) return;
  if (pre) pre(node);
  // Walks the children as last computed, without pulling anything. A scene under three copies is
  // visited three times.
  for (int32_t i = 0; i < node->childCount(); ++i) traverse(node->child(i), pre, post);
  if (post) post(node);
}

}  // namespace halvik
