// Text: one 48-point line on a 1024 x 1024 bitmap, computed again and again as an animated
// parameter would make it.
#include <benchmark/benchmark.h>

#include "bitmap/text.h"

namespace halvik {
namespace {

// A 1024 x 1024 input, so that Text takes its size.
class SizedInput : public BitmapOperator {
 public:
  SizedInput() : BitmapOperator(1024, 1024) {}
  int32_t typeId() const override { return 9000; }
  void prepareSize() override {}
  void compute() override { markClean(); }
};

void BM_TextLine48Point(benchmark::State& state) {
  SizedInput input;
  Text text;
  text.connectInput(&input);
  text.setText("The quick brown fox jumps over the lazy dog");
  text.position.setValue(Int2{8, 64});
  text.size.setValue(12);  // 12 x 1024 / 256 = 48 points
  text.renderingHint.setValue(int32_t(state.range(0)));
  text.compute();  // opens the font
  int32_t frame = 0;
  for (auto _ : state) {
    text.colour.setValue(rgba(uint8_t(frame++), 40, 200, 255));
    text.compute();
    benchmark::DoNotOptimize(text.bitmap().pixels.data());
  }
}
BENCHMARK(BM_TextLine48Point)->Arg(3)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvik
