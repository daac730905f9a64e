// halvik-tool farm: the ffmpeg command that joins the segments, the concat list's exact
// lengths, and whole farms run with GNU parallel: on local slots and over ssh (an sshd on
// 127.0.0.1 with throwaway keys), a killed chunk tried again, a chunk that always fails, and
// Ctrl-C. A lossless farm's video must decode to a single export's frames (ffmpeg's
// framemd5); the project has particles, so every chunk must catch its simulation up exactly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/exporter.h"
#include "app/particle_project.h"
#include "support/case_name.h"
#include "support/requirements.h"
#include "tool_fixtures.h"

namespace halvik::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- The join's command line ----

// The value after `option`, or "(absent)".
std::string valueOf(const std::vector<std::string>& a, const std::string& option) {
  const auto at = std::find(a.begin(), a.end(), option);
  return at == a.end() || at + 1 == a.end() ? "(absent)" : *(at + 1);
}

struct JoinCase {
  const char* name;
  const char* output;
  bool sound;
  const char* audioCodec;  // as a single export of that container encodes the sound
};

class SegmentJoin : public testing::TestWithParam<JoinCase> {};

TEST_P(SegmentJoin, ReadsTheListCopiesTheVideoAndKeepsTheSoundtrackAsAnExportHasIt) {
  const JoinCase& c = GetParam();
  ExportOptions options;
  options.path = c.output;
  options.fps = 30;
  options.encoderQuality = 0;
  const ExportAudio audio{48000, 2};
  const std::vector<std::string> exporting =
      ffmpegArguments(options, "joined", c.sound ? &audio : nullptr);
  const std::vector<std::string> a = tool::segmentJoinArguments(exporting, "segments.txt");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.front(), "ffmpeg");
  EXPECT_EQ(a.back(), "joined");
  // The list is the first input, read by the concat demuxer with paths as written.
  const auto firstInput = std::find(a.begin(), a.end(), "-i");
  ASSERT_NE(firstInput, a.end());
  EXPECT_EQ(*(firstInput + 1), "segments.txt");
  EXPECT_EQ(*(firstInput - 1), "0");
  EXPECT_EQ(*(firstInput - 2), "-safe");
  EXPECT_EQ(*(firstInput - 3), "concat");
  for (const char* gone : {"rawvideo", "pipe:0", "-crf", "-preset", "-pix_fmt", "libx264"}) {
    EXPECT_EQ(std::find(a.begin(), a.end(), gone), a.end()) << gone;
  }
  EXPECT_EQ(valueOf(a, "-c:v"), "copy");
  // Everything after the raw frames' input is the export's, but for the video encoder.
  const auto tailOf = [](const std::vector<std::string>& v, const char* from) {
    std::vector<std::string> tail(std::find(v.begin(), v.end(), from), v.end());
    std::vector<std::string> kept;
    for (size_t i = 0; i < tail.size(); ++i) {
      if (tail[i] == "-preset" || tail[i] == "-crf" || tail[i] == "-pix_fmt") {
        ++i;
      } else if (tail[i] == "-c:v") {
        ++i;
      } else {
        kept.push_back(tail[i]);
      }
    }
    return kept;
  };
  EXPECT_EQ(tailOf(a, "-map"), tailOf(exporting, "-map"));
  if (c.sound) {
    // The raw sound comes in as an export's does, on the second input, and is encoded alike.
    const auto secondInput = std::find(firstInput + 1, a.end(), "-i");
    ASSERT_NE(secondInput, a.end());
    EXPECT_EQ(*(secondInput + 1), "pipe:3");
    EXPECT_EQ(valueOf(a, "-ar"), "48000");
    EXPECT_EQ(valueOf(a, "-c:a"), c.audioCodec);
    EXPECT_EQ(std::count(a.begin(), a.end(), "-i"), 2);
  } else {
    EXPECT_EQ(std::count(a.begin(), a.end(), "-i"), 1);
    EXPECT_EQ(valueOf(a, "-c:a"), "(absent)");
  }
}

const JoinCase kJoinCases[] = {{"MkvWithSoundtrack", "out.mkv", true, "flac"},
                               {"Mp4WithSoundtrack", "out.mp4", true, "aac"},
                               {"Silent", "out.mkv", false, ""}};
INSTANTIATE_TEST_SUITE_P(Cases, SegmentJoin, testing::ValuesIn(kJoinCases), CaseName());

// ---- The concat list ----

struct ListCase {
  const char* name;
  int fps;
  std::vector<FrameRange> ranges;
  const char* expected;
};

class ConcatList : public testing::TestWithParam<ListCase> {};

TEST_P(ConcatList, GivesEachSegmentItsExactLength) {
  const ListCase& c = GetParam();
  std::vector<std::string> names;
  for (size_t i = 0; i < c.ranges.size(); ++i) names.push_back("chunk-" + std::to_string(i + 1));
  EXPECT_EQ(tool::concatList(names, c.ranges, c.fps), c.expected);
}

const ListCase kListCases[] = {
    // 40 frames at 60 fps are 0.6666... s: the lengths round so their sums stay exact.
    {"ThirdsOfASecond",
     60,
     {{0, 40}, {40, 80}, {80, 120}},
     "file 'chunk-1'\nduration 0.666667\nfile 'chunk-2'\nduration 0.666666\n"
     "file 'chunk-3'\nduration 0.666667\n"},
    {"LateStartAndUnevenChunks",
     10,
     {{5, 11}, {11, 18}},
     "file 'chunk-1'\nduration 0.600000\nfile 'chunk-2'\nduration 0.700000\n"},
    {"LongerThanASecond", 60, {{0, 150}}, "file 'chunk-1'\nduration 2.500000\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ConcatList, testing::ValuesIn(kListCases), CaseName());

TEST(ConcatListLengths, AddUpToEveryChunksStartTimeInWholeMicroseconds) {
  for (const int fps : {7, 24, 30, 60, 144}) {
    const FrameRange whole{17, 17 + 11760};
    std::vector<FrameRange> chunks;
    std::vector<std::string> names;
    for (int k = 1; k <= 97; ++k) {
      chunks.push_back(chunkFrameRange(whole, k, 97));
      names.push_back("c");
    }
    std::istringstream list(tool::concatList(names, chunks, fps));
    long long start = (whole.first * 1000000LL + fps / 2) / fps;
    size_t k = 0;
    for (std::string line; std::getline(list, line);) {
      if (line.rfind("duration ", 0) != 0) continue;
      long long seconds = 0, micro = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "duration %lld.%6lld", &seconds, &micro), 2) << line;
      start += seconds * 1000000 + micro;
      const long long end = (chunks[k].end * 1000000LL + fps / 2) / fps;
      ASSERT_EQ(start, end) << fps << " fps, chunk " << k + 1;
      ++k;
    }
    EXPECT_EQ(k, chunks.size());
  }
}

// ---- The plan ----

struct PlanCase {
  const char* name;
  int64_t frames;
  int fps, slots, requested;
  int chunks;
};

class FarmPlan : public testing::TestWithParam<PlanCase> {};

TEST_P(FarmPlan, SplitsIntoEnoughChunksThatAreNotTooShort) {
  const PlanCase& c = GetParam();
  EXPECT_EQ(tool::farmChunkCount(c.frames, c.fps, c.slots, c.requested), c.chunks);
}

const PlanCase kPlans[] = {
    {"WholeDemoOnTwoSlotsFourPerSlot", 11760, 60, 2, 0, 8},
    {"WholeDemoOnSixteenSlotsNoneShorterThanFiveSeconds", 11760, 60, 16, 0, 39},
    {"TenSecondsOneChunkPerSlot", 600, 60, 2, 0, 2},
    {"ThirtySecondsBetween", 1800, 60, 2, 0, 6},
    {"FewerFramesThanSlots", 3, 10, 8, 0, 3},
    {"RequestedCountIsKept", 600, 60, 2, 50, 50},
    {"RequestedCountAtMostOnePerFrame", 20, 10, 2, 50, 20},
};
INSTANTIATE_TEST_SUITE_P(Cases, FarmPlan, testing::ValuesIn(kPlans), CaseName());

// ---- Farms ----

const std::string kMusic = "/usr/share/sounds/freedesktop/stereo/complete.oga";

const std::string kParticles = test::particleProjectText(2);

// 20 frames, 5 to 24.
const std::vector<std::string> kRange = {"--size", "64x48", "--fps", "10",
                                         "--from", "0.5",   "--to",  "2.5"};

class Farm : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    HALVIK_REQUIRE_OR_SKIP(fs::exists("/usr/bin/parallel"), "GNU parallel (parallel)");
    write("particles.yaml", kParticles);
  }

  ProcessResult farm(std::vector<std::string> arguments,
                     const std::vector<std::string>& range = kRange) const {
    arguments.insert(arguments.begin(), {HALVIK_TOOL_PATH, "farm", "particles.yaml"});
    arguments.insert(arguments.end(), range.begin(), range.end());
    return runProgram(arguments, {}, dir_);
  }
  ProcessResult singleExport(const std::string& output, std::vector<std::string> arguments,
                             const std::vector<std::string>& range = kRange) const {
    arguments.insert(arguments.begin(),
                     {HALVIK_PLAYER_PATH, "--project", "particles.yaml", "--export", output});
    arguments.insert(arguments.end(), range.begin(), range.end());
    return runProgram(arguments, {}, dir_);
  }
  // The output of ffmpeg or ffprobe, run in the scratch folder.
  std::string ffmpeg(const std::vector<std::string>& arguments) const {
    const ProcessResult run = runProgram(arguments, {}, dir_);
    EXPECT_EQ(run.exitCode, 0) << arguments[0] << ": " << run.err;
    return run.out;
  }
  std::string frameChecksums(const std::string& file) const {
    return ffmpeg(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:v", "-f", "framemd5", "-"});
  }
  // The streams' kinds and start times, and the file's duration.
  std::string streamTimes(const std::string& file) const {
    return ffmpeg({"ffprobe", "-v", "error", "-show_entries",
                   "stream=codec_type,start_time:format=duration", "-of", "csv=p=0", file});
  }
  // Every video packet's timestamp and duration, in presentation order.
  std::string videoTimestamps(const std::string& file) const {
    std::istringstream lines(
        ffmpeg({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                "packet=pts_time,duration_time", "-of", "csv=p=0", file}));
    std::vector<std::string> sorted;
    for (std::string line; std::getline(lines, line);) sorted.push_back(line);
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return std::stod(a) < std::stod(b);
    });
    std::string text;
    for (const std::string& line : sorted) text += line + "\n";
    return text;
  }
  // What is left in the scratch folder besides the given files.
  std::vector<std::string> leftovers(std::vector<std::string> expected) const {
    expected.push_back("particles.yaml");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) left.push_back(name);
    }
    return left;
  }
  // A player that runs the real one, after `prelude` (a POSIX sh fragment; $* holds the
  // arguments, among them --chunk=K/N).
  std::string wrappedPlayer(const std::string& prelude) const {
    const std::string path =
        write("player.sh", "#!/bin/sh\n" + prelude + "\nexec '" HALVIK_PLAYER_PATH "' \"$@\"\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
};

TEST_F(Farm, LosslessVideoDecodesToTheFramesOfASingleExport) {
  HALVIK_REQUIRE_OR_SKIP(fs::exists(kMusic),
                         "the freedesktop sound theme (sound-theme-freedesktop)");
  const std::vector<std::string> quality = {"--encoder-quality", "0", "--music", kMusic};
  const ProcessResult single = singleExport("single.mkv", quality);
  ASSERT_EQ(single.exitCode, 0) << single.err;
  std::vector<std::string> arguments = {"-o", "farm.mkv", "--jobs", "2", "--chunks", "5"};
  arguments.insert(arguments.end(), quality.begin(), quality.end());
  const ProcessResult run = farm(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const std::string expected = frameChecksums("single.mkv");
  EXPECT_NE(expected.find("\n0,         19,"), std::string::npos) << expected;
  EXPECT_EQ(frameChecksums("farm.mkv"), expected);
  // The soundtrack is muxed once, as a single export muxes it: same streams, same times, and
  // the picture and the sound both start at 0.
  EXPECT_EQ(streamTimes("farm.mkv"), "video,0.000000\naudio,0.000000\n2.000000\n");
  EXPECT_EQ(streamTimes("farm.mkv"), streamTimes("single.mkv"));
  EXPECT_EQ(ffmpeg({"ffmpeg", "-v", "error", "-i", "farm.mkv", "-map", "0:a", "-c", "copy", "-f",
                    "framemd5", "-"}),
            ffmpeg({"ffmpeg", "-v", "error", "-i", "single.mkv", "-map", "0:a", "-c", "copy", "-f",
                    "framemd5", "-"}));
  EXPECT_NE(run.err.find("farm: 5/5 chunks, 20/20 frames"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("joining and muxing"), std::string::npos) << run.err;
  EXPECT_EQ(leftovers({"single.mkv", "farm.mkv"}), std::vector<std::string>{})
      << "no segment or temporary folder is left";
}

TEST_F(Farm, DefaultEncodingKeepsTheFrameCountTimestampsAndDuration) {
  // Chunks of 10 frames at 30 fps last a third of a second: no whole number of milliseconds.
  const std::vector<std::string> range = {"--size", "64x48", "--fps", "30",
                                          "--from", "0.5",   "--to",  "1.5"};
  const ProcessResult single = singleExport("single.mp4", {"--music", kMusic}, range);
  ASSERT_EQ(single.exitCode, 0) << single.err;
  const ProcessResult run =
      farm({"-o", "farm.mp4", "--jobs", "2", "--chunks", "3", "--music", kMusic}, range);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string expected = videoTimestamps("single.mp4");
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 30);
  EXPECT_EQ(videoTimestamps("farm.mp4"), expected);
  EXPECT_EQ(streamTimes("farm.mp4"), streamTimes("single.mp4"));
  // The sound is the export's, encoded once over the whole: the same AAC packets.
  const auto soundPackets = [&](const char* file) {
    return ffmpeg(
        {"ffmpeg", "-v", "error", "-i", file, "-map", "0:a", "-c", "copy", "-f", "framemd5", "-"});
  };
  EXPECT_NE(soundPackets("single.mp4"), "");
  EXPECT_EQ(soundPackets("farm.mp4"), soundPackets("single.mp4"));
}

TEST_F(Farm, WithoutAnEndTheVideoLastsAsLongAsASingleExport) {
  // The music lasts about a second, the clips 10 s: the demo, and the video, last until both
  // have ended, with silence after the music.
  HALVIK_REQUIRE_OR_SKIP(fs::exists(kMusic),
                         "the freedesktop sound theme (sound-theme-freedesktop)");
  const std::vector<std::string> range = {"--size", "64x48", "--fps", "2", "--music", kMusic};
  const ProcessResult single = singleExport("single.mkv", {}, range);
  ASSERT_EQ(single.exitCode, 0) << single.err;
  const ProcessResult run = farm({"-o", "farm.mkv", "--jobs", "2", "--chunks", "2"}, range);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(streamTimes("farm.mkv"), "video,0.000000\naudio,0.000000\n10.000000\n");
  EXPECT_EQ(streamTimes("farm.mkv"), streamTimes("single.mkv"));
  EXPECT_NE(run.err.find("farm: 20 frames (0.000 s to 10.000 s"), std::string::npos) << run.err;
  // A short soundtrack is reported as a single export reports it, before the rendering.
  EXPECT_LT(run.err.find("farm: music: " + kMusic), run.err.find("farm: 20 frames")) << run.err;
}

TEST_F(Farm, ASoundtrackItCannotReadIsSaidBeforeTheRenderAndTheVideoIsSilent) {
  // As a single export: the video is made, without sound, and says so first.
  const ProcessResult run =
      farm({"-o", "farm.mkv", "--jobs", "2", "--chunks", "2", "--music", "missing.ogg"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const size_t said = run.err.find("; the video has no sound");
  ASSERT_NE(said, std::string::npos) << run.err;
  EXPECT_LT(said, run.err.find("farm: 2/2 chunks")) << run.err;
  EXPECT_EQ(streamTimes("farm.mkv"), "video,0.000000\n2.000000\n");
}

TEST_F(Farm, AKilledChunkIsTriedAgainAndTheVideoIsStillExact) {
  const std::string killed = path("killed-once");
  const std::string player =
      wrappedPlayer("case \"$*\" in *--chunk=2/*) [ -e '" + killed + "' ] || { : > '" + killed +
                    "'; kill -KILL $$; } ;; esac");
  const ProcessResult single = singleExport("single.mkv", {"--encoder-quality", "0"});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  const ProcessResult run = farm({"-o", "farm.mkv", "--player", player, "--jobs", "2", "--chunks",
                                  "3", "--retries", "1", "--encoder-quality", "0"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::exists(killed)) << "chunk 2 was killed once";
  EXPECT_EQ(frameChecksums("farm.mkv"), frameChecksums("single.mkv"));
}

TEST_F(Farm, AChunkThatAlwaysFailsStopsTheFarmNamingItselfAndLeavesNoVideo) {
  const std::string player = wrappedPlayer(
      "case \"$*\" in *--chunk=3/*) echo 'halvik: export: the disk is on fire' >&2; exit 1 ;; "
      "esac");
  const ProcessResult run = farm(
      {"-o", "farm.mkv", "--player", player, "--jobs", "2", "--chunks", "4", "--retries", "1"});
  EXPECT_EQ(run.exitCode, 1);
  std::vector<std::string> errors;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("halvik-tool:", 0) == 0) errors.push_back(line);
  }
  EXPECT_EQ(errors,
            std::vector<std::string>{
                "halvik-tool: farm: chunk 3/4 (frames 15 to 19) failed 2 times, last on "
                "this machine: halvik: export: the disk is on fire; nothing was written"})
      << run.err;
  EXPECT_EQ(leftovers({"player.sh"}), std::vector<std::string>{});
}

TEST_F(Farm, AChunkThatHangsIsEndedAndTriedAgainAndTheVideoIsStillExact) {
  // Chunk 2's first try never ends; the others take about as long as each other.
  const std::string hung = path("hung-once");
  const std::string player =
      wrappedPlayer("case \"$*\" in *--chunk=2/*) [ -e '" + hung + "' ] || { : > '" + hung +
                    "'; exec sleep 1000; } ;; esac");
  const ProcessResult single = singleExport("single.mkv", {"--encoder-quality", "0"});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  const ProcessResult run =
      farm({"-o", "farm.mkv", "--player", player, "--jobs", "4", "--chunks", "4", "--retries", "1",
            "--chunk-timeout", "300", "--encoder-quality", "0"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::exists(hung)) << "chunk 2 hung once";
  EXPECT_EQ(frameChecksums("farm.mkv"), frameChecksums("single.mkv"));
}

TEST_F(Farm, AWrappedPlayerFindsTheSoundtrackAsTheRealOneDoes) {
  // The built-in demo's soundtrack lies beside the real player, not beside its wrapper.
  HALVIK_REQUIRE_OR_SKIP(fs::exists(fs::path(HALVIK_PLAYER_PATH).parent_path() / "xv-halvik.ogg"),
                         "the demo's soundtrack in the build folder");
  const std::string player = wrappedPlayer(":");
  const ProcessResult run =
      runProgram({HALVIK_TOOL_PATH, "farm", "-o", "farm.mkv", "--player", player, "--jobs", "2",
                  "--chunks", "2", "--size", "64x48", "--fps", "10", "--to", "0.5"},
                 {}, dir_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("no sound"), std::string::npos) << run.err;
  EXPECT_EQ(ffmpeg({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of",
                    "csv=p=0", "farm.mkv"}),
            "video\naudio\n");
}

TEST_F(Farm, AChunkReportsItselfInJsonLinesNotInItsMessages) {
  // What the farm reads of a chunk: its run report on the descriptor it names.
  const ProcessResult chunk = singleExport("chunk.mp4", {"--chunk", "2/2", "--report-fd", "1"});
  ASSERT_EQ(chunk.exitCode, 0) << chunk.err;
  std::vector<std::string> events;
  std::istringstream lines(chunk.out);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(event.is_object()) << line;
    events.push_back(event.value("event", ""));
    if (events.back() == "chunk") {
      EXPECT_EQ(event.value("chunk", 0), 2);
      EXPECT_EQ(event.value("first", 0), 15);
      EXPECT_EQ(event.value("end", 0), 25);
    }
    if (events.back() == "end") {
      EXPECT_EQ(event.value("exitCode", -1), 0);
    }
  }
  ASSERT_GE(events.size(), 4u) << chunk.out;
  EXPECT_EQ(events.front(), "start");
  EXPECT_EQ(events[1], "chunk");
  EXPECT_EQ(events.back(), "end");
  EXPECT_EQ(std::count(events.begin(), events.end(), "progress"), long(events.size() - 3));
  // A project that does not read ends the report too, with the exit code.
  write("broken.yaml", "operators: [");
  const ProcessResult broken = runProgram(
      {HALVIK_PLAYER_PATH, "--project", "broken.yaml", "--export", "b.mp4", "--report-fd", "1"}, {},
      dir_);
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_EQ(broken.out, "{\"event\":\"end\",\"exitCode\":1}\n");
}

// ---- Bad requests ----

struct RefusalCase {
  const char* name;
  // After "farm particles.yaml"; DIR is the scratch folder, PLAYER the built player.
  std::vector<std::string> arguments;
  int exitCode;
  const char* message;  // part of the error
};

class FarmRefusal : public Farm, public testing::WithParamInterface<RefusalCase> {};

// Each is refused before anything is started or written.
TEST_P(FarmRefusal, NamesTheProblemAndWritesNothing) {
  const RefusalCase& c = GetParam();
  write("comments-only", "# no host yet\n\n");
  std::vector<std::string> words = {"halvik-tool", "farm", "DIR/particles.yaml"};
  words.insert(words.end(), c.arguments.begin(), c.arguments.end());
  std::vector<const char*> argv;
  for (std::string& w : words) {
    if (w == "PLAYER") w = HALVIK_PLAYER_PATH;
    if (w.rfind("DIR/", 0) == 0) w = (dir_ / w.substr(4)).string();
    argv.push_back(w.c_str());
  }
  std::ostringstream out, err;
  EXPECT_EQ(tool::runTool(int(argv.size()), argv.data(), out, err), c.exitCode) << err.str();
  EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  EXPECT_EQ(leftovers({"comments-only"}), std::vector<std::string>{});
}

const RefusalCase kRefusals[] = {
    {"OutputNotAVideo",
     {"-o", "DIR/farm.avi", "--player", "PLAYER"},
     1,
     "farm.avi: the file name must end in .mkv or .mp4"},
    {"NoSuchPlayer", {"-o", "DIR/farm.mkv", "--player", "DIR/none"}, 1, "none: no such program"},
    {"HostsFileWithoutHosts",
     {"-o", "DIR/farm.mkv", "--player", "PLAYER", "--hosts", "DIR/comments-only"},
     1,
     "no host in the file"},
    {"ToBeforeFrom",
     {"-o", "DIR/farm.mkv", "--player", "PLAYER", "--from", "2", "--to", "1"},
     2,
     "--to must be later than --from"},
    {"NoFrameInTheRange",
     {"-o", "DIR/farm.mkv", "--player", "PLAYER", "--fps", "10", "--from", "1.01", "--to", "1.05"},
     1,
     "no frame lies between 1.010000 s and 1.050000 s"},
    {"OutputFolderMissing",
     {"-o", "DIR/none/farm.mkv", "--player", "PLAYER", "--to", "1"},
     1,
     "cannot make the folder"},
};
INSTANTIATE_TEST_SUITE_P(Cases, FarmRefusal, testing::ValuesIn(kRefusals), CaseName());

// The processes whose working folder's path starts with `prefix` (the farm's players and
// encoders).
std::vector<std::string> processesIn(const std::string& prefix) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string cwd = fs::read_symlink(entry.path() / "cwd", ignored).string();
    if (!ignored && cwd.rfind(prefix, 0) == 0) found.push_back(entry.path().string());
  }
  return found;
}

// True once, within timeout, an ffmpeg under prefix is writing a segment: its output (the
// private file a player hands it as descriptor 4, which has no name yet) lies under prefix.
bool segmentBeingWritten(const std::string& prefix, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    for (const std::string& process : processesIn(prefix)) {
      std::ifstream comm(process + "/comm");
      std::string name;
      std::error_code ignored;
      if (std::getline(comm, name) && name == "ffmpeg" &&
          fs::read_symlink(process + "/fd/4", ignored).string().rfind(prefix, 0) == 0) {
        return true;
      }
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Waits up to three seconds for the processes under prefix to end; those left.
std::vector<std::string> processesLeftIn(const std::string& prefix) {
  std::vector<std::string> running = processesIn(prefix);
  for (int i = 0; i < 30 && !running.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    running = processesIn(prefix);
  }
  return running;
}

TEST_F(Farm, CtrlCStopsEveryJobAndRemovesTheSegments) {
  // 2000 larger frames in 2 chunks: the farm is interrupted while they render, long before
  // they end.
  const pid_t pid =
      startProgram({HALVIK_TOOL_PATH, "farm", "particles.yaml", "-o", "farm.mkv", "--jobs", "2",
                    "--chunks", "2", "--size", "320x240", "--fps", "10", "--to", "200"},
                   {}, dir_);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(segmentBeingWritten(dir_.string(), std::chrono::seconds(60)))
      << "a chunk began writing its segment";
  kill(pid, SIGINT);
  const ProcessResult run = finishProgram(pid, dir_);
  EXPECT_EQ(run.exitCode, 130) << run.err;
  EXPECT_NE(run.err.find("farm: interrupted by Ctrl-C; every job was stopped"), std::string::npos)
      << run.err;
  EXPECT_EQ(processesLeftIn(dir_.string()), std::vector<std::string>{})
      << "no job outlives the farm";
  EXPECT_EQ(leftovers({}), std::vector<std::string>{});
}

// ---- Over ssh ----

// An sshd on 127.0.0.1 at a free port, with host and user keys made for the test, which lets
// the current user in with the user key; nothing of the system's ssh configuration is used.
class LoopbackSshd {
 public:
  explicit LoopbackSshd(fs::path dir) : dir_(std::move(dir)) {}
  ~LoopbackSshd() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      finishProgram(pid_, dir_);
    }
  }

  // The first program the loopback host needs that is not installed; empty when none.
  static std::string missingProgram() {
    for (const char* program :
         {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen", "/usr/bin/rsync"}) {
      if (!fs::exists(program)) return program;
    }
    return {};
  }

  // Empty on success, else why not.
  std::string start() {
    fs::create_directories(dir_);
    for (const char* key : {"host_key", "user_key"}) {
      const ProcessResult made = runProgram(
          {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir_ / key).string()}, {}, dir_);
      if (made.exitCode != 0) return "ssh-keygen: " + made.err;
    }
    fs::copy_file(dir_ / "user_key.pub", dir_ / "authorized_keys");
    // sshd started by root needs its privilege separation folder (made at boot where the
    // package runs as a service).
    if (getuid() == 0 && !fs::exists("/run/sshd")) {
      fs::create_directories("/run/sshd");
      fs::permissions("/run/sshd", fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    }
    port_ = freePort();
    std::ofstream(dir_ / "sshd_config")
        << "ListenAddress 127.0.0.1\nHostKey " << (dir_ / "host_key").string() << "\nPidFile "
        << (dir_ / "sshd.pid").string() << "\nAuthorizedKeysFile "
        << (dir_ / "authorized_keys").string()
        << "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
           "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
           "LogLevel INFO\nAcceptEnv ASAN_OPTIONS UBSAN_OPTIONS\n"
           // The host's login folder is one of the test's own: what the farm sends there
           // stays inside the test's folder, and farms of other runs never show in it.
           "ForceCommand cd "
        << home().string() << " && HOME=" << home().string()
        << " exec \"$SHELL\" -c \"$SSH_ORIGINAL_COMMAND\"\n";
    fs::create_directories(home());
    pid_ = startProgram({"/usr/sbin/sshd", "-D", "-e", "-f", (dir_ / "sshd_config").string(), "-p",
                         std::to_string(port_)},
                        {}, dir_);
    if (pid_ <= 0) return "sshd did not start";
    for (int i = 0; i < 100; ++i) {
      if (accepts()) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "sshd does not accept connections: " + readFile(dir_ / ".run.err");
  }

  // A line of GNU parallel's ssh-login format that logs the current user in. The sanitizers'
  // settings go along, so a sanitizer build's player runs there as it runs here.
  std::string login() const {
    const passwd* user = getpwuid(getuid());
    return "ssh -p " + std::to_string(port_) + " -i " + (dir_ / "user_key").string() +
           " -o StrictHostKeyChecking=no -o UserKnownHostsFile=" + (dir_ / "known_hosts").string() +
           " -o UpdateHostKeys=no -o BatchMode=yes"
           " -o LogLevel=ERROR -o SendEnv=ASAN_OPTIONS -o SendEnv=UBSAN_OPTIONS " +
           std::string(user != nullptr ? user->pw_name : "root") + "@127.0.0.1";
  }
  std::string log() const { return readFile(dir_ / ".run.err"); }
  // The login folder on the host.
  fs::path home() const { return dir_ / "home"; }

 private:
  static int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
  }
  bool accepts() const {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port_));
    const bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return connected;
  }

  fs::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The working folders a farm (its halvik-tool's process id) made in a host's login folder:
// ".halvik-farm-HOST-PID". Farms of other runs on this machine may come and go there meanwhile.
std::vector<std::string> farmFolders(const fs::path& home, pid_t farm) {
  const std::string suffix = "-" + std::to_string(farm);
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(home, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".halvik-farm-", 0) == 0 && name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      found.push_back((home / name).string());
    }
  }
  return found;
}

TEST_F(Farm, RendersOnAHostOverSshAndTheVideoIsExact) {
  LoopbackSshd sshd(dir_ / "sshd");
  const std::string missing = LoopbackSshd::missingProgram();
  HALVIK_REQUIRE_OR_SKIP(missing.empty(), missing + " (openssh-server, openssh-client and rsync)");
  const std::string problem = sshd.start();
  ASSERT_EQ(problem, "");
  write("hosts", "# the farm's only host: this machine, over ssh\n" + sshd.login() + "\n");
  const ProcessResult single = singleExport("single.mkv", {"--encoder-quality", "0"});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  std::vector<std::string> arguments = {
      HALVIK_TOOL_PATH, "farm", "particles.yaml", "-o", "farm.mkv",          "--hosts", "hosts",
      "--jobs",         "2",    "--chunks",       "2",  "--encoder-quality", "0"};
  arguments.insert(arguments.end(), kRange.begin(), kRange.end());
  const pid_t pid = startProgram(arguments, {}, dir_);
  ASSERT_GT(pid, 0);
  const ProcessResult run = finishProgram(pid, dir_);
  ASSERT_EQ(run.exitCode, 0) << run.err << sshd.log();
  EXPECT_EQ(frameChecksums("farm.mkv"), frameChecksums("single.mkv"));
  EXPECT_NE(sshd.log().find("Accepted publickey"), std::string::npos) << sshd.log();
  EXPECT_EQ(farmFolders(sshd.home(), pid), std::vector<std::string>{})
      << "the host keeps nothing of the farm";
  EXPECT_EQ(leftovers({"single.mkv", "farm.mkv", "hosts", "sshd"}), std::vector<std::string>{});
}

TEST_F(Farm, AChunkThatHangsOnAHostIsEndedThereAndTriedAgain) {
  LoopbackSshd sshd(dir_ / "sshd");
  const std::string missing = LoopbackSshd::missingProgram();
  HALVIK_REQUIRE_OR_SKIP(missing.empty(), missing + " (openssh-server, openssh-client and rsync)");
  ASSERT_EQ(sshd.start(), "");
  write("hosts", sshd.login() + "\n");
  // The wrapper is the player the host is sent; it runs the real one, which the host (this
  // machine) has at the same path.
  const std::string hung = path("hung-once");
  const std::string player =
      wrappedPlayer("case \"$*\" in *--chunk=2/*) [ -e '" + hung + "' ] || { : > '" + hung +
                    "'; exec sleep 1000; } ;; esac");
  const ProcessResult single = singleExport("single.mkv", {"--encoder-quality", "0"});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  std::vector<std::string> arguments = {HALVIK_TOOL_PATH,
                                        "farm",
                                        "particles.yaml",
                                        "-o",
                                        "farm.mkv",
                                        "--hosts",
                                        "hosts",
                                        "--player",
                                        player,
                                        "--jobs",
                                        "4",
                                        "--chunks",
                                        "4",
                                        "--retries",
                                        "1",
                                        "--chunk-timeout",
                                        "300",
                                        "--encoder-quality",
                                        "0"};
  arguments.insert(arguments.end(), kRange.begin(), kRange.end());
  const pid_t pid = startProgram(arguments, {}, dir_);
  ASSERT_GT(pid, 0);
  const ProcessResult run = finishProgram(pid, dir_);
  ASSERT_EQ(run.exitCode, 0) << run.err << sshd.log();
  EXPECT_TRUE(fs::exists(hung)) << "chunk 2 hung once";
  EXPECT_EQ(frameChecksums("farm.mkv"), frameChecksums("single.mkv"));
  EXPECT_EQ(farmFolders(user->pw_dir, pid), std::vector<std::string>{})
      << "the host keeps nothing of the farm";
}

TEST_F(Farm, AHostThatAcceptsButNeverAnswersIsLeftOutAndItsChunksRunElsewhere) {
  HALVIK_REQUIRE_OR_SKIP(fs::exists("/usr/bin/ssh"), "/usr/bin/ssh (openssh-client)");
  // A port that takes connections (the kernel completes them) and never says a word.
  const int silent = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 16), 0);
  socklen_t length = sizeof address;
  getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
  write("hosts", "2/:\nssh -p " + std::to_string(ntohs(address.sin_port)) +
                     " -o BatchMode=yes -o StrictHostKeyChecking=no "
                     "-o UserKnownHostsFile=/dev/null silent@127.0.0.1\n");
  const ProcessResult single = singleExport("single.mkv", {"--encoder-quality", "0"});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  const auto started = Clock::now();
  const ProcessResult run = farm({"-o", "farm.mkv", "--hosts", "hosts", "--chunks", "3",
                                  "--host-timeout", "1", "--encoder-quality", "0"});
  close(silent);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(60));
  EXPECT_NE(run.err.find("farm: host silent@127.0.0.1 does not answer within 1 s; left out, its "
                         "chunks run on the other hosts\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(frameChecksums("farm.mkv"), frameChecksums("single.mkv"));
  EXPECT_EQ(processesLeftIn(dir_.string()), std::vector<std::string>{});
  EXPECT_EQ(leftovers({"single.mkv", "farm.mkv", "hosts"}), std::vector<std::string>{});
}

TEST_F(Farm, CtrlCStopsTheJobsOnTheHostsAndRemovesWhatTheyWereSent) {
  LoopbackSshd sshd(dir_ / "sshd");
  const std::string missing = LoopbackSshd::missingProgram();
  HALVIK_REQUIRE_OR_SKIP(missing.empty(), missing + " (openssh-server, openssh-client and rsync)");
  const std::string problem = sshd.start();
  ASSERT_EQ(problem, "");
  write("hosts", sshd.login() + "\n");
  const pid_t pid = startProgram(
      {HALVIK_TOOL_PATH, "farm", "particles.yaml", "-o", "farm.mkv", "--hosts", "hosts", "--jobs",
       "2", "--chunks", "2", "--size", "320x240", "--fps", "10", "--to", "200"},
      {}, dir_);
  ASSERT_GT(pid, 0);
  // The host's players write their segments in the farm's folder in the login folder.
  std::string hostFolder;
  for (const auto deadline = Clock::now() + std::chrono::seconds(90);
       hostFolder.empty() && Clock::now() < deadline;) {
    for (const std::string& folder : farmFolders(sshd.home(), pid)) {
      if (segmentBeingWritten(folder, std::chrono::seconds(0))) hostFolder = folder;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(hostFolder.empty()) << "a chunk began writing its segment on the host";
  kill(pid, SIGINT);
  const ProcessResult run = finishProgram(pid, dir_);
  EXPECT_EQ(run.exitCode, 130) << run.err;
  if (!hostFolder.empty()) {
    EXPECT_EQ(processesLeftIn(hostFolder), std::vector<std::string>{})
        << "no job outlives the farm on the host";
  }
  EXPECT_EQ(farmFolders(sshd.home(), pid), std::vector<std::string>{})
      << "the host keeps nothing of the farm";
  EXPECT_EQ(leftovers({"hosts", "sshd"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace halvik::test
