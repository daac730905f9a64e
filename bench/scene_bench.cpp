// Rebuild cost of the mesh generators: a finely divided cube and a transform of it.
#include <benchmark/benchmark.h>

#include "scene/mesh_generators.h"

namespace halvik {
namespace {

void BM_CubeRebuild(benchmark::State& state) {
  Cube cube;
  cube.segments.setValue({64, 64, 64});
  float size = 1.0f;
  for (auto _ : state) {
    size = size == 1.0f ? 2.0f : 1.0f;
    cube.size.setValue({size, size, size});  // dirty: the next compute rebuilds
    cube.compute();
    benchmark::DoNotOptimize(cube.mesh.quads.data());
  }
  state.counters["quads"] = double(cube.mesh.quadCount());
}
BENCHMARK(BM_CubeRebuild)->Unit(benchmark::kMillisecond);

void BM_MeshTransformOfCube(benchmark::State& state) {
  Cube cube;
  cube.segments.setValue({64, 64, 64});
  cube.compute();
  MeshTransform transform;
  transform.connectInput(&cube);
  transform.rotation.setValue({0.3f, 0.7f, 1.1f});
  transform.scale.setValue({2, 2, 2});
  float x = 0.0f;
  for (auto _ : state) {
    x += 0.125f;
    transform.translation.setValue({x, 0, 0});
    transform.compute();
    benchmark::DoNotOptimize(transform.mesh.quads.data());
  }
  state.counters["quads"] = double(transform.mesh.quadCount());
}
BENCHMARK(BM_MeshTransformOfCube)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvik
