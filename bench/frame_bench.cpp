// A whole frame of the kind the project draws, on the headless context at 1024 x 768: a lit,
// textured scene into a 4x multisampled 1024 x 1024 target, a glow blur of it, depth of
// field from its depth, and two Layer2D composited on the window. Each iteration ends with
// glFinish, so the time includes the rasteriser's work.
//
// The share of our own code is measured outside: run under
//   perf record -e cpu-clock:u -o frame.data build/bench/frame_bench --benchmark_filter=Frame
//   perf report -i frame.data --sort dso
// and compare the frame_bench DSO (the engine is linked in statically) with the driver's.
// BM_FrameTinyViewport runs the same graph on 1 x 1 targets: an upper bound of the
// per-frame cost that does not scale with pixels (our walk plus the driver's call overhead).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "bitmap/fills.h"
#include "graph/timeline.h"
#include "platform/gl.h"
#include "platform/headless_context.h"
#include "render/blur_effects.h"
#include "render/composition.h"
#include "scene/camera.h"
#include "scene/mesh_generators.h"
#include "scene/render_state.h"
#include "scene/scene_structure.h"

namespace halvik {
namespace {

constexpr int kFrameWidth = 1024;
constexpr int kFrameHeight = 768;

HeadlessContext& benchContext() {
  static HeadlessContext* context = [] {
    auto* c = new HeadlessContext;
    if (!c->create(kFrameWidth, kFrameHeight)) {
      std::fprintf(stderr, "frame_bench: no headless GL context: %s\n", c->error().c_str());
      std::exit(1);
    }
    return c;
  }();
  context->makeCurrent();
  return *context;
}

// The operator graph of one frame; members in wiring order.
struct FrameGraph {
  // First, so it goes last: the operators give their targets back to its pool.
  ProjectWorld world;
  FrameContext frame{kFrameWidth, kFrameHeight};
  // Texture: a gradient bitmap.
  Gradient gradient;
  BitmapToRender texture;
  // Scene: camera -> light -> texture -> eight copies of a subdivided cube.
  Cube cube;
  MeshToScene mesh;
  SceneMultiply copies;
  SetTexture textured;
  PointLight light;
  Camera camera;
  SceneToRender scene;
  // Offscreen target, blur, depth of field, window and two layers.
  RenderTarget offscreen;
  fxPS2Blur blur;
  DepthOfField depthOfField;
  RenderTarget window;
  Layer2D mainLayer;
  Layer2D overlay;

  FrameGraph() {
    // One project's operators share its world: the target pool, the current render target.
    for (RenderOperator* op : std::initializer_list<RenderOperator*>{
             &texture, &scene, &offscreen, &blur, &depthOfField, &window, &mainLayer, &overlay}) {
      op->setWorld(&world);
    }
    gradient.startColour.setValue(Color{255, 200, 40, 255});
    gradient.endColour.setValue(Color{20, 60, 255, 255});
    gradient.end.setValue({448, 384});
    texture.connectInput(&gradient);
    texture.buildMipmaps.setValue(1);

    cube.segments.setValue({8, 8, 8});
    mesh.connectInput(&cube);
    copies.connectInput(&mesh);
    copies.count.setValue(8);
    copies.translation.setValue({1.2f, 0.0f, 0.6f});
    copies.rotation.setValue({0.0f, 0.5f, 0.0f});
    textured.connectInput(&copies);
    textured.connectInput(&texture);
    light.connectInput(&textured);
    camera.connectInput(&light);
    camera.eyePosition.setValue({0.0f, 3.0f, -9.0f});
    camera.nearPlane.setValue(1.0f);
    camera.farPlane.setValue(100.0f);
    scene.connectInput(&camera);

    offscreen.mode.setValue(1);
    offscreen.targetWidth.setValue(1024);
    offscreen.targetHeight.setValue(1024);
    offscreen.sampleCount.setValue(4);
    blur.connectInput(&offscreen);
    depthOfField.connectInput(&offscreen);
    depthOfField.connectInput(&blur);
    depthOfField.focusDistance.setValue(9.0f);
    depthOfField.focusRange.setValue(6.0f);
    depthOfField.nearFar.setValue({1.0f, 100.0f});
    mainLayer.connectInput(&depthOfField);
    overlay.connectInput(&texture);
    overlay.scale.setValue({0.25f, 0.25f});
    overlay.layerPosition.setValue({2.5f, 2.5f});
    overlay.alpha.setValue(0.6f);
  }

  // The clips of one frame in track order, as the main loop renders them.
  void drawFrame(float t) {
    world.timeline.setTime(t);
    camera.eyePosition.setValue({6.0f * t, 3.0f, -9.0f});  // moving camera: scene recomputes
    glEnable(GL_NORMALIZE);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    offscreen.render(frame);
    scene.render(frame);
    window.render(frame);
    mainLayer.render(frame);
    overlay.render(frame);
    gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  }
};

void prepareFrameState() {
  benchContext();
  glClearColor(0, 0, 0, 0);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
}

void BM_Frame(benchmark::State& state) {
  prepareFrameState();
  FrameGraph graph;
  graph.drawFrame(0.0f);  // first use: programs, targets, texture upload
  glFinish();
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.001f;
    graph.drawFrame(t);
    glFinish();
  }
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's side of a frame without the rasteriser's: draws into a 1 x 1 viewport so that
// the driver has almost no pixels to fill; what remains is the graph walk, the state calls
// and their validation in the driver.
void BM_FrameTinyViewport(benchmark::State& state) {
  prepareFrameState();
  FrameGraph graph;
  graph.offscreen.targetWidth.setValue(1);
  graph.offscreen.targetHeight.setValue(1);
  graph.offscreen.sampleCount.setValue(0);
  graph.cube.segments.setValue({1, 1, 1});
  graph.frame = FrameContext{1, 1};
  graph.drawFrame(0.0f);
  glFinish();
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.001f;
    graph.drawFrame(t);
    glFinish();
  }
}
BENCHMARK(BM_FrameTinyViewport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace halvik
