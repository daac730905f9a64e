// Benchmark mode's figures and output: median, 95th percentile and worst of frame times,
// frames split among the parts by their play time, and a table and JSON document that name
// every part.
#include "app/benchmark.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/case_name.h"

namespace halvik {
namespace {

// Checks the summary of frame times, the sharing of frames among parts, and the table and JSON
// made from a report. The summary runs over a table of cases, each with its input and expected
// figures. The part and output tests mostly share reportOfTenFrames, whose frames take 1 to 10 ms,
// so that the expected figures can be worked out by hand.
struct SummaryCase {
  const char* name;
  std::vector<double> milliseconds;
  FrameTimeSummary expected;
};

class FrameTimes : public testing::TestWithParam<SummaryCase> {};

TEST_P(FrameTimes, SummariseMedianNinetyFifthPercentileAndWorst) {
  const FrameTimeSummary s = summariseFrameTimes(GetParam().milliseconds);
  EXPECT_EQ(s.frames, GetParam().expected.frames);
  EXPECT_DOUBLE_EQ(s.median, GetParam().expected.median);
  EXPECT_DOUBLE_EQ(s.p95, GetParam().expected.p95);
  EXPECT_DOUBLE_EQ(s.worst, GetParam().expected.worst);
}

// Several rows are out of order, so the summary can't rely on sorted input. The 95% rank is
// rounded up: 0.95 * 4 = 3.8 gives rank 4, and below 20 frames it is always the worst. For 21
// frames, 19.95 gives rank 20.
const SummaryCase kSummaryCases[] = {
    {"None", {}, {0, 0.0, 0.0, 0.0}},
    {"One", {4.0}, {1, 4.0, 4.0, 4.0}},
    {"OddCountTakesTheMiddle", {5.0, 1.0, 3.0}, {3, 3.0, 5.0, 5.0}},
    {"EvenCountAveragesTheMiddleTwo", {4.0, 1.0, 2.0, 3.0}, {4, 2.5, 4.0, 4.0}},
    // Nearest rank: the 19th of 20 sorted times; the 20th is the worst.
    {"TwentyFrames",
     {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
     {20, 10.5, 19.0, 20.0}},
    {"TwentyOneFramesRoundTheRankUp",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21},
     {21, 11.0, 20.0, 21.0}},
};
INSTANTIATE_TEST_SUITE_P(Cases, FrameTimes, testing::ValuesIn(kSummaryCases), test::CaseName());

BenchmarkReport reportOfTenFrames() {
  BenchmarkReport report;
  report.project = "demo.yaml";
  report.renderer = "llvmpipe";
  report.width = 320;
  report.height = 240;
  report.fps = 10;
  report.quality = 0;
  report.from = 0.0;
  report.to = 1.0;
  report.precomputeSeconds = 0.25;
  // Frame n took n + 1 ms; frames 0 to 9 at 0.0 to 0.9 s.
  std::vector<double> milliseconds;
  for (int n = 0; n < 10; ++n) milliseconds.push_back(n + 1.0);
  // Bounds between frames: a frame's time is its position in whole milliseconds, as drawn.
  const std::vector<ProjectPart> parts = {{"intro", 0.0f, 0.25f},
                                          {"main theme", 0.25f, 1.0f},
                                          {"overlap", 0.15f, 0.35f},
                                          {"after", 5.0f, 6.0f}};
  // The 0 is the number of the first measured frame; with the report's fps it gives each frame its
  // time.
  summariseParts(report, parts, 0, milliseconds);
  return report;
}

TEST(BenchmarkParts, AFrameCountsInEveryPartThatHoldsItsTime) {
  const BenchmarkReport report = reportOfTenFrames();
  // An assertion that stops the test, since the lines below index the parts.
  ASSERT_EQ(report.parts.size(), 4u);
  EXPECT_EQ(report.parts[0].times.frames, 3);  // 0.0, 0.1, 0.2
  EXPECT_DOUBLE_EQ(report.parts[0].times.worst, 3.0);
  EXPECT_EQ(report.parts[1].times.frames, 7);  // 0.3 .. 0.9
  // Frames 3 to 9 took 4 to 10 ms, and the middle of these seven is 7.
  EXPECT_DOUBLE_EQ(report.parts[1].times.median, 7.0);
  EXPECT_EQ(report.parts[2].times.frames, 2);  // 0.2, 0.3
  // Frames 2 and 3 took 3 and 4 ms, so the median is their mean.
  EXPECT_DOUBLE_EQ(report.parts[2].times.median, 3.5);
  // A part that no frame falls in keeps its entry, with a count of zero.
  EXPECT_EQ(report.parts[3].times.frames, 0);
  // The parts' counts add up to 12 because two frames lie in the overlap, but the whole counts
  // each frame once.
  EXPECT_EQ(report.whole.frames, 10);
  EXPECT_DOUBLE_EQ(report.whole.median, 5.5);
  EXPECT_DOUBLE_EQ(report.whole.worst, 10.0);
}

TEST(BenchmarkParts, FramesOfALaterRangeKeepTheirTimes) {
  BenchmarkReport report;
  report.fps = 4;
  // At 4 fps the five times belong to frames 4 to 8, at 1.0 to 2.0 s. A part's end is exclusive,
  // so the last one is left out. If numbering began at 0, only one frame would reach the part.
  summariseParts(report, {{"second half", 1.0f, 2.0f}}, 4, {1.0, 2.0, 3.0, 4.0, 5.0});
  EXPECT_EQ(report.parts[0].times.frames, 4) << "frames 4 to 7 (1.0 to 1.75 s); 8 is at 2 s";
}

TEST(BenchmarkOutput, TheTableAndTheJsonNameEveryPart) {
  const BenchmarkReport report = reportOfTenFrames();
  const std::string table = benchmarkTable(report);
  // The table shows quality 0 as "quality low" and the precompute time with three decimals.
  for (const char* words :
       {"intro", "main theme", "overlap", "after", "whole demo", "precompute: 0.250 s", "320x240",
        "quality low", "10 fps", "headless", "median ms", "95% ms", "worst ms"}) {
    EXPECT_NE(table.find(words), std::string::npos) << words << " in\n" << table;
  }
  // reportOfTenFrames doesn't say where its parts come from, so this checks the wording for the
  // default.
  EXPECT_NE(table.find("the clips of the first track"), std::string::npos)
      << "undeclared parts are said to be the first track's clips";

  // parse throws on malformed text, which fails the test before any value is compared.
  const nlohmann::json json = nlohmann::json::parse(benchmarkJson(report));
  EXPECT_EQ(json["project"], "demo.yaml");
  EXPECT_EQ(json["fps"], 10);
  EXPECT_EQ(json["precomputeSeconds"], 0.25);
  EXPECT_EQ(json["whole"]["frames"], 10);
  // For ten frames 0.95 * 10 = 9.5 rounds up to rank 10, the slowest frame.
  EXPECT_EQ(json["whole"]["p95Ms"], 10.0);
  ASSERT_EQ(json["parts"].size(), 4u);
  EXPECT_EQ(json["parts"][1]["name"], "main theme");
  EXPECT_EQ(json["parts"][1]["frames"], 7);
  EXPECT_EQ(json["parts"][1]["medianMs"], 7.0);
  // The bounds are floats, and 0.25 and 1.0 are exact in binary, so plain equality works. A bound
  // such as 0.15f would not equal the double 0.15.
  EXPECT_EQ(json["parts"][1]["start"], 0.25);
  EXPECT_EQ(json["parts"][1]["end"], 1.0);
}

}  // namespace
}  // namespace halvik
