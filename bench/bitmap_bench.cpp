// Procedural bitmaps at 1024 x 1024: one full compute per iteration, with the rows split
// across every core (HALVIK_BITMAP_THREADS=1: on the calling thread alone; the "workers"
// counter says which). Targets: Canvas 2 ms, Rect 4 ms, Gradient and Radial 15 ms, Merge of
// two inputs 12 ms, Transform2D 15 ms, ImageSize bilinear 10 ms, PerlinNoise 8 octaves
// 120 ms (tileable 480 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "bitmap/fills.h"
#include "bitmap/merge.h"
#include "bitmap/perlin_noise.h"
#include "bitmap/row_bands.h"
#include "bitmap/transforms.h"
#include "graph/stream_reader.h"
#include "support/payload_load.h"

namespace halvik {
namespace {

// The time targets above hold only for this side length; BM_ImageSize also halves it for its
// source.
constexpr int32_t kSize = 1024;

// A canvas of the given size and colour, computed.
void loadSized(BitmapOperator& op, int32_t width, int32_t height, Color colour) {
  // The reader takes these bytes in sequence, so the order and width of the writes must match what
  // the operator's loader expects: width, height, one byte, then the packed colour.
  StreamWriter w;
  w.writeI32(width);
  w.writeI32(height);
  w.writeU8(0);
  w.writeU32(colour.packed());
  StreamReader reader(w.bytes());
  test::loadPayload(op, reader);
}

// The constructor computes the canvas, so its fill happens before any timing. Benchmarks declare
// it ahead of the operator that receives its address, so it is destroyed after that operator.
struct SizedCanvas {
  Canvas canvas;
  SizedCanvas(int32_t width, int32_t height, Color colour) {
    loadSized(canvas, width, height, colour);
    canvas.compute();
  }
};

// Recomputes op each iteration as a changed parameter would make it.
void run(benchmark::State& state, BitmapOperator& op) {
  state.counters["workers"] = rowBandWorkers();
  for (auto _ : state) {
    // Only op is invalidated, not its inputs, which were computed before the loop.
    op.invalidate();
    op.compute();
    benchmark::DoNotOptimize(op.bitmap().pixels.data());
  }
  // One item is one element of the output bitmap, read after the loop. BM_ImageSize is therefore
  // rated by its 1024 x 1024 result, not by its 512 x 512 source.
  state.SetItemsProcessed(state.iterations() * int64_t(op.bitmap().pixels.size()));
}

// The timed operator is the source itself, already computed once by its constructor, so the first
// iteration is not its first compute.
void BM_Canvas(benchmark::State& state) {
  SizedCanvas source(kSize, kSize, rgba(10, 20, 30, 255));
  run(state, source.canvas);
}
BENCHMARK(BM_Canvas)->Unit(benchmark::kMillisecond);

void BM_Rect(benchmark::State& state) {
  SizedCanvas source(kSize, kSize, rgba(10, 20, 30, 200));
  Rect op;
  op.connectInput(&source.canvas);
  // Both this alpha (160) and the source's (200) are partial, so neither colour is opaque or fully
  // clear.
  op.colour.setValue(rgba(200, 100, 50, 160));
  run(state, op);
}
BENCHMARK(BM_Rect)->Unit(benchmark::kMillisecond);

void BM_Gradient(benchmark::State& state) {
  SizedCanvas source(kSize, kSize, rgba(10, 20, 30, 200));
  Gradient op;
  op.connectInput(&source.canvas);
  op.mode.setValue(int32_t(state.range(0)));
  op.end.setValue({200, 180});
  op.exponents.setValue(rgba(100, 128, 140, 128));
  op.endColour.setValue(rgba(255, 200, 100, 255));
  run(state, op);
}
BENCHMARK(BM_Gradient)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_Radial(benchmark::State& state) {
  SizedCanvas source(kSize, kSize, rgba(10, 20, 30, 200));
  Radial op;
  op.connectInput(&source.canvas);
  op.mode.setValue(int32_t(state.range(0)));
  op.radius.setValue(300);
  op.outerColour.setValue(rgba(255, 200, 100, 255));
  run(state, op);
}
BENCHMARK(BM_Radial)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_Merge(benchmark::State& state) {
  SizedCanvas base(kSize, kSize, rgba(200, 100, 50, 255));
  SizedCanvas layer(kSize, kSize, rgba(100, 200, 0, 128));
  Merge op;
  // connectInput takes no slot, so call order alone tells the inputs apart: the opaque base first,
  // then the layer with alpha 128.
  op.connectInput(&base.canvas);
  op.connectInput(&layer.canvas);
  op.blendFunction.setValue(int32_t(state.range(0)));
  op.alphaRule.setValue(int32_t(state.range(1)));
  run(state, op);
}
// Each pair is blendFunction, then alphaRule: {3, 2} runs blend function 3 with alpha rule 2.
BENCHMARK(BM_Merge)->Args({0, 0})->Args({1, 0})->Args({3, 2})->Args({4, 5})->Args({14, 3})->Unit(
    benchmark::kMillisecond);

void BM_Transform2D(benchmark::State& state) {
  SizedCanvas source(kSize, kSize, rgba(10, 20, 30, 255));
  Transform2D op;
  op.connectInput(&source.canvas);
  op.rotation.setValue(37);
  op.zoom.setValue({300, 200});
  op.translation.setValue({13, -40});
  run(state, op);
}
BENCHMARK(BM_Transform2D)->Unit(benchmark::kMillisecond);

void BM_ImageSize(benchmark::State& state) {
  SizedCanvas source(kSize / 2, kSize / 2, rgba(10, 20, 30, 255));
  ImageSize op;
  // Unlike loadSized, the payload ends with the benchmark argument (0 or 1) instead of a colour,
  // so that helper cannot be used here.
  StreamWriter w;
  w.writeI32(kSize);
  w.writeI32(kSize);
  w.writeU8(0);
  w.writeI32(int32_t(state.range(0)));
  StreamReader reader(w.bytes());
  test::loadPayload(op, reader);
  op.connectInput(&source.canvas);
  run(state, op);
}
BENCHMARK(BM_ImageSize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PerlinNoise(benchmark::State& state) {
  SizedCanvas source(kSize, kSize, rgba(0, 0, 0, 255));
  PerlinNoise op;
  op.connectInput(&source.canvas);
  // This is the only parameter set, so a change to the operator's other defaults, such as the
  // octave count, shifts the measured time.
  op.tileable.setValue(int32_t(state.range(0)));
  run(state, op);
}
BENCHMARK(BM_PerlinNoise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvik
