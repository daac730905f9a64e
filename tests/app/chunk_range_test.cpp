// The frames of a chunk: an export's range (--from, --to, --fps) split into N consecutive
// parts that together hold every frame exactly once, whatever the counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/exporter.h"
#include "support/case_name.h"

namespace halvik {
namespace {

struct ChunkCase {
  const char* name;
  double from, to;
  int fps;
  int index, count;
  int64_t first, end;  // the chunk's frames [first, end)
};

class ChunkRange : public testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkRange, IsThePartOfTheExportsFrames) {
  const ChunkCase& c = GetParam();
  const FrameRange chunk = chunkFrameRange(exportFrameRange(c.from, c.to, c.fps), c.index, c.count);
  EXPECT_EQ(chunk.first, c.first);
  EXPECT_EQ(chunk.end, c.end);
}

const ChunkCase kChunkCases[] = {
    {"OneChunkIsTheWholeRange", 0, 2, 10, 1, 1, 0, 20},
    {"EvenSplitFirst", 0, 2, 10, 1, 4, 0, 5},
    {"EvenSplitLast", 0, 2, 10, 4, 4, 15, 20},
    // 10 frames in 3: 3, 3, 4.
    {"UnevenSplitFirst", 0, 1, 10, 1, 3, 0, 3},
    {"UnevenSplitMiddle", 0, 1, 10, 2, 3, 3, 6},
    {"UnevenSplitLastTakesTheRest", 0, 1, 10, 3, 3, 6, 10},
    // 3 frames in 5 chunks: chunks 2, 4 and 5 hold one frame each, 1 and 3 none.
    {"MoreChunksThanFramesEmptyFirstChunk", 0, 0.3, 10, 1, 5, 0, 0},
    {"MoreChunksThanFramesFullChunk", 0, 0.3, 10, 2, 5, 0, 1},
    {"MoreChunksThanFramesEmptyChunk", 0, 0.3, 10, 3, 5, 1, 1},
    {"MoreChunksThanFramesLastChunk", 0, 0.3, 10, 5, 5, 2, 3},
    // --from 2.5 --to 4 at 30 fps: frames 75 .. 119, numbered as in the whole export.
    {"FromAndToFirstChunk", 2.5, 4, 30, 1, 2, 75, 97},
    {"FromAndToSecondChunk", 2.5, 4, 30, 2, 2, 97, 120},
    // 0.1 s at 30 fps lies on frame 3 even though 0.1 * 30 is a hair above 3.
    {"FromOnAFrameBoundary", 0.1, 0.2, 30, 1, 1, 3, 6},
    {"SixtyFpsWholeDemoLastChunk", 0, 196, 60, 16, 16, 11025, 11760},
    {"IndexPastTheCountIsEmpty", 0, 1, 10, 4, 3, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, ChunkRange, testing::ValuesIn(kChunkCases), test::CaseName());

TEST(ChunkRanges, HoldEveryFrameExactlyOnceInOrder) {
  for (int64_t frames : {1, 2, 7, 60, 61, 1000, 11760}) {
    for (int count : {1, 2, 3, 7, 16, 59, 64, 1500}) {
      const FrameRange whole{40, 40 + frames};
      std::vector<int> seen(size_t(frames), 0);
      int64_t next = whole.first;
      int64_t shortest = frames, longest = 0;
      for (int k = 1; k <= count; ++k) {
        const FrameRange chunk = chunkFrameRange(whole, k, count);
        ASSERT_EQ(chunk.first, next) << frames << " frames, chunk " << k << "/" << count;
        ASSERT_LE(chunk.first, chunk.end);
        for (int64_t n = chunk.first; n < chunk.end; ++n) ++seen[size_t(n - whole.first)];
        next = chunk.end;
        shortest = std::min(shortest, chunk.end - chunk.first);
        longest = std::max(longest, chunk.end - chunk.first);
      }
      EXPECT_EQ(next, whole.end) << frames << " frames in " << count;
      for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << "frame " << i;
      EXPECT_LE(longest - shortest, 1) << frames << " frames in " << count;
    }
  }
}

}  // namespace
}  // namespace halvik
