// Build cost of the round shapes and the mesh modifiers at a million triangles (half a
// million quads): each iteration changes a parameter, so the compute rebuilds.
#include <benchmark/benchmark.h>

#include "scene/mesh_modifiers.h"
#include "scene/scene_spread.h"
#include "scene/shape_generators.h"

namespace halvik {
namespace {

void BM_SphereOfAMillionTriangles(benchmark::State& state) {
  Sphere sphere;
  sphere.segments.setValue({1000, 500});
  float r = 1.0f;
  for (auto _ : state) {
    r = r == 1.0f ? 2.0f : 1.0f;
    sphere.radius.setValue(r);
    sphere.compute();
    benchmark::DoNotOptimize(sphere.mesh.quads.data());
  }
  state.counters["triangles"] = double(2 * sphere.mesh.quadCount() + sphere.mesh.triangleCount());
}
BENCHMARK(BM_SphereOfAMillionTriangles)->Unit(benchmark::kMillisecond);

void BM_TorusKnotOfAMillionTriangles(benchmark::State& state) {
  TorusKnot knot;
  knot.segments.setValue({4000, 125});
  float r = 0.1f;
  for (auto _ : state) {
    r = r == 0.1f ? 0.2f : 0.1f;
    knot.tubeRadius.setValue(r);
    knot.compute();
    benchmark::DoNotOptimize(knot.mesh.quads.data());
  }
  state.counters["triangles"] = double(2 * knot.mesh.quadCount());
}
BENCHMARK(BM_TorusKnotOfAMillionTriangles)->Unit(benchmark::kMillisecond);

// Noise displacement with smooth normals recomputed: the modifier chain's costliest step.
void BM_DisplaceAMillionTriangles(benchmark::State& state) {
  Sphere sphere;
  sphere.segments.setValue({1000, 500});
  sphere.compute();
  MeshDisplace displace;
  displace.connectInput(&sphere);
  displace.normals.setValue(int32_t(state.range(0)));
  float x = 0.0f;
  for (auto _ : state) {
    x += 0.25f;
    displace.offset.setValue({x, 0, 0});
    displace.compute();
    benchmark::DoNotOptimize(displace.mesh.quads.data());
  }
  state.SetLabel(state.range(0) == 1 ? "smooth normals" : "normals kept");
}
BENCHMARK(BM_DisplaceAMillionTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SubdivideToAMillionTriangles(benchmark::State& state) {
  Sphere sphere;
  sphere.segments.setValue({50, 40});  // 2000 faces, four levels of four: 512000
  MeshSubdivide split;
  split.levels.setValue(4);
  split.connectInput(&sphere);
  float r = 1.0f;
  for (auto _ : state) {
    r = r == 1.0f ? 2.0f : 1.0f;
    sphere.radius.setValue(r);  // the sphere and its subdivision are rebuilt
    split.compute();
    benchmark::DoNotOptimize(split.mesh.quads.data());
  }
  state.counters["triangles"] = double(2 * split.mesh.quadCount() + split.mesh.triangleCount());
}
BENCHMARK(BM_SubdivideToAMillionTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvik
