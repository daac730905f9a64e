// The built player end to end: headless exports checked with ffprobe, ffmpeg failures,
// playback without music, usage errors; and Escape ending the process with code 0 while
// loading and while playing (on SDL's offscreen video driver).
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/loading_screen.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "graph/project_annotations.h"
#include "platform/gl.h"
#include "platform/music.h"
#include "platform/sdl_window.h"
#include "project/embedded_stream.h"
#include "project/operator_catalog.h"
#include "project/project_text.h"
#include "support/case_name.h"
#include "support/png_file.h"
#include "support/program_run.h"
#include "support/requirements.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;
using test::finishProgram;
using test::ProcessResult;
using test::readFile;
using test::runProgram;
using test::startProgram;

const std::string kMusic = "/usr/share/sounds/freedesktop/stereo/complete.oga";

ProcessResult runPlayer(std::vector<std::string> arguments, const fs::path& dir,
                        const std::map<std::string, std::string>& environment = {}) {
  arguments.insert(arguments.begin(), HALVIK_PLAYER_PATH);
  return runProgram(arguments, environment, dir);
}

class PlayerRun : public testing::Test {
 protected:
  void SetUp() override { dir_ = test::makeScratchDirectory("halvik_player_test"); }
  void TearDown() override { fs::remove_all(dir_); }

  // Files in the test directory, hidden ones included.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
};

// Two layers on the first track: a red one, then a blue one.
constexpr const char* kTwoLayers = R"(main:
  - FloatOperator: {label: samples, value: 0}
  - FloatOperator: {label: aspect, value: 1.3333334}
  - FloatOperator: {label: msLinear, value: 1}
  - FloatOperator: {label: quality, value: 1}
  - Layer2D:
      label: red
      inputs: [BitmapToRender: {inputs: [Canvas: {size: [8, 8], colour: [255, 0, 0, 255]}]}]
  - Layer2D: {inputs: [BitmapToRender: {inputs: [Canvas: {size: [8, 8], colour: [0, 0, 255, 255]}]}]}
tracks:
  - [{operator: red, start: 0, end: 1}, {operator: 8, start: 1, end: 2}]
settings: [samples, aspect, msLinear, quality]
)";

// ---- Video export ----

std::vector<std::string> probeStreams(const fs::path& file, const fs::path& dir) {
  const ProcessResult probe =
      runProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                  "stream=codec_type,width,height,r_frame_rate,nb_read_frames", "-of", "csv=p=0",
                  file.string()},
                 {}, dir);
  std::vector<std::string> lines;
  std::istringstream in(probe.out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

TEST_F(PlayerRun, ExportsAVideoOfTheRequestedSizeRateAndLengthTwiceIdentically) {
  HALVIK_REQUIRE_OR_SKIP(fs::exists(kMusic),
                         "the freedesktop sound theme (sound-theme-freedesktop)");
  const std::vector<std::string> arguments = {"--size", "64x48",   "--fps", "10",      "--to",
                                              "0.5",    "--music", kMusic,  "--export"};
  std::vector<std::string> first = arguments, second = arguments;
  first.push_back("first.mkv");
  second.push_back("second.mkv");
  const ProcessResult a = runPlayer(first, dir_);
  ASSERT_EQ(a.exitCode, 0) << a.err;
  // stderr is no terminal and the work is short: no progress at all.
  EXPECT_EQ(a.err.find('\r'), std::string::npos) << a.err;
  EXPECT_EQ(a.err.find("frames"), std::string::npos) << a.err;
  const std::vector<std::string> streams = probeStreams(dir_ / "first.mkv", dir_);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0], "video,64,48,10/1,5");
  EXPECT_EQ(streams[1].rfind("audio,", 0), 0u) << streams[1];

  const ProcessResult b = runPlayer(second, dir_);
  ASSERT_EQ(b.exitCode, 0) << b.err;
  EXPECT_EQ(readFile(dir_ / "first.mkv"), readFile(dir_ / "second.mkv"));
  EXPECT_EQ(files().size(), 2u) << "no temporary file is left";
}

TEST_F(PlayerRun, ExportsWithTheSoundtrackBesideThePlayerWhenTheCurrentFolderHasNone) {
  const fs::path soundtrack = fs::path(HALVIK_PLAYER_PATH).parent_path() / kDefaultMusicFile;
  // A build option, not a package: a build without it has nothing to check here.
  if (!fs::exists(soundtrack)) GTEST_SKIP() << "this build renders no soundtrack";
  const ProcessResult run =
      runPlayer({"--size", "32x24", "--fps", "10", "--to", "0.3", "--export", "demo.mkv"}, dir_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> streams = probeStreams(dir_ / "demo.mkv", dir_);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[1].rfind("audio,", 0), 0u) << streams[1];
}

// ---- Short and damaged soundtracks ----

const std::string kLongSound = "/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";

// The first 10 KB of a 6.1 s sound: 0.38 s of music.
void writeTruncatedSound(const fs::path& file) {
  std::ofstream(file, std::ios::binary) << readFile(kLongSound).substr(0, 10000);
}

// The sound of a video as 16-bit stereo frames at 48 kHz.
std::vector<int16_t> decodeSound(const fs::path& video, const fs::path& dir) {
  const ProcessResult decoded =
      runProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", video.string(), "-map", "0:a", "-f",
                  "s16le", "-ac", "2", "-ar", "48000", "pipe:1"},
                 {}, dir);
  EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
  std::vector<int16_t> samples(decoded.out.size() / sizeof(int16_t));
  std::memcpy(samples.data(), decoded.out.data(), samples.size() * sizeof(int16_t));
  return samples;
}

// "codec_type,start_time" of each stream.
std::vector<std::string> probeStartTimes(const fs::path& file, const fs::path& dir) {
  const ProcessResult probe =
      runProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,start_time", "-of",
                  "csv=p=0", file.string()},
                 {}, dir);
  std::vector<std::string> lines;
  std::istringstream in(probe.out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// ---- A project's own music ----

// A second of four notes (one bar at 240 beats a minute).
constexpr const char* kTinyScore = R"(tempo: 240
bars: 1
instruments:
  lead: {oscillators: [{wave: saw}], gain: -6}
patterns:
  riff: {bars: 1, lead: "C4 - - - E4 - - - G4 - - - C5 - - -"}
arrangement:
  - {bar: 1, pattern: riff}
)";

class OwnMusic : public PlayerRun {
 protected:
  void SetUp() override {
    PlayerRun::SetUp();
    std::ofstream(dir_ / "score.yaml") << kTinyScore;
    std::ofstream(dir_ / "own.yaml") << kTwoLayers << "music: score.yaml\nlength: 1.5\n";
    environment_ = {{"XDG_CACHE_HOME", (dir_ / "cache").string()}};
  }
  std::vector<fs::path> cached() const {
    std::vector<fs::path> paths;
    if (!fs::exists(dir_ / "cache" / "halvik")) return paths;
    for (const auto& entry : fs::directory_iterator(dir_ / "cache" / "halvik")) {
      paths.push_back(entry.path());
    }
    return paths;
  }
  std::map<std::string, std::string> environment_;
};

// The video lasts the project's 1.5 s; its sound is the score's second, then silence. The
// second export finds the rendering in the cache.
TEST_F(OwnMusic, AnExportHasTheProjectsLengthAndItsOwnSound) {
  const std::vector<std::string> arguments = {"--project", "own.yaml", "--size",   "32x24",
                                              "--fps",     "10",       "--export", "own.mkv"};
  const ProcessResult run = runPlayer(arguments, dir_, environment_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "halvik: music: score.yaml: the music lasts 1.00 s, the project 1.50 s; the rest plays "
            "in silence\n");
  const std::vector<std::string> streams = probeStreams(dir_ / "own.mkv", dir_);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0], "video,32,24,10/1,15");
  const std::vector<int16_t> sound = decodeSound(dir_ / "own.mkv", dir_);
  EXPECT_EQ(sound.size() / 2, 72000u) << "1.5 s at 48 kHz";
  auto loudest = [&](size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from * 2; i < std::min(to * 2, sound.size()); ++i) {
      peak = std::max(peak, std::abs(int(sound[i])));
    }
    return peak;
  };
  EXPECT_GT(loudest(0, 48000), 3000) << "the score sounds";
  EXPECT_EQ(loudest(49000, 72000), 0) << "silence after it";

  const std::vector<fs::path> rendered = cached();
  ASSERT_EQ(rendered.size(), 1u);
  const auto renderedAt = fs::last_write_time(rendered[0]);
  const ProcessResult again = runPlayer(arguments, dir_, environment_);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(cached(), rendered);
  EXPECT_EQ(fs::last_write_time(rendered[0]), renderedAt) << "not rendered again";
}

TEST_F(OwnMusic, TheMusicOptionWins) {
  const ProcessResult run = runPlayer({"--project", "own.yaml", "--music", kMusic, "--size",
                                       "32x24", "--fps", "10", "--export", "own.mkv"},
                                      dir_, environment_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(cached().empty()) << "the score is not rendered";
  EXPECT_NE(run.err.find("music: " + kMusic + ": the music lasts"), std::string::npos) << run.err;
}

TEST_F(OwnMusic, ABenchmarkRunsForTheProjectsLength) {
  const ProcessResult run = runPlayer({"--benchmark", "--project", "own.yaml", "--size", "32x24",
                                       "--fps", "10", "--benchmark-json", "bench.json"},
                                      dir_, environment_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json report = nlohmann::json::parse(readFile(dir_ / "bench.json"));
  EXPECT_EQ(report["whole"]["frames"], 15) << "1.5 s, not the built-in demo's soundtrack";
}

// Without music: silent for the project's length, said once, never the built-in soundtrack.
TEST_F(OwnMusic, AProjectWithoutMusicExportsSilentlyForItsLength) {
  std::ofstream(dir_ / "two.yaml") << kTwoLayers;
  const ProcessResult run =
      runPlayer({"--project", "two.yaml", "--size", "32x24", "--fps", "10", "--export", "two.mkv"},
                dir_, environment_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "halvik: the project names no music (music: FILE) and no --music is given; it plays "
            "silent for 2.00 s\n");
  const std::vector<std::string> streams = probeStreams(dir_ / "two.mkv", dir_);
  ASSERT_EQ(streams.size(), 1u) << "no sound";
  EXPECT_EQ(streams[0], "video,32,24,10/1,20");
}

TEST_F(OwnMusic, AScoreWithAMistakeStopsTheExportAtItsPlace) {
  std::ofstream(dir_ / "score.yaml") << "tempo: fast\n";
  const ProcessResult run =
      runPlayer({"--project", "own.yaml", "--size", "32x24", "--fps", "10", "--export", "own.mkv"},
                dir_, environment_);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("halvik: score.yaml:1:8: ", 0), 0u) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "own.mkv"));
}

struct ContainerCase {
  const char* name;
  const char* file;
  int loudestSilence;  // what the codec leaves of digital silence (a lossy one: a little)
  int64_t soundSlack;  // frames the decoded sound may run over (a codec's last block)
};

void PrintTo(const ContainerCase& c, std::ostream* os) {
  *os << c.name;
}

class ShortSoundtrackExport : public PlayerRun,
                              public testing::WithParamInterface<ContainerCase> {};

// Music of 0.38 s under a timeline of 2 s: the video runs to the last clip, its sound is the
// music and then silence, and both streams start at 0.
TEST_P(ShortSoundtrackExport, RunsToTheLastClipWithSilenceAfterTheMusicAndBothStreamsAtZero) {
  HALVIK_REQUIRE_OR_SKIP(fs::exists(kLongSound),
                         "the freedesktop sound theme (sound-theme-freedesktop)");
  const ContainerCase& c = GetParam();
  std::ofstream(dir_ / "two.yaml") << kTwoLayers;
  writeTruncatedSound(dir_ / "short.ogg");
  const ProcessResult run = runPlayer({"--project", "two.yaml", "--music", "short.ogg", "--size",
                                       "32x24", "--fps", "10", "--export", c.file},
                                      dir_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "halvik: music: short.ogg: the music lasts 0.38 s, the project 2.00 s; the rest plays "
            "in silence\n");

  const std::vector<std::string> streams = probeStreams(dir_ / c.file, dir_);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0], "video,32,24,10/1,20") << "two seconds of frames";
  EXPECT_EQ(probeStartTimes(dir_ / c.file, dir_),
            (std::vector<std::string>{"video,0.000000", "audio,0.000000"}));

  const std::vector<int16_t> sound = decodeSound(dir_ / c.file, dir_);
  const int64_t frames = int64_t(sound.size() / 2);
  EXPECT_GE(frames, 96000) << "sound for the whole video";
  EXPECT_LE(frames, 96000 + c.soundSlack);
  auto loudest = [&](int64_t from, int64_t to) {
    int peak = 0;
    for (int64_t i = from * 2; i < std::min<int64_t>(to, frames) * 2; ++i) {
      peak = std::max(peak, std::abs(int(sound[size_t(i)])));
    }
    return peak;
  };
  EXPECT_GT(loudest(0, 18000), 1000) << "the music";
  EXPECT_LE(loudest(24000, frames), c.loudestSilence) << "silence after the music";
}

const ContainerCase kContainerCases[] = {
    {"Matroska", "short.mkv", 0, 0},
    {"Mp4", "short.mp4", 8, 1024},
};
INSTANTIATE_TEST_SUITE_P(Cases, ShortSoundtrackExport, testing::ValuesIn(kContainerCases),
                         test::CaseName());

// ---- Sync of an export that starts late ----

class RangeExport : public PlayerRun, public testing::WithParamInterface<ContainerCase> {};

// A click at 1.0 s in the music and the picture turning from red to blue at 1.0 s: an export
// of 0.7 .. 1.5 s at 10 frames per second shows red in its frames 0 to 2 and blue from frame 3
// on, and its sound has the click 0.3 s after its start. A seek that missed the range's start,
// or sound and picture taken from different starts, moves one against the other.
TEST_P(RangeExport, StartsPictureAndSoundAtTheFirstFrameAskedFor) {
  const ContainerCase& c = GetParam();
  std::ofstream(dir_ / "two.yaml") << kTwoLayers;
  const ProcessResult click =
      runProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                  "aevalsrc=exprs='if(between(t,1,1.002),0.9,0)':s=48000:d=2.5", "-ac", "2", "-c:a",
                  "libvorbis", "click.ogg"},
                 {}, dir_);
  ASSERT_EQ(click.exitCode, 0) << click.err;
  const ProcessResult run =
      runPlayer({"--project", "two.yaml", "--music", "click.ogg", "--size", "32x24", "--fps", "10",
                 "--from", "0.7", "--to", "1.5", "--export", c.file},
                dir_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(probeStartTimes(dir_ / c.file, dir_),
            (std::vector<std::string>{"video,0.000000", "audio,0.000000"}));

  const ProcessResult frames = runProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", c.file, "-f",
                                           "rawvideo", "-pix_fmt", "rgb24", "pipe:1"},
                                          {}, dir_);
  ASSERT_EQ(frames.exitCode, 0) << frames.err;
  constexpr size_t kFrameBytes = 32 * 24 * 3;
  ASSERT_EQ(frames.out.size(), 8 * kFrameBytes) << "the frames at 0.7, 0.8 .. 1.4 s";
  for (size_t f = 0; f < 8; ++f) {
    const auto* centre =
        reinterpret_cast<const uint8_t*>(frames.out.data()) + f * kFrameBytes + (12 * 32 + 16) * 3;
    const bool blue = centre[2] > 200 && centre[0] < 60;
    const bool red = centre[0] > 200 && centre[2] < 60;
    EXPECT_TRUE(f < 3 ? red : blue)
        << "frame " << f << " (" << 0.7 + 0.1 * double(f) << " s) is " << int(centre[0]) << ", "
        << int(centre[1]) << ", " << int(centre[2]);
  }

  const std::vector<int16_t> sound = decodeSound(dir_ / c.file, dir_);
  int peak = 0;
  for (const int16_t v : sound) peak = std::max(peak, std::abs(int(v)));
  ASSERT_GT(peak, 8000) << "the click is in the sound";
  size_t onset = 0;
  while (onset < sound.size() && std::abs(int(sound[onset])) < peak / 4) ++onset;
  // The codecs smear a click over a few milliseconds; a whole frame (100 ms) off is the fault.
  EXPECT_NEAR(double(onset / 2) / 48000.0, 0.3, 0.006);
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeExport, testing::ValuesIn(kContainerCases), test::CaseName());

struct FfmpegFailure {
  const char* name;
  const char* script;  // the fake ffmpeg; empty: none on PATH
  const char* message;
};

class ExportFailure : public PlayerRun, public testing::WithParamInterface<FfmpegFailure> {};

TEST_P(ExportFailure, IsReportedAndLeavesNoFile) {
  const FfmpegFailure& c = GetParam();
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  if (c.script[0] != '\0') {
    std::ofstream(bin / "ffmpeg") << c.script;
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  }
  const ProcessResult run =
      runPlayer({"--export", "out.mkv", "--size", "32x32", "--fps", "10", "--to", "1"}, dir_,
                {{"PATH", bin.string()}});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_EQ(files(), std::vector<std::string>{"bin"});
}

const FfmpegFailure kFfmpegFailures[] = {
    {"Missing", "", "halvik: export: cannot start ffmpeg: No such file or directory"},
    // Dies from a signal after a few frames, leaving its output behind.
    {"Dies",
     "#!/bin/sh\nPATH=/usr/bin:/bin\nfor last in \"$@\"; do :; done\nhead -c 20000 "
     ">/dev/null\necho partial > "
     "\"$last\"\nkill -9 $$\n",
     "halvik: export: ffmpeg ended abnormally; nothing was written"},
    // Writes part of its output under the name it was given, then fails.
    {"FailsHalfWay",
     "#!/bin/sh\nPATH=/usr/bin:/bin\nfor last in \"$@\"; do :; done\nhead -c 5000 >/dev/null\necho "
     "partial > "
     "\"$last\"\nexit 3\n",
     "halvik: export: ffmpeg failed (exit code 3)"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ExportFailure, testing::ValuesIn(kFfmpegFailures),
                         test::CaseName());

// ---- What the output's name is ----

// The export's output as the name stands before it starts: a link planted where a fixed
// temporary name would be changes nothing, a link to a video is written through (the link
// stays), and a FIFO is written into as a stream (Matroska) and stays a FIFO.
TEST_F(PlayerRun, AnExportWritesOnlyItsOutputWhateverStandsAtItsName) {
  const std::vector<std::string> arguments = {"--size", "32x24",   "--fps",      "10",      "--to",
                                              "0.3",    "--music", "absent.ogg", "--export"};
  std::ofstream(dir_ / "precious") << "the user's";
  fs::create_symlink("precious", dir_ / ".out.mkv.partial");
  std::vector<std::string> planted = arguments;
  planted.push_back("out.mkv");
  const ProcessResult a = runPlayer(planted, dir_);
  ASSERT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(readFile(dir_ / "precious"), "the user's");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "out.mkv")));
  EXPECT_EQ(probeStreams(dir_ / "out.mkv", dir_).size(), 1u);

  fs::rename(dir_ / "out.mkv", dir_ / "video.mkv");
  fs::create_symlink("video.mkv", dir_ / "link.mkv");
  std::vector<std::string> throughLink = arguments;
  throughLink.push_back("link.mkv");
  const ProcessResult b = runPlayer(throughLink, dir_);
  ASSERT_EQ(b.exitCode, 0) << b.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.mkv"));
  EXPECT_EQ(probeStreams(dir_ / "video.mkv", dir_).size(), 1u);

  ASSERT_EQ(mkfifo((dir_ / "stream.mkv").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readFile(dir_ / "stream.mkv"); });
  std::vector<std::string> intoFifo = arguments;
  intoFifo.push_back("stream.mkv");
  const ProcessResult c = runPlayer(intoFifo, dir_);
  // A player that never opened the FIFO leaves the reader waiting for a writer: this one.
  const int unblock = open((dir_ / "stream.mkv").c_str(), O_WRONLY | O_NONBLOCK);
  if (unblock >= 0) close(unblock);
  reader.join();
  EXPECT_EQ(c.exitCode, 0) << c.err;
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir_ / "stream.mkv")));
  EXPECT_EQ(received.substr(0, 4), std::string("\x1a\x45\xdf\xa3", 4)) << "a Matroska stream";
  std::vector<std::string> names = files();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".out.mkv.partial", "link.mkv", "precious",
                                             "stream.mkv", "video.mkv"}));
}

// Two exports into one name, started apart (a second run while the first is still going):
// each writes a file of its own, both succeed, and the name ends up holding one whole video
// (the one that finished last), never a mixture or a file that says it is shorter or longer.
TEST_F(PlayerRun, TwoExportsIntoOneNameEachWriteAWholeVideo) {
  const std::string out = (dir_ / "out.mkv").string();
  fs::create_directories(dir_ / "first");
  fs::create_directories(dir_ / "second");
  const auto start = [&](const char* to, const fs::path& where) {
    return startProgram({HALVIK_PLAYER_PATH, "--export", out, "--size", "32x24", "--fps", "10",
                         "--to", to, "--music", "absent.ogg"},
                        {}, where);
  };
  const pid_t first = start("20", dir_ / "first");
  ASSERT_GT(first, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const pid_t second = start("10", dir_ / "second");
  ASSERT_GT(second, 0);
  const ProcessResult a = finishProgram(first, dir_ / "first");
  const ProcessResult b = finishProgram(second, dir_ / "second");
  EXPECT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(b.exitCode, 0) << b.err;
  const std::vector<std::string> streams = probeStreams(out, dir_);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_TRUE(streams[0] == "video,32,24,10/1,200" || streams[0] == "video,32,24,10/1,100")
      << streams[0];
  std::vector<std::string> names = files();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"first", "out.mkv", "second"}));
}

// ---- Interrupted and failing exports ----

struct Interruption {
  const char* name;
  const char* output;  // --export FILE or --frames DIR
  bool video;
  int signal;
  int exitCode;
};

const Interruption kInterruptions[] = {
    {"CtrlCDuringAVideo", "out.mkv", true, SIGINT, 130},
    {"SigtermDuringAVideo", "out.mkv", true, SIGTERM, 143},
    {"CtrlCDuringFrames", "shots", false, SIGINT, 130},
    {"SigtermDuringFrames", "shots", false, SIGTERM, 143},
    // The terminal closed: like SIGTERM, and ffmpeg goes too.
    {"HangUpDuringAVideo", "out.mkv", true, SIGHUP, 129},
};

// The processes a process started, as the kernel lists them.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream list(task.path() / "children");
    for (pid_t child; list >> child;) children.push_back(child);
  }
  return children;
}

// True while the process exists and has not ended (a zombie has).
bool runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

class InterruptedExport : public PlayerRun, public testing::WithParamInterface<Interruption> {
 protected:
  // True once the export is writing: a frame in the folder's private part, or ffmpeg running
  // with the video's private file (which has no name) as its output.
  bool writing(pid_t player) const {
    std::error_code ec;
    if (!GetParam().video) {
      if (!fs::exists(dir_ / "shots", ec)) return false;
      for (const auto& entry : fs::recursive_directory_iterator(dir_ / "shots", ec)) {
        if (entry.is_regular_file(ec)) return true;
      }
      return false;
    }
    for (const pid_t child : childrenOf(player)) {
      const fs::path output = "/proc/" + std::to_string(child) + "/fd/4";
      if (fs::read_symlink(output, ec).string().rfind(dir_.string() + "/", 0) == 0) return true;
    }
    return false;
  }
};

// The signal arrives while frames are being written (a real child player and a real ffmpeg):
// ffmpeg is stopped, nothing is left under the requested name nor beside it, and the exit
// code tells which signal it was.
TEST_P(InterruptedExport, StopsRemovesWhatWasWrittenAndExitsWithTheSignalsCode) {
  const Interruption& c = GetParam();
  const pid_t pid =
      startProgram({HALVIK_PLAYER_PATH, c.video ? "--export" : "--frames", c.output, "--size",
                    "32x24", "--fps", "30", "--to", "600", "--music", "absent.ogg"},
                   {}, dir_);
  ASSERT_GT(pid, 0);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!writing(pid) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(writing(pid));
  const std::vector<pid_t> children = childrenOf(pid);
  EXPECT_EQ(children.size(), c.video ? 1u : 0u) << "ffmpeg";
  kill(pid, c.signal);
  const ProcessResult run = finishProgram(pid, dir_);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_NE(run.err.find("halvik: export: interrupted"), std::string::npos) << run.err;
  EXPECT_TRUE(files().empty()) << files().front();
  for (const pid_t child : children) EXPECT_FALSE(runs(child)) << "ffmpeg " << child;
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptedExport, testing::ValuesIn(kInterruptions),
                         test::CaseName());

// A full disk, as a file size limit on the player (and the ffmpeg it starts): one line that
// says so, no new file, and the user's file that was there before (an old video, a frame of
// the user's in the folder, an old screenshot) left exactly as it was.
struct FullDisk {
  const char* name;
  std::vector<std::string> output;
  const char* message;
  const char* existing;  // a file of the user's there before, relative to the test's folder
};

const FullDisk kFullDisks[] = {
    // ffmpeg exits with 0 when the trailer cannot be written; its messages tell.
    {"Video", {"--export", "out.mkv", "--fps", "30", "--to", "2"}, "halvik: export: ffmpeg ", ""},
    {"Frames", {"--frames", "shots", "--fps", "30", "--to", "2"}, "; no frames were written", ""},
    {"OverAnOldVideo",
     {"--export", "out.mkv", "--fps", "30", "--to", "2"},
     "halvik: export: ffmpeg ",
     "out.mkv"},
    {"IntoAFolderWithTheUsersFrame",
     {"--frames", "shots", "--fps", "30", "--to", "2"},
     "; no frames were written",
     "shots/frame_000001.png"},
    {"OverAnOldScreenshot",
     {"--screenshot", "shot.png", "--at", "1"},
     "shot.png: cannot write: File too large",
     "shot.png"},
};

class FullDiskExport : public PlayerRun, public testing::WithParamInterface<FullDisk> {};

TEST_P(FullDiskExport, FailsInOneLineAndLeavesNoFile) {
  const FullDisk& c = GetParam();
  // Changing noise does not compress: frames and video are larger than the limit.
  std::ofstream(dir_ / "noise.yaml") << R"(main:
  - Layer2D:
      label: noise
      inputs: [BitmapToRender: {inputs: [PerlinNoise: {octaves: 8, seed: {linear: [[0, 0], [10, 1000]]}}]}]
tracks:
  - [{operator: noise, start: 0, end: 10}]
)";
  const std::string existing = c.existing;
  if (!existing.empty()) {
    fs::create_directories((dir_ / existing).parent_path());
    std::ofstream(dir_ / existing) << "the user's";
  }
  std::vector<std::string> arguments = {"prlimit",          "--fsize=16000", "--",
                                        HALVIK_PLAYER_PATH, "--project",     "noise.yaml"};
  arguments.insert(arguments.end(), c.output.begin(), c.output.end());
  arguments.insert(arguments.end(), {"--size", "320x240", "--music", "absent.ogg"});
  const ProcessResult run = runProgram(arguments, {}, dir_);
  fs::remove(dir_ / "noise.yaml");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  if (existing.empty()) {
    EXPECT_TRUE(files().empty()) << files().front();
    return;
  }
  EXPECT_EQ(readFile(dir_ / existing), "the user's");
  const fs::path top = fs::path(existing).begin()->string();
  EXPECT_EQ(files(), std::vector<std::string>{top.string()});
  if (fs::is_directory(dir_ / top)) {
    std::vector<std::string> inside;
    for (const auto& entry : fs::directory_iterator(dir_ / top)) {
      inside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(inside, std::vector<std::string>{fs::path(existing).filename().string()});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDiskExport, testing::ValuesIn(kFullDisks), test::CaseName());

// ---- Frames and screenshots ----

TEST_F(PlayerRun, FramesAreNumberedPngFilesOfTheRange) {
  const ProcessResult run = runPlayer(
      {"--frames", "shots", "--size", "32x24", "--fps", "10", "--from", "0.2", "--to", "0.5"}, dir_,
      {{"HOME", dir_.string()}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_ / "shots")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"frame_000002.png", "frame_000003.png", "frame_000004.png"}));
  EXPECT_EQ(readFile(dir_ / "shots" / "frame_000002.png").substr(1, 3), "PNG");
}

TEST_F(PlayerRun, AScreenshotIsOnePng) {
  const ProcessResult run =
      runPlayer({"--at", "0.25", "--screenshot", "shot.png", "--size", "40x30"}, dir_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string png = readFile(dir_ / "shot.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // IHDR: big-endian width and height.
  EXPECT_EQ(uint8_t(png[19]), 40);
  EXPECT_EQ(uint8_t(png[23]), 30);
}

// ---- --mute and --solo ----

struct TrackChoiceCase {
  const char* name;
  std::vector<std::string> options;
  int exitCode;
  bool red;           // the screenshot shows the red layer
  const char* error;  // the start of stderr, for a refused choice
};

const TrackChoiceCase kTrackChoices[] = {
    {"SoloByNumber", {"--solo", "1"}, 0, true, ""},
    {"MuteByNumber", {"--mute", "1"}, 0, false, ""},
    {"UnknownTrack",
     {"--mute", "2"},
     1,
     false,
     "halvik: --mute 2: no track has that name or number (1)\n"},
};

class PlayerTrackChoice : public PlayerRun, public testing::WithParamInterface<TrackChoiceCase> {};

TEST_P(PlayerTrackChoice, LeavesOutTheTracksNotChosen) {
  std::ofstream(dir_ / "two.yaml") << kTwoLayers;
  std::vector<std::string> words = {"--project",    "two.yaml", "--at",   "0.25",
                                    "--screenshot", "shot.png", "--size", "16x12"};
  words.insert(words.end(), GetParam().options.begin(), GetParam().options.end());
  const ProcessResult run = runPlayer(words, dir_);
  ASSERT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  if (run.exitCode != 0) {
    EXPECT_EQ(run.err, GetParam().error);
    EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
    return;
  }
  const test::Png png = test::readPng((dir_ / "shot.png").string());
  ASSERT_EQ(png.width, 16);
  const uint8_t* middle = png.at(8, 6);
  EXPECT_EQ(middle[0] == 255 && middle[1] == 0 && middle[2] == 0, GetParam().red)
      << int(middle[0]) << " " << int(middle[1]) << " " << int(middle[2]);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerTrackChoice, testing::ValuesIn(kTrackChoices),
                         test::CaseName());

// ---- Benchmark ----

std::vector<std::string> partNames(const nlohmann::json& report) {
  std::vector<std::string> names;
  for (const auto& part : report["parts"]) names.push_back(part["name"]);
  return names;
}

TEST_F(PlayerRun, BenchmarkNamesTheFirstTracksClipsWhenTheProjectNamesNoParts) {
  std::ofstream(dir_ / "two.yaml") << kTwoLayers;
  // Without a soundtrack (the demo's lies beside the player) the demo ends with its last clip.
  const ProcessResult run =
      runPlayer({"--benchmark", "--project", "two.yaml", "--size", "64x48", "--fps", "10",
                 "--music", "absent.ogg", "--benchmark-json", "bench.json"},
                dir_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("whole demo"), std::string::npos) << run.out;
  const nlohmann::json report = nlohmann::json::parse(readFile(dir_ / "bench.json"));
  EXPECT_EQ(partNames(report), (std::vector<std::string>{"red", "Layer2D#8"}));
  EXPECT_EQ(report["whole"]["frames"], 20) << "two seconds, the end of the last clip";
  EXPECT_EQ(report["parts"][0]["frames"], 10);
  EXPECT_EQ(report["partsDeclared"], false);
  EXPECT_GT(report["precomputeSeconds"].get<double>(), 0.0);
  EXPECT_GE(report["whole"]["worstMs"].get<double>(), report["whole"]["p95Ms"].get<double>());
  for (const std::string& name : partNames(report)) {
    EXPECT_NE(run.out.find(name), std::string::npos) << name << " in\n" << run.out;
  }
}

TEST_F(PlayerRun, BenchmarkUsesThePartsAStreamDeclares) {
  CompiledProject compiled = compileProjectText(kTwoLayers, "two.yaml", operatorCatalog());
  ASSERT_NE(compiled.document, nullptr) << compiled.error;
  ProjectAnnotations annotations;
  annotations.tempo = Tempo{128.0f, 4};
  annotations.parts = {{"opening", 0.0f, 0.5f}, {"everything else", 0.5f, 2.0f}};
  const std::vector<uint8_t> block = encodeProjectAnnotations(annotations);
  compiled.bytes.insert(compiled.bytes.end(), block.begin(), block.end());
  std::ofstream(dir_ / "two.stream", std::ios::binary)
      .write(reinterpret_cast<const char*>(compiled.bytes.data()),
             std::streamsize(compiled.bytes.size()));

  const ProcessResult run = runPlayer({"--benchmark", "--project", "two.stream", "--size", "32x32",
                                       "--fps", "8", "--to", "1", "--benchmark-json", "b.json"},
                                      dir_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json report = nlohmann::json::parse(readFile(dir_ / "b.json"));
  EXPECT_EQ(partNames(report), (std::vector<std::string>{"opening", "everything else"}));
  EXPECT_EQ(report["parts"][0]["frames"], 4);
  EXPECT_EQ(report["parts"][1]["frames"], 4) << "the range ends at 1 s";
  EXPECT_EQ(report["partsDeclared"], true);
  EXPECT_EQ(run.out.find("the clips of the first track"), std::string::npos) << run.out;
}

// The overlay belongs to the windowed loop alone: a screenshot is the picture, whatever the
// options.
TEST_F(PlayerRun, AScreenshotNeverShowsTheOverlay) {
  std::ofstream(dir_ / "two.yaml") << kTwoLayers;
  const ProcessResult run = runPlayer(
      {"--project", "two.yaml", "--at", "0.5", "--screenshot", "shot.png", "--size", "320x240"},
      dir_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const test::Png png = test::readPng((dir_ / "shot.png").string());
  ASSERT_EQ(png.width, 320);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 160; ++x) {
      const uint8_t* p = &png.rgba[(size_t(y) * 320 + size_t(x)) * 4];
      ASSERT_EQ(p[0], 255) << x << ", " << y;
      ASSERT_EQ(p[1], 0) << x << ", " << y;
    }
  }
}

// ---- Playing ----

TEST_F(PlayerRun, WithoutMusicSaysSoAndStillPlaysThroughToExitCodeZero) {
  // A project of one second, so that playing through on the wall clock takes no longer.
  const fs::path project = dir_ / "short.yaml";
  std::ofstream(project) << "main:\n"
                            "  - Layer2D: {label: grey, inputs: [BitmapToRender: {inputs: "
                            "[Canvas: {size: [4, 4], colour: [90, 90, 90, 255]}]}]}\n"
                            "tracks:\n"
                            "  - [{operator: grey, start: 0, end: 1}]\n";
  const ProcessResult run = runPlayer(
      {"--windowed", "--size", "64x48", "--music", "absent.ogg", "--project", project.string()},
      dir_, {{"SDL_VIDEODRIVER", "offscreen"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("halvik: music: absent.ogg: No such file or directory; playing without "
                         "sound\n"),
            std::string::npos)
      << run.err;
}

// Music of 0.38 s under a timeline of 2 s: the play goes on to the last clip, in silence.
// It is timed from the warning, which comes just before the music starts, to the exit.
TEST_F(PlayerRun, WithMusicShorterThanTheTimelinePlaysOnToTheLastClip) {
  HALVIK_REQUIRE_OR_SKIP(fs::exists(kLongSound),
                         "the freedesktop sound theme (sound-theme-freedesktop)");
  std::ofstream(dir_ / "two.yaml") << kTwoLayers;
  writeTruncatedSound(dir_ / "short.ogg");
  const std::string warning =
      "halvik: music: short.ogg: the music lasts 0.38 s, the project 2.00 s; the rest plays in "
      "silence\n";
  using Clock = std::chrono::steady_clock;
  const pid_t pid = startProgram({HALVIK_PLAYER_PATH, "--windowed", "--size", "64x48", "--music",
                                  "short.ogg", "--project", "two.yaml"},
                                 {{"SDL_VIDEODRIVER", "offscreen"}}, dir_);
  ASSERT_GT(pid, 0);
  const auto giveUp = Clock::now() + std::chrono::seconds(60);
  while (readFile(dir_ / ".run.err").find(warning) == std::string::npos && Clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto warned = Clock::now();
  const ProcessResult run = finishProgram(pid, dir_);
  const std::chrono::duration<double> played = Clock::now() - warned;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, warning);
  EXPECT_GE(played.count(), 1.9) << "the play ended before the last clip";
}

TEST_F(PlayerRun, ABadOptionNamesTheProblemAndEndsWithTwo) {
  const ProcessResult run = runPlayer({"--samples", "8"}, dir_);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "halvik: --samples: 8 not in {0,2,4}\nTry 'halvik --help' for more information.\n");
}

// ---- Escape ----

enum class Phase { Loading, Playing };

// Makes a window on the offscreen driver, queues an Escape key and runs the phase; only the
// window's own handling can end the process with code 0.
[[noreturn]] void pressEscapeWhile(Phase phase) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  DisplaySettings settings;
  settings.fullscreen = false;
  settings.screenWidth = 64;
  settings.screenHeight = 48;
  SdlWindow window;
  if (!window.create(settings) || gl::loadEntryPoints(&SdlWindow::procAddress) != nullptr) {
    std::exit(3);
  }
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&escape);
  if (phase == Phase::Loading) {
    LoadingScreen screen(window, frameContextOf(settings));
    Project project;
    std::string error;
    loadProject(embeddedProjectStream(), settings, &screen, project, error);
  } else {
    SilentClock clock(60.0);
    MainLoop loop(clock, window);
    loop.start();
    loop.step(MainLoop::Clock::now());
  }
  std::exit(4);
}

struct EscapeCase {
  const char* name;
  Phase phase;
};

class EscapeKey : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeKey, EndsTheProcessWithExitCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(pressEscapeWhile(GetParam().phase), testing::ExitedWithCode(0), "");
}

const EscapeCase kEscapeCases[] = {{"WhileLoading", Phase::Loading},
                                   {"WhilePlaying", Phase::Playing}};
INSTANTIATE_TEST_SUITE_P(Cases, EscapeKey, testing::ValuesIn(kEscapeCases), test::CaseName());

}  // namespace
}  // namespace halvik
