// Row bands: every row is computed once, and the large kernels give the same pixels whatever
// the number of workers (one, or more than the machine has, so bands are uneven).
#include "bitmap/row_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "bitmap/fills.h"
#include "bitmap/merge.h"
#include "bitmap/perlin_noise.h"
#include "bitmap/transforms.h"
#include "bitmap_fixtures.h"
#include "support/case_name.h"

namespace halvik {
namespace {

// Restores the default worker count after a test that changes it.
class RowBandsTest : public testing::Test {
 protected:
  void TearDown() override { setRowBandWorkers(defaultWorkers_); }
  // Read while the fixture is constructed, so before a test body can change the count.
  int defaultWorkers_ = rowBandWorkers();
};

TEST_F(RowBandsTest, EveryRowOnceAndNestedCallsStayOnTheirThread) {
  setRowBandWorkers(5);
  const int32_t height = 1000;
  // Bands may run at the same time, so the counters they share are atomic. A skipped row would end
  // at 0 and one in two bands at 2.
  std::vector<std::atomic<int>> visits(static_cast<size_t>(height));
  std::atomic<int> nestedRows{0};
  forEachRowBand(1000, height, [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) visits[size_t(y)].fetch_add(1);
    // A kernel that splits again from inside a band runs that split as one band.
    forEachRowBand(1000, 1000, [&](int32_t innerFirst, int32_t innerEnd) {
      EXPECT_EQ(innerFirst, 0);
      EXPECT_EQ(innerEnd, 1000);
      nestedRows.fetch_add(1);
    });
  });
  for (int32_t y = 0; y < height; ++y) ASSERT_EQ(visits[size_t(y)].load(), 1) << "row " << y;
  EXPECT_GE(nestedRows.load(), 2);  // several bands, each with its nested call
}

TEST_F(RowBandsTest, SmallPicturesAndOneWorkerRunAsOneBand) {
  struct Case {
    int workers;
    int32_t width, height;
  };
  // Each case rules out a split for a different reason: 10000 pixels are too few, one worker has
  // nobody to share with, and a picture of one row has nothing to divide.
  for (const Case& c : {Case{8, 100, 100}, Case{1, 2000, 2000}, Case{8, 70000, 1}}) {
    setRowBandWorkers(c.workers);
    // A plain int is enough only because a single call is expected.
    int calls = 0;
    forEachRowBand(c.width, c.height, [&](int32_t first, int32_t end) {
      ++calls;
      EXPECT_EQ(first, 0);
      EXPECT_EQ(end, c.height);
    });
    EXPECT_EQ(calls, 1) << c.workers << " workers, " << c.width << "x" << c.height;
  }
}

// ---- The kernels: one worker against several ----

constexpr int32_t kWidth = 1024, kHeight = 640;

// Owns the bitmaps along with the operator connected to them. op is declared after source and
// layer, so it is destroyed before them and does not outlive its inputs. A build function must
// fill op; the bitmaps it does not need stay null.
struct Graph {
  std::unique_ptr<test::FixedBitmap> source, layer;
  std::unique_ptr<BitmapOperator> op;
  std::function<void(BitmapOperator&)> computeAll = [](BitmapOperator& op) { op.compute(); };
};

struct KernelCase {
  const char* name;
  // Called once per worker count, so two calls must build equal graphs; fixed seeds and fixed
  // parameters see to that.
  std::function<void(Graph&)> build;
};

std::unique_ptr<test::FixedBitmap> randomBitmap(int32_t width, int32_t height, unsigned seed) {
  auto bitmap = std::make_unique<test::FixedBitmap>(width, height);
  std::mt19937 rng(seed);
  test::fillRandom(bitmap->bitmap(), rng);
  return bitmap;
}

// Gives the operator a random 1024 x 640 source as its first input and hands both to the graph.
// The returned reference stays valid because moving the unique_ptr leaves the object where it is.
template <class Op>
Op& over(Graph& g, std::unique_ptr<Op> op) {
  g.source = randomBitmap(kWidth, kHeight, 7);
  op->connectInput(g.source.get());
  Op& ref = *op;
  g.op = std::move(op);
  return ref;
}

KernelCase gradient(const char* name, int32_t mode) {
  return {name, [mode](Graph& g) {
            Gradient& op = over(g, std::make_unique<Gradient>());
            op.mode.setValue(mode);
            op.start.setValue(Int2{-30, 40});
            op.end.setValue(Int2{200, 300});
            op.startColour.setValue(rgba(250, 10, 30, 200));
            op.endColour.setValue(rgba(5, 90, 240, 90));
          }};
}

KernelCase radial(const char* name, int32_t mode) {
  return {name, [mode](Graph& g) {
            Radial& op = over(g, std::make_unique<Radial>());
            op.mode.setValue(mode);
            op.centre.setValue(Int2{100, 140});
            op.radius.setValue(300);
            op.innerColour.setValue(rgba(250, 200, 30, 220));
            op.outerColour.setValue(rgba(5, 90, 240, 60));
          }};
}

const KernelCase kKernels[] = {
    gradient("GradientClamped", 0),
    gradient("GradientMirrored", 1),
    gradient("GradientRepeated", 3),
    radial("RadialInner", 0),
    radial("RadialRing", 1),
    radial("RadialRepeated", 3),
    radial("RadialUnknownMode", 9),
    {"RectOverASource",
     [](Graph& g) {
       Rect& op = over(g, std::make_unique<Rect>());
       op.position.setValue(Int2{30, 50});
       op.size.setValue(Int2{120, 90});
       op.colour.setValue(rgba(200, 100, 50, 160));
     }},
    {"Transform2DRotatedAndZoomed",
     [](Graph& g) {
       Transform2D& op = over(g, std::make_unique<Transform2D>());
       op.rotation.setValue(37);
       op.zoom.setValue(Int2{420, 600});
       op.translation.setValue(Int2{17, -9});
     }},
    {"ImageSizeBilinear",
     [](Graph& g) {
       // Built without over, because the source needs a size of its own: 333 x 251 is scaled up to
       // 1324 x 840, which makes the output large enough to split.
       auto op = std::make_unique<ImageSize>();
       op->filter.setValue(1);
       op->storedSize = BitmapSize{kWidth + 300, kHeight + 200};
       op->payloadLoaded();
       g.source = randomBitmap(333, 251, 9);
       op->connectInput(g.source.get());
       g.op = std::move(op);
     }},
    {"PerlinNoise",
     [](Graph& g) {
       auto noise = std::make_unique<PerlinNoise>();  // the default 512 x 512
       noise->octaves.setValue(6);
       noise->seed.setValue(42);
       g.op = std::move(noise);
     }},
    {"PerlinNoiseTiled",
     [](Graph& g) {
       auto noise = std::make_unique<PerlinNoise>();
       noise->octaves.setValue(4);
       noise->tileable.setValue(1);
       g.op = std::move(noise);
     }},
    {"MergeTwoLayersOverShifted",
     [](Graph& g) {
       Merge& op = over(g, std::make_unique<Merge>());
       // over has already connected source, so the inputs are, in order, source, layer and source
       // again.
       g.layer = randomBitmap(700, 500, 11);
       op.connectInput(g.layer.get());
       op.connectInput(g.source.get());
       op.blendFunction.setValue(0);
       op.alphaRule.setValue(0);
       op.offset.setValue(Int2{-60, 35});
     }},
    {"MergeAlphaOnlyRuleReadsThePreviousComputesAlphas",
     [](Graph& g) {
       Merge& op = over(g, std::make_unique<Merge>());
       g.layer = randomBitmap(kWidth, kHeight, 12);
       op.connectInput(g.layer.get());
       // Two computes on the same operator: the one with rule 0 leaves alphas in the output for
       // the one with rule 1 to work from. The default single compute would not set up that
       // earlier state.
       g.computeAll = [](BitmapOperator& merge) {
         auto& m = static_cast<Merge&>(merge);
         m.alphaRule.setValue(0);
         m.compute();
         m.alphaRule.setValue(1);
         m.compute();
       };
     }},
};

// RowBandsTest brings the TearDown that restores the worker count, WithParamInterface the
// parameter that TEST_P needs.
class RowBandKernels : public RowBandsTest, public testing::WithParamInterface<KernelCase> {};

// Builds a fresh graph for each call, so nothing computed with one worker count reaches the next.
// The result is returned by value, since the graph is gone when the function ends.
PixelBuffer computeWith(const KernelCase& c, int workers) {
  setRowBandWorkers(workers);
  Graph g;
  c.build(g);
  g.computeAll(*g.op);
  return g.op->bitmap();
}

TEST_P(RowBandKernels, SameResultWithOneWorkerAndWithThree) {
  const PixelBuffer single = computeWith(GetParam(), 1);
  // Three workers cannot share 640 rows evenly: 3 x 213 leaves one over.
  const PixelBuffer banded = computeWith(GetParam(), 3);
  // Below this size the work is not split whatever the worker count, and the test would compare
  // one band with one band.
  ASSERT_GE(int64_t(single.width) * single.height, kRowBandMinimumPixels);
  EXPECT_EQ(test::firstDifference(single, banded), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RowBandKernels, testing::ValuesIn(kKernels), test::CaseName());

}  // namespace
}  // namespace halvik
