// Exports split into chunks (--chunk K/N) with the built player: each chunk is a silent
// segment that starts on a key frame, and the segments joined by ffmpeg's concat demuxer
// without re-encoding decode to the frames of a single export, frame for frame. The project
// has particles, so a chunk that starts late must have caught its simulation up exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "particle_project.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::runProgram;

const std::string kParticles = test::particleProjectText(2);

class ChunkedExport : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::makeScratchDirectory("halvik_chunk_test");
    std::ofstream(dir_ / "particles.yaml") << kParticles;
  }
  void TearDown() override { fs::remove_all(dir_); }

  ProcessResult player(std::vector<std::string> arguments) const {
    const std::vector<std::string> common = {
        HALVIK_PLAYER_PATH, "--project", "particles.yaml", "--size", "64x48", "--fps", "10",
        "--from",           "0.5",       "--to",           "2.5"};
    arguments.insert(arguments.begin(), common.begin(), common.end());
    return runProgram(arguments, {}, dir_);
  }
  // The output of an ffmpeg or ffprobe command line, run in the test folder.
  std::string tool(const std::vector<std::string>& arguments) const {
    const ProcessResult run = runProgram(arguments, {}, dir_);
    EXPECT_EQ(run.exitCode, 0) << arguments[0] << ": " << run.err;
    return run.out;
  }
  // Each decoded video frame's timestamps and checksum.
  std::string frameChecksums(const std::string& file) const {
    return tool(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:v", "-f", "framemd5", "-"});
  }

  fs::path dir_;
};

TEST_F(ChunkedExport, SegmentsJoinIntoTheFramesOfASingleExport) {
  const ProcessResult single = player({"--export", "single.mkv", "--encoder-quality", "0"});
  ASSERT_EQ(single.exitCode, 0) << single.err;

  // 20 frames in 3 chunks (6, 7 and 7 frames); the concat list carries each segment's exact
  // length, as the container's rounded one would shift the later segments.
  constexpr int kChunks = 3;
  const int firsts[kChunks + 1] = {5, 11, 18, 25};
  std::ostringstream list;
  for (int k = 1; k <= kChunks; ++k) {
    const std::string segment = "chunk" + std::to_string(k) + ".mp4";
    const ProcessResult chunk = player({"--export", segment, "--encoder-quality", "0", "--chunk",
                                        std::to_string(k) + "/" + std::to_string(kChunks)});
    ASSERT_EQ(chunk.exitCode, 0) << chunk.err;
    const std::string streams = tool({"ffprobe", "-v", "error", "-show_entries",
                                      "stream=codec_type,nb_frames", "-of", "csv=p=0", segment});
    EXPECT_EQ(streams, "video," + std::to_string(firsts[k] - firsts[k - 1]) + "\n")
        << "chunk " << k << ": only video, its own frames";
    const std::string firstPacket =
        tool({"ffprobe", "-v", "error", "-select_streams", "v", "-read_intervals", "%+#1",
              "-show_entries", "packet=flags", "-of", "csv=p=0", segment});
    EXPECT_EQ(firstPacket.substr(0, 1), "K") << "chunk " << k << " starts on a key frame";
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.6f", (firsts[k] - firsts[k - 1]) / 10.0);
    list << "file '" << segment << "'\nduration " << duration << "\n";
  }
  std::ofstream(dir_ / "segments.txt") << list.str();
  tool({"ffmpeg", "-nostdin", "-v", "error", "-f", "concat", "-safe", "0", "-i", "segments.txt",
        "-c", "copy", "joined.mkv"});

  const std::string expected = frameChecksums("single.mkv");
  ASSERT_NE(expected, "");
  int decoded = 0;
  std::istringstream lines(expected);
  for (std::string line; std::getline(lines, line);) decoded += line.rfind('#', 0) != 0;
  EXPECT_EQ(decoded, 20);
  EXPECT_EQ(frameChecksums("joined.mkv"), expected);
}

TEST_F(ChunkedExport, FramesOfAChunkKeepTheirNumbersInTheWholeRange) {
  const ProcessResult run = player({"--frames", "shots", "--chunk", "2/3"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_ / "shots")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (int n = 11; n < 18; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", n);
    expected.push_back(name);
  }
  EXPECT_EQ(names, expected);
}

TEST_F(ChunkedExport, AChunkWithoutFramesIsAnError) {
  const ProcessResult run = player({"--export", "empty.mp4", "--chunk", "1/30"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("halvik: export: chunk 1/30 holds no frame (the range has 20)"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "empty.mp4"));
}

}  // namespace
}  // namespace halvik
