// Loader throughput on a generated project-sized stream (about 6 MB: some 700 operators,
// 200 animated values, large stored scenes in ExternalScene nodes), for the document parser
// and for the ProjectLoader without the precompute step. Reported as bytes per second.
#include <benchmark/benchmark.h>

#include "graph/project_loader.h"
#include "graph/stream_document.h"
#include "graph/timeline.h"
#include "project/operator_catalog.h"
#include "project/stream_fixture.h"

namespace halvik {
namespace {

// About 700 operators: the fixture's classes repeated, with stored scenes large enough that
// the stream reaches the project's size.
const std::vector<uint8_t>& projectSizedStream() {
  static const std::vector<uint8_t> stream = [] {
    const int classCount = int(operatorCatalog().classes().size());
    test::FixtureOptions options;
    options.copies = std::max(1, 700 / std::max(1, classCount));
    options.negativeCounts = false;
    // Every ExternalScene copy holds (side + 1)^2 corners and positions; grow the side
    // until the stream has about 6 MB.
    for (int side = 8; side < 4096; side = side * 3 / 2) {
      options.sceneSize = side;
      if (test::buildFixtureStream(operatorCatalog(), options).size() >= 6'000'000) break;
    }
    return test::buildFixtureStream(operatorCatalog(), options);
  }();
  return stream;
}

void BM_ParseDocument(benchmark::State& state) {
  const auto& stream = projectSizedStream();
  StreamParser parser(operatorCatalog());
  for (auto _ : state) {
    auto parsed = parser.parse(stream);
    if (parsed.document == nullptr) state.SkipWithError(parsed.error.c_str());
    benchmark::DoNotOptimize(parsed.document.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
  state.counters["bytes"] = double(stream.size());
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

void BM_ProjectLoader(benchmark::State& state) {
  const auto& stream = projectSizedStream();
  size_t operators = 0;
  for (auto _ : state) {
    ProjectLoader loader(stream, {}, operatorCatalog());
    loader.setPrecompute(false);
    if (!loader.open() || !loader.load()) state.SkipWithError(loader.error().c_str());
    Project project = loader.takeProject();
    operators = project.operators.size();
    state.PauseTiming();
    project.release();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
  state.counters["operators"] = double(operators);
}
BENCHMARK(BM_ProjectLoader)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvik
