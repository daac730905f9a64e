// Cost of the simulation and of the instancer's draw: 10,000 box bodies (one cube instanced
// per particle) stepped under a Swirl, then drawn in immediate mode on the headless context;
// and a fountain of 10,000 particles of a ParticleEmitter under gravity, drag, curl noise, an
// attractor and a floor, drawn with their colours and sizes over life.
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "platform/gl.h"
#include "scene/instancer.h"
#include "scene/mesh_generators.h"
#include "sim/emitters.h"
#include "sim/force_fields.h"
#include "sim/scene_physics.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

constexpr int32_t kBodies = 10000;

// A cube (six quads, 24 vertices) instanced once per particle; every particle started on the first
// pass.
struct SwirlOfBoxes {
  Cube cube;
  MeshToScene leaf;
  PointEmitter emitter;
  Instancer instancer;
  Swirl swirl;
  SceneApplyPhysics physics;
  float t = 0.25f;

  SwirlOfBoxes(int32_t rotationMode, int32_t stretch) {
    cube.segments.setValue({2, 2, 2});  // grid lines: one cell per face
    cube.size.setValue({0.1f, 0.1f, 0.1f});
    leaf.connectInput(&cube);
    emitter.maxParticles.setValue(kBodies);
    emitter.lifetime.setValue(1.0e6f);
    emitter.upSpeed.setValue(1.0f);
    instancer.shapeKind.setValue(RigidBody::boxShape);
    instancer.rotationMode.setValue(rotationMode);
    instancer.stretchBySpeed.setValue(stretch);
    instancer.connectInput(&leaf);
    instancer.connectInput(&emitter);
    physics.connectInput(&instancer);
    physics.connectInput(&swirl);
    // Particles start at the origin, where the swirl has no direction: one step spreads them.
    step();
    step();
  }
  void step() {
    t += 1.0f / 60.0f;
    physics.simulationTime.setValue(t);
    physics.compute();
  }
};

void BM_StepBoxes(benchmark::State& state) {
  SwirlOfBoxes scene(int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    scene.step();
    benchmark::DoNotOptimize(scene.instancer.bodies().data());
  }
  state.counters["bodies"] = double(scene.instancer.instanceCount());
  state.SetItemsProcessed(int64_t(state.iterations()) * kBodies);
}
BENCHMARK(BM_StepBoxes)
    ->ArgNames({"rotationMode", "stretch"})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

void BM_DrawBoxes(benchmark::State& state) {
  if (!test::useGlTestContext()) {
    state.SkipWithError("no GL context");
    return;
  }
  SwirlOfBoxes scene(1, 0);
  for (int i = 0; i < 30; ++i) scene.step();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 1.0, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 2, 6, 0, 0, 0, 0, 1, 0);
  glEnable(GL_DEPTH_TEST);
  RenderContext context;
  context.pass = RenderContext::drawPass;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.instancer.render(context);
    glFinish();
  }
  glDisable(GL_DEPTH_TEST);
  state.counters["bodies"] = double(scene.instancer.instanceCount());
}
BENCHMARK(BM_DrawBoxes)->Unit(benchmark::kMillisecond);

// 10,000 point particles, born at 2,000 a second and living 5 s: all alive from the sixth
// second on, stepped 60 times a second under every particle field at once.
struct Fountain {
  Cube cube;
  MeshToScene leaf;
  ParticleEmitter emitter;
  Instancer instancer;
  Gravity gravity;
  Drag drag;
  Turbulence turbulence;
  Attractor attractor;
  Floor floor;
  ForceSum fields;
  SceneApplyPhysics physics;
  float t = 0.0f;

  explicit Fountain(int32_t octaves) {
    cube.segments.setValue({2, 2, 2});
    cube.size.setValue({0.05f, 0.05f, 0.05f});
    leaf.connectInput(&cube);
    emitter.rate.setValue(2000.0f);
    emitter.maxParticles.setValue(kBodies);
    emitter.lifetime.setValue(5.0f);
    emitter.lifetimeVariance.setValue(0.1f);
    emitter.spread.setValue(0.5f);
    emitter.speed.setValue(6.0f);
    emitter.speedVariance.setValue(1.0f);
    emitter.startColour.setValue(rgba(255, 220, 120, 255));
    emitter.endColour.setValue(rgba(200, 30, 10, 255));
    emitter.endSize.setValue(0.3f);
    instancer.connectInput(&leaf);
    instancer.connectInput(&emitter);
    turbulence.octaves.setValue(octaves);
    for (Operator* field :
         std::initializer_list<Operator*>{&gravity, &drag, &turbulence, &attractor, &floor}) {
      fields.connectInput(field);
    }
    physics.connectInput(&instancer);
    physics.connectInput(&fields);
    for (int i = 0; i < 6 * 60; ++i) step();
  }
  void step() {
    t += 1.0f / 60.0f;
    physics.simulationTime.setValue(t);
    physics.compute();
  }
  int32_t living() {
    int32_t n = 0;
    for (const RigidBody& body : instancer.bodies()) n += body.active ? 1 : 0;
    return n;
  }
};

void BM_StepFountain(benchmark::State& state) {
  Fountain fountain(int32_t(state.range(0)));
  for (auto _ : state) {
    fountain.step();
    benchmark::DoNotOptimize(fountain.instancer.bodies().data());
  }
  state.counters["living"] = double(fountain.living());
  state.SetItemsProcessed(int64_t(state.iterations()) * kBodies);
}
BENCHMARK(BM_StepFountain)->ArgName("octaves")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_DrawFountain(benchmark::State& state) {
  if (!test::useGlTestContext()) {
    state.SkipWithError("no GL context");
    return;
  }
  Fountain fountain(1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 1.0, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 3, 10, 0, 2, 0, 0, 1, 0);
  glEnable(GL_DEPTH_TEST);
  RenderContext context;
  context.pass = RenderContext::drawPass;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fountain.instancer.render(context);
    glFinish();
  }
  glDisable(GL_DEPTH_TEST);
  state.counters["living"] = double(fountain.living());
}
BENCHMARK(BM_DrawFountain)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvik
