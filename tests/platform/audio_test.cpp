// The music clock: Ogg playback through SDL's disk audio driver, which takes frames at the
// pace of real time and writes each one it takes to a file, and the silent fallback.
//
// The clock is checked against the frames the device has taken (the file's size), not
// against the wall clock: on a busy machine the audio thread may run late, and the clock
// rightly follows the device, not the wall. Against the wall it may only lag, never lead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/music.h"
#include "support/case_name.h"
#include "support/requirements.h"
#include "support/scoped_environment.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironment;

const char* kSoundDir = "/usr/share/sounds/freedesktop/stereo/";
const char* kSoundTheme = "the freedesktop sound theme (sound-theme-freedesktop)";

std::string soundFile(const char* name) {
  const std::string path = std::string(kSoundDir) + name;
  return fs::exists(path) ? path : std::string();
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The sounds are 16-bit stereo at 44.1 kHz, played in buffers of 1024 frames (23.2 ms).
constexpr double kRate = 44100.0;
constexpr double kFrameBytes = 4.0;
constexpr double kBuffer = 1024.0 / kRate;
// A clock never runs ahead of real time; this covers reading the two clocks one after the
// other.
constexpr double kAhead = 0.005;
// Only a device that stopped takes this long; lateness under load is not a fault.
constexpr double kDeadline = 20.0;

// Playback on SDL's disk driver, into a file in the test's scratch folder.
class OggMusic : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::makeScratchDirectory("halvik_audio");
    file_ = dir_ / "device.raw";
    environment_.push_back(std::make_unique<ScopedEnvironment>("SDL_AUDIODRIVER", "disk"));
    environment_.push_back(std::make_unique<ScopedEnvironment>("SDL_DISKAUDIOFILE", file_.c_str()));
    // Milliseconds the driver waits for each buffer: a little more than the buffer's 23.2 ms,
    // so it never takes frames faster than real time (its default of 23 would, by 1%).
    environment_.push_back(std::make_unique<ScopedEnvironment>("SDL_DISKAUDIODELAY", "24"));
  }

  void TearDown() override {
    environment_.clear();
    fs::remove_all(dir_);
  }

  // Opens a sound of the theme (null, with missing_ saying why, without the theme or driver).
  std::unique_ptr<MusicClock> open(const char* name) {
    const std::string path = soundFile(name);
    if (path.empty()) {
      missing_ = kSoundTheme;
      return nullptr;
    }
    std::string warning;
    std::unique_ptr<MusicClock> music = openMusic(path, 0.0, warning);
    if (!warning.empty()) {
      missing_ = "SDL's disk audio driver (libsdl2-2.0-0) [" + warning + "]";
      return nullptr;
    }
    // The driver holds up to a block of the file in its stream before writing it out.
    struct stat status {};
    const int blockBytes = ::stat(file_.c_str(), &status) == 0 ? int(status.st_blksize) : 65536;
    slack_ = 3.0 * kBuffer + blockBytes / kFrameBytes / kRate;
    return music;
  }

  // Seconds of sound the device has written out so far.
  double taken() const {
    std::error_code error;
    const auto bytes = fs::file_size(file_, error);
    return error ? 0.0 : double(bytes) / kFrameBytes / kRate;
  }

  // Waits until the device has taken seconds of sound after from (a value of taken()).
  void waitForDevice(double from, double seconds) const {
    const double started = now();
    while (taken() - from < seconds && now() - started < kDeadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // How far the clock may lag the sound the device took since a start, seek or resume: the
  // clock counts a frame as heard when one more buffer is in front of the speaker, and
  // moves on between the device's callbacks by at most a buffer (two buffers); the device may
  // write one more buffer of what it had before; and the driver's stream holds back a block.
  double slack_ = 0.0;
  std::string missing_;
  fs::path dir_, file_;
  std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
};

TEST_F(OggMusic, PositionIsMonotonicAndFollowsWhatTheDeviceTook) {
  auto music = open("complete.oga");
  HALVIK_REQUIRE_OR_SKIP(music != nullptr, missing_);
  EXPECT_NEAR(music->length(), 1.0889, 0.001);
  EXPECT_FALSE(music->isPlaying());
  EXPECT_EQ(music->playPosition(), 0.0);

  const double before = taken();
  music->start();
  const double started = now();
  double previous = 0.0;
  // Half a second of sound, however long the device takes to play it.
  while (taken() - before < 0.5 && now() - started < kDeadline) {
    const double sound = taken() - before;
    const double position = music->playPosition();
    const double elapsed = now() - started;
    EXPECT_GE(position, previous);
    EXPECT_GE(position, sound - slack_) << "behind what the device took";
    EXPECT_LE(position, elapsed + kAhead) << "ahead of what could have been played";
    EXPECT_TRUE(music->isPlaying());
    previous = position;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(taken() - before, 0.5) << "the device stopped taking sound";
  EXPECT_GE(music->playPosition(), 0.5 - slack_);
}

TEST_F(OggMusic, StopsAtTheLengthOnceTheLastFrameHasPlayed) {
  auto music = open("message.oga");
  HALVIK_REQUIRE_OR_SKIP(music != nullptr, missing_);
  const double length = music->length();
  const double before = taken();
  music->start();
  const double started = now();
  for (;;) {
    const double sound = taken() - before;
    if (!music->isPlaying()) break;
    ASSERT_LT(now() - started, kDeadline) << "the clock never stopped";
    // Playing still: the device has not gone on past the sound by more than the buffers.
    EXPECT_LE(sound, length + slack_);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(now() - started, length - kAhead) << "no faster than real time";
  // Stopped: the device has taken the whole sound (less what its stream holds back).
  EXPECT_GE(taken() - before, length - (slack_ - 3.0 * kBuffer));
  EXPECT_FALSE(music->isPlaying());
  EXPECT_DOUBLE_EQ(music->playPosition(), length);
}

TEST_F(OggMusic, PauseHoldsTheSoundAndResumeGoesOnFromThere) {
  auto music = open("complete.oga");
  HALVIK_REQUIRE_OR_SKIP(music != nullptr, missing_);
  const double before = taken();
  music->start();
  waitForDevice(before, 0.2);
  const double sound = taken() - before;
  music->pause();
  const double held = music->playPosition();
  EXPECT_TRUE(music->isPaused());
  EXPECT_TRUE(music->isPlaying()) << "a paused clock has not ended";
  EXPECT_GE(held, sound - slack_);
  // A paused device goes on taking silence; the clock holds.
  waitForDevice(taken(), 0.15);
  EXPECT_EQ(music->playPosition(), held);

  const double resumedAt = taken();
  music->resume();
  const double resumed = now();
  EXPECT_FALSE(music->isPaused());
  waitForDevice(resumedAt, 0.15);
  const double since = taken() - resumedAt;
  const double position = music->playPosition();
  EXPECT_GE(position, held + since - slack_);
  EXPECT_LE(position, held + (now() - resumed) + kAhead) << "no sound was skipped";
}

TEST_F(OggMusic, SeekMovesThePositionAndAfterTheEndPlaysAgain) {
  auto music = open("complete.oga");
  HALVIK_REQUIRE_OR_SKIP(music != nullptr, missing_);
  music->start();
  waitForDevice(taken(), 0.1);
  const double soughtAt = taken();
  music->seek(0.8);
  const double sought = now();
  EXPECT_NEAR(music->playPosition(), 0.8, 1.0 / kRate);
  waitForDevice(soughtAt, 0.1);
  const double since = taken() - soughtAt;
  const double position = music->playPosition();
  EXPECT_GE(position, 0.8 + since - slack_);
  EXPECT_LE(position, 0.8 + (now() - sought) + kAhead);

  music->seek(5.0);
  EXPECT_DOUBLE_EQ(music->playPosition(), music->length()) << "clamped to the end";
  EXPECT_FALSE(music->isPlaying());
  music->seek(0.25);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_NEAR(music->playPosition(), 0.25, 1.0 / kRate);

  // A seek while paused moves the held position; resume goes on from it.
  music->pause();
  music->seek(0.5);
  EXPECT_TRUE(music->isPaused());
  EXPECT_NEAR(music->playPosition(), 0.5, 1.0 / kRate);
  music->resume();
  const double resumed = now();
  waitForDevice(taken(), 0.1);
  EXPECT_GE(music->playPosition(), 0.5);
  EXPECT_LE(music->playPosition(), 0.5 + (now() - resumed) + kAhead);
}

struct FallbackCase {
  const char* name;
  std::string path;             // the music file
  const char* expectedMessage;  // part of the warning
  double expectedLength;
};

class MusicFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(MusicFallback, WarnsOnceAndRunsASilentClock) {
  const FallbackCase& c = GetParam();
  std::string warning;
  auto clock = openMusic(c.path, 0.25, warning);
  EXPECT_NE(warning.find(c.expectedMessage), std::string::npos) << warning;
  EXPECT_NE(warning.find("playing without sound"), std::string::npos) << warning;
  EXPECT_EQ(warning.find('\n'), std::string::npos) << "one line";
  EXPECT_DOUBLE_EQ(clock->length(), c.expectedLength);

  EXPECT_FALSE(clock->isPlaying());
  clock->start();
  EXPECT_TRUE(clock->isPlaying());
  const double a = clock->playPosition();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double b = clock->playPosition();
  EXPECT_GE(a, 0.0);
  EXPECT_GT(b, a);
  EXPECT_LE(b, c.expectedLength);
}

const std::string kNotOgg = [] {
  const fs::path path = fs::temp_directory_path() / "halvik_audio_test_not_ogg.ogg";
  std::ofstream(path) << "this is text, not Ogg Vorbis\n";
  return path.string();
}();

// A FIFO nobody writes to, whose read would wait forever, in a folder of the test's own that
// goes when the test program ends.
struct FifoFixture {
  fs::path dir = fs::temp_directory_path() / ("halvik_audio_fifo_" + std::to_string(getpid()));
  std::string path = (dir / "music.ogg").string();
  FifoFixture() {
    fs::create_directories(dir);
    mkfifo(path.c_str(), 0600);
  }
  ~FifoFixture() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};
const FifoFixture kFifoFixture;
const std::string kFifo = kFifoFixture.path;

INSTANTIATE_TEST_SUITE_P(
    Cases, MusicFallback,
    testing::Values(FallbackCase{"MissingFile", "/nonexistent/xv-halvik.ogg",
                                 "music: /nonexistent/xv-halvik.ogg: No "
                                 "such file or directory",
                                 0.25},
                    FallbackCase{"NotVorbis", kNotOgg, "not an Ogg Vorbis file", 0.25},
                    FallbackCase{"AFifo", kFifo, "it is not a regular file", 0.25},
                    FallbackCase{"AFolder", fs::temp_directory_path().string(), "it is a folder",
                                 0.25}),
    test::CaseName());

TEST(MusicFallback, WithoutAudioOutputRunsForTheMusicsLength) {
  const std::string path = soundFile("message.oga");
  HALVIK_REQUIRE_OR_SKIP(!path.empty(), kSoundTheme);
  std::string warning;
  std::unique_ptr<MusicClock> clock;
  {
    const ScopedEnvironment noDriver("SDL_AUDIODRIVER", "no-such-driver");
    clock = openMusic(path, 0.0, warning);
  }
  EXPECT_NE(warning.find("music: no audio"), std::string::npos) << warning;
  EXPECT_NEAR(clock->length(), 0.3113, 0.001);
}

TEST(SilentClock, EndsAtItsLength) {
  SilentClock clock(0.03);
  clock.start();
  while (clock.isPlaying()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_DOUBLE_EQ(clock.playPosition(), 0.03);
}

TEST(SilentClock, PausesSeeksAndKeepsItsPositionWhenItsLengthChanges) {
  double wall = 50.0;
  SilentClock clock(10.0, [&] { return wall; });
  clock.seek(3.0);
  EXPECT_EQ(clock.playPosition(), 0.0) << "nothing before start";
  clock.start();
  wall += 2.0;
  clock.pause();
  wall += 5.0;
  EXPECT_EQ(clock.playPosition(), 2.0);
  clock.seek(6.0);
  EXPECT_EQ(clock.playPosition(), 6.0);
  clock.resume();
  wall += 1.0;
  EXPECT_EQ(clock.playPosition(), 7.0);
  clock.seek(-1.0);
  EXPECT_EQ(clock.playPosition(), 0.0);
  wall += 12.0;
  EXPECT_FALSE(clock.isPlaying());
  // A longer demo (a reloaded project) plays on from where the clock stood.
  clock.setLength(15.0);
  EXPECT_TRUE(clock.isPlaying());
  EXPECT_EQ(clock.playPosition(), 10.0);
  wall += 1.0;
  EXPECT_EQ(clock.playPosition(), 11.0);
}

TEST(SilentClock, OfNoLengthNeverPlays) {
  SilentClock clock(0.0);
  clock.start();
  EXPECT_FALSE(clock.isPlaying());
}

// ---- Damaged and short files ----

// Files made from a sound of the theme: the whole of it, its first 10 KB, one with a damaged
// stretch in the middle, one whose data gives out part-way. Empty paths without the theme.
struct MusicFixtures {
  fs::path dir;
  std::string whole, truncated, damaged, givesOut, granuleJump;

  MusicFixtures() {
    const std::string source = soundFile("alarm-clock-elapsed.oga");  // 6.13 s at 48 kHz
    if (source.empty()) return;
    dir = fs::temp_directory_path() / ("halvik_audio_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    whole = source;
    truncated = write("truncated.ogg", bytes.substr(0, 10000));
    std::string damagedBytes = bytes;
    for (size_t i = 30000; i < 30400; ++i) damagedBytes[i] = char(damagedBytes[i] ^ 0x5a);
    damaged = write("damaged.ogg", damagedBytes);
    std::string gone = bytes;
    std::fill(gone.begin() + 30000, gone.end() - 2000, '\0');
    givesOut = write("gives_out.ogg", gone);
    granuleJump = write("granule_jump.ogg", withGranulesAhead(bytes, 30000, 24LL * 3600 * 48000));
  }
  // The Ogg pages from byte `from` on with their granule positions `ahead` frames later (and
  // their checksums made again): the file claims a day more than it holds.
  static std::string withGranulesAhead(std::string bytes, size_t from, int64_t ahead) {
    for (size_t at = bytes.find("OggS", from); at != std::string::npos && at + 27 <= bytes.size();
         at = bytes.find("OggS", at + 4)) {
      const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
      size_t length = 27 + byte(26);
      for (size_t s = 0; s < byte(26); ++s) length += byte(27 + s);
      if (at + length > bytes.size()) break;
      int64_t granule = 0;
      for (int i = 7; i >= 0; --i) granule = (granule << 8) | byte(6 + size_t(i));
      if (granule >= 0) granule += ahead;
      for (int i = 0; i < 8; ++i) bytes[at + 6 + size_t(i)] = char((granule >> (8 * i)) & 0xff);
      for (int i = 0; i < 4; ++i) bytes[at + 22 + size_t(i)] = 0;
      uint32_t crc = 0;  // Ogg's CRC-32: polynomial 0x04c11db7, not reflected, from 0
      for (size_t i = 0; i < length; ++i) {
        crc ^= uint32_t(byte(i)) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
      }
      for (int i = 0; i < 4; ++i) bytes[at + 22 + size_t(i)] = char((crc >> (8 * i)) & 0xff);
    }
    return bytes;
  }
  ~MusicFixtures() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  std::string write(const char* name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
};

const MusicFixtures& musicFixtures() {
  static const MusicFixtures fixtures;
  return fixtures;
}

constexpr int64_t kAlarmFrames = 294128;  // alarm-clock-elapsed.oga, 6.13 s at 48 kHz

struct ScanCase {
  const char* name;
  std::string MusicFixtures::*file;
  int64_t frames;       // how long it plays
  const char* failure;  // part of why decoding stopped early; empty: it did not
  double damagedAt;     // seconds; -1: no damage
};

class MusicScanning : public testing::TestWithParam<ScanCase> {};

TEST_P(MusicScanning, FindsHowLongAFilePlaysAndWhatIsWrongWithIt) {
  const ScanCase& c = GetParam();
  const MusicFixtures& files = musicFixtures();
  HALVIK_REQUIRE_OR_SKIP(!files.whole.empty(), kSoundTheme);
  const MusicScan scan = scanMusic(files.*c.file);
  ASSERT_TRUE(scan.readable()) << scan.error;
  EXPECT_EQ(scan.rate, 48000);
  EXPECT_EQ(scan.channels, 2);
  if (c.frames >= 0) {
    EXPECT_EQ(scan.frames, c.frames);
  } else {
    EXPECT_GE(scan.frames, kAlarmFrames);
    EXPECT_LE(scan.frames, kAlarmFrames + 3 * 48000) << "a lie in the positions is no length";
  }
  if (c.failure[0] == '\0') {
    EXPECT_EQ(scan.failure, "");
  } else {
    EXPECT_NE(scan.failure.find(c.failure), std::string::npos) << scan.failure;
  }
  if (c.damagedAt < 0.0) {
    EXPECT_EQ(scan.firstDamage, -1);
  } else {
    EXPECT_NEAR(double(scan.firstDamage) / scan.rate, c.damagedAt, 0.05);
  }
}

const ScanCase kScanCases[] = {
    {"WholeFile", &MusicFixtures::whole, kAlarmFrames, "", -1.0},
    // The last whole page ends the music: a short file, nothing broken in it.
    {"Truncated", &MusicFixtures::truncated, 18240, "", -1.0},
    // The damaged stretch plays as silence of its length: the music keeps its length.
    {"DamagedInTheMiddle", &MusicFixtures::damaged, kAlarmFrames, "", 2.25},
    {"DataGivesOutPartWay", &MusicFixtures::givesOut, 115264,
     "the data ends before the 6.13 s the file announces", 2.25},
    // Positions a day ahead from the middle on: damage of at most a second or so, not a day
    // of silence (the length checked below).
    {"GranulesJumpADayAhead", &MusicFixtures::granuleJump, -1, "", 2.96},
};
INSTANTIATE_TEST_SUITE_P(Cases, MusicScanning, testing::ValuesIn(kScanCases), test::CaseName());

// Decodes frames [from, from + count) of a file.
std::vector<int16_t> decodeFrames(const std::string& path, int64_t from, int64_t count) {
  MusicDecoder decoder;
  std::string error;
  EXPECT_TRUE(decoder.open(path, error)) << error;
  std::vector<int16_t> skip(size_t(4096 * decoder.channels()));
  while (decoder.position() < from) {
    if (decoder.read(skip.data(), std::min<int64_t>(4096, from - decoder.position())) == 0) break;
  }
  std::vector<int16_t> frames(size_t(count * decoder.channels()));
  frames.resize(size_t(decoder.read(frames.data(), count) * decoder.channels()));
  return frames;
}

TEST(MusicDecoder, KeepsTheMusicAfterADamagedStretchAtItsTime) {
  const MusicFixtures& files = musicFixtures();
  HALVIK_REQUIRE_OR_SKIP(!files.whole.empty(), kSoundTheme);
  // Well after the damage, the damaged file sounds as the whole one does at the same frames.
  const std::vector<int16_t> whole = decodeFrames(files.whole, 200000, 2000);
  const std::vector<int16_t> damaged = decodeFrames(files.damaged, 200000, 2000);
  ASSERT_EQ(whole.size(), 4000u);
  EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [](int16_t v) { return v != 0; }));
  EXPECT_EQ(damaged, whole);
}

TEST(MusicDecoder, SeeksToTheSameFramesItPlaysThrough) {
  const MusicFixtures& files = musicFixtures();
  HALVIK_REQUIRE_OR_SKIP(!files.whole.empty(), kSoundTheme);
  MusicDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.open(files.whole, error)) << error;
  ASSERT_TRUE(decoder.seek(150000));
  EXPECT_EQ(decoder.position(), 150000);
  std::vector<int16_t> sought(2000);
  ASSERT_EQ(decoder.read(sought.data(), 1000), 1000);
  EXPECT_EQ(sought, decodeFrames(files.whole, 150000, 1000));
}

struct WarningCase {
  const char* name;
  int64_t frames;  // at 44.1 kHz
  const char* failure;
  int64_t firstDamage;
  double timelineEnd;
  const char* expected;
  std::optional<double> projectLength = std::nullopt;  // a text project's own length
};

class SoundtrackWarning : public testing::TestWithParam<WarningCase> {};

TEST_P(SoundtrackWarning, NamesTheMusicsLengthAndTheDemos) {
  const WarningCase& c = GetParam();
  MusicScan scan;
  scan.rate = 44100;
  scan.channels = 2;
  scan.frames = c.frames;
  scan.announcedFrames = c.frames;
  scan.failure = c.failure;
  scan.firstDamage = c.firstDamage;
  EXPECT_EQ(soundtrackWarning("song.ogg", scan, c.timelineEnd, c.projectLength), c.expected);
}

const WarningCase kWarningCases[] = {
    {"FullLengthSaysNothing", 441000, "", -1, 8.0, ""},
    {"MusicEndingWithTheLastClipSaysNothing", 441000, "", -1, 10.004, ""},
    {"ShortMusic", 36162, "", -1, 60.0,
     "music: song.ogg: the music lasts 0.82 s, the demo 60.00 s; the rest plays in silence"},
    {"DecodingStoppedPartWay", 105840, "read error", -1, 60.0,
     "music: song.ogg: decoding stopped at 2.40 s: read error; the music lasts 2.40 s, the demo "
     "60.00 s; the rest plays in silence"},
    {"DecodingStoppedAfterTheLastClip", 1323000, "read error", -1, 20.0,
     "music: song.ogg: decoding stopped at 30.00 s: read error"},
    {"DamagedStretch", 441000, "", 99225, 5.0,
     "music: song.ogg: damaged data from 2.25 s on played as silence"},
    {"MusicOfTheProjectsLengthSaysNothing", 441000, "", -1, 4.0, "", 10.0},
    {"MusicShorterThanTheProject", 441000, "", -1, 4.0,
     "music: song.ogg: the music lasts 10.00 s, the project 12.00 s; the rest plays in silence",
     12.0},
    {"MusicLongerThanTheProject", 441000, "", -1, 12.0,
     "music: song.ogg: the music lasts 10.00 s, the project 4.00 s; the music is cut there", 4.0},
};
INSTANTIATE_TEST_SUITE_P(Cases, SoundtrackWarning, testing::ValuesIn(kWarningCases),
                         test::CaseName());

TEST(SoundtrackWarning, OfAFileThatCannotBeReadIsLeftToTheCaller) {
  MusicScan scan;
  scan.error = "music: song.ogg: not an Ogg Vorbis file";
  EXPECT_EQ(soundtrackWarning("song.ogg", scan, 60.0), "");
  EXPECT_EQ(demoLength(scan, 60.0), 60.0);
}

// ---- The demo clock ----

// A demo clock over a silent "music" of musicSeconds, both on the hand-stepped wall.
struct SteppedDemo {
  double wall = 100.0;
  DemoClock clock;
  SteppedDemo(double musicSeconds, double timelineEnd)
      : clock(std::make_unique<SilentClock>(musicSeconds, [this] { return wall; }), timelineEnd,
              [this] { return wall; }) {}
};

TEST(DemoClock, PlaysTheMusicThenRunsOnTheWallClockToTheEndOfTheTimeline) {
  SteppedDemo demo(2.0, 5.0);
  DemoClock& clock = demo.clock;
  EXPECT_EQ(clock.length(), 5.0);
  EXPECT_FALSE(clock.isPlaying());
  clock.start();
  demo.wall += 1.0;
  EXPECT_EQ(clock.playPosition(), 1.0);
  demo.wall += 1.0;
  EXPECT_EQ(clock.playPosition(), 2.0) << "the music's last frame";
  EXPECT_TRUE(clock.isPlaying()) << "the timeline goes on";
  demo.wall += 1.5;
  EXPECT_EQ(clock.playPosition(), 3.5) << "on from where the music ended";
  EXPECT_TRUE(clock.isPlaying());
  demo.wall += 1.5;
  EXPECT_EQ(clock.playPosition(), 5.0);
  EXPECT_FALSE(clock.isPlaying()) << "music and timeline have both ended";
  demo.wall += 1.0;
  EXPECT_EQ(clock.playPosition(), 5.0);
}

TEST(DemoClock, OfMusicLongerThanTheTimelineEndsWithTheMusic) {
  SteppedDemo demo(4.0, 2.5);
  DemoClock& clock = demo.clock;
  EXPECT_EQ(clock.length(), 4.0);
  clock.start();
  demo.wall += 3.0;
  EXPECT_TRUE(clock.isPlaying());
  EXPECT_EQ(clock.playPosition(), 3.0);
  demo.wall += 1.0;
  EXPECT_FALSE(clock.isPlaying());
  EXPECT_EQ(clock.playPosition(), 4.0);
}

TEST(DemoClock, WithoutMusicRunsOnTheWallClockForTheTimeline) {
  double wall = 7.0;
  DemoClock clock(nullptr, 3.0, [&] { return wall; });
  clock.start();
  wall += 2.0;
  EXPECT_TRUE(clock.isPlaying());
  EXPECT_EQ(clock.playPosition(), 2.0);
  wall += 2.0;
  EXPECT_FALSE(clock.isPlaying());
  EXPECT_EQ(clock.playPosition(), 3.0);
}

TEST(DemoClock, SeeksAcrossTheMusicsEndPausedOrNot) {
  SteppedDemo demo(2.0, 6.0);
  DemoClock& clock = demo.clock;
  clock.start();
  demo.wall += 0.5;
  clock.seek(4.0);  // past the music: the wall clock runs, the music stands at its end
  EXPECT_EQ(clock.playPosition(), 4.0);
  demo.wall += 0.5;
  EXPECT_EQ(clock.playPosition(), 4.5);
  EXPECT_TRUE(clock.isPlaying());

  clock.seek(1.0);  // back into the music, which plays again
  EXPECT_EQ(clock.playPosition(), 1.0);
  demo.wall += 0.5;
  EXPECT_EQ(clock.playPosition(), 1.5);

  clock.pause();
  demo.wall += 3.0;
  EXPECT_EQ(clock.playPosition(), 1.5);
  clock.seek(3.0);  // paused past the music
  EXPECT_TRUE(clock.isPaused());
  demo.wall += 1.0;
  EXPECT_EQ(clock.playPosition(), 3.0);
  clock.seek(0.5);  // paused back into the music
  demo.wall += 1.0;
  EXPECT_EQ(clock.playPosition(), 0.5);
  clock.resume();
  demo.wall += 0.25;
  EXPECT_EQ(clock.playPosition(), 0.75) << "the music was left held, and goes on";

  clock.seek(9.0);  // clamped to the demo's end
  EXPECT_EQ(clock.playPosition(), 6.0);
  EXPECT_FALSE(clock.isPlaying());
  clock.seek(0.0);  // at the end, play again from 0 (as Space does)
  EXPECT_TRUE(clock.isPlaying());
  demo.wall += 0.25;
  EXPECT_EQ(clock.playPosition(), 0.25);
}

TEST(DemoClock, PausedAfterTheMusicHoldsAndGoesOn) {
  SteppedDemo demo(1.0, 4.0);
  DemoClock& clock = demo.clock;
  clock.start();
  demo.wall += 1.0;
  EXPECT_EQ(clock.playPosition(), 1.0);
  demo.wall += 1.0;
  clock.pause();
  EXPECT_EQ(clock.playPosition(), 2.0);
  demo.wall += 5.0;
  EXPECT_TRUE(clock.isPlaying()) << "a paused clock has not ended";
  EXPECT_EQ(clock.playPosition(), 2.0);
  clock.resume();
  demo.wall += 1.0;
  EXPECT_EQ(clock.playPosition(), 3.0);
}

TEST(DemoClock, ATimelineChangedWhilePlayingMovesTheEnd) {
  SteppedDemo demo(1.0, 2.0);
  DemoClock& clock = demo.clock;
  clock.start();
  demo.wall += 1.0;
  clock.playPosition();
  demo.wall += 2.0;
  EXPECT_FALSE(clock.isPlaying());
  clock.setTimelineEnd(5.0);  // a reloaded project with a longer timeline
  EXPECT_EQ(clock.length(), 5.0);
  EXPECT_TRUE(clock.isPlaying());
  EXPECT_EQ(clock.playPosition(), 2.0);
  demo.wall += 1.0;
  EXPECT_EQ(clock.playPosition(), 3.0);
  clock.setTimelineEnd(0.5);  // shorter than the music: the music's end is the demo's
  EXPECT_EQ(clock.length(), 1.0);
  EXPECT_FALSE(clock.isPlaying());
}

// A project with a length of its own ends there, whatever its music and timeline say.
TEST(DemoClock, AProjectsOwnLengthCutsLongerMusic) {
  SteppedDemo demo(4.0, 2.0);
  DemoClock& clock = demo.clock;
  clock.setFixedLength(2.5);
  EXPECT_EQ(clock.length(), 2.5);
  clock.start();
  demo.wall += 2.0;
  EXPECT_EQ(clock.playPosition(), 2.0);
  EXPECT_TRUE(clock.isPlaying());
  demo.wall += 1.0;
  EXPECT_FALSE(clock.isPlaying()) << "the music goes on, the project has ended";
  EXPECT_EQ(clock.playPosition(), 2.5);
  clock.seek(1.0);  // back into the music, which plays again
  EXPECT_TRUE(clock.isPlaying());
  demo.wall += 0.5;
  EXPECT_EQ(clock.playPosition(), 1.5);
}

TEST(DemoClock, AProjectsOwnLengthRunsOnAfterShorterMusicAndTimeline) {
  SteppedDemo demo(1.0, 2.0);
  DemoClock& clock = demo.clock;
  clock.setFixedLength(3.0);
  clock.start();
  demo.wall += 1.0;
  EXPECT_EQ(clock.playPosition(), 1.0) << "the music's last frame";
  demo.wall += 1.5;
  EXPECT_TRUE(clock.isPlaying()) << "past the music and the timeline";
  EXPECT_EQ(clock.playPosition(), 2.5);
  demo.wall += 1.0;
  EXPECT_FALSE(clock.isPlaying());
  EXPECT_EQ(clock.playPosition(), 3.0);
}

struct ReplaceCase {
  const char* name;
  double newMusicSeconds;
  bool paused;
  bool inNewMusic;  // the position lies within the new music
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << c.name;
}

class DemoClockReplace : public testing::TestWithParam<ReplaceCase> {};

// An edited score while the demo plays: the new music goes on where the old one was.
TEST_P(DemoClockReplace, NewMusicGoesOnAtTheSamePosition) {
  const ReplaceCase& c = GetParam();
  SteppedDemo demo(2.0, 6.0);
  DemoClock& clock = demo.clock;
  clock.setFixedLength(6.0);
  clock.start();
  demo.wall += 1.5;
  EXPECT_EQ(clock.playPosition(), 1.5);
  if (c.paused) clock.pause();
  auto fresh = std::make_unique<SilentClock>(c.newMusicSeconds, [&] { return demo.wall; });
  SilentClock* music = fresh.get();
  clock.replaceMusic(std::move(fresh));
  EXPECT_EQ(clock.playPosition(), 1.5);
  EXPECT_EQ(clock.isPaused(), c.paused);
  EXPECT_EQ(clock.musicEnd(), c.newMusicSeconds);
  demo.wall += 0.5;
  EXPECT_EQ(clock.playPosition(), c.paused ? 1.5 : 2.0);
  if (c.paused) {
    clock.resume();
    demo.wall += 0.5;
    EXPECT_EQ(clock.playPosition(), 2.0);
  }
  // The new music is what plays (and the old is gone), or it has ended before the position.
  EXPECT_EQ(music->playPosition(), c.inNewMusic ? 2.0 : c.newMusicSeconds);
  EXPECT_TRUE(clock.isPlaying());
}

const ReplaceCase kReplaceCases[] = {
    {"Playing", 4.0, false, true},
    {"Paused", 4.0, true, true},
    {"ShorterThanThePosition", 1.0, false, false},
    {"ShorterThanThePositionPaused", 1.0, true, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, DemoClockReplace, testing::ValuesIn(kReplaceCases),
                         test::CaseName());

TEST(DemoClock, ReplacedByNoMusicRunsOnInSilence) {
  SteppedDemo demo(2.0, 4.0);
  DemoClock& clock = demo.clock;
  clock.start();
  demo.wall += 1.0;
  clock.replaceMusic(nullptr);
  EXPECT_EQ(clock.playPosition(), 1.0);
  demo.wall += 1.0;
  EXPECT_EQ(clock.playPosition(), 2.0);
  EXPECT_EQ(clock.length(), 4.0);
}

// Real sound: a truncated file plays what it has, and the clock goes on, never ahead of the
// wall clock and without a jump back, to the end of the timeline. (How far behind a busy
// machine's audio thread may leave it is the device's business, as in the tests above.)
TEST_F(OggMusic, ATruncatedFilePlaysOnInSilenceToTheEndOfTheTimeline) {
  const MusicFixtures& files = musicFixtures();
  HALVIK_REQUIRE_OR_SKIP(!files.whole.empty(), kSoundTheme);
  std::string warning;
  auto clock = openMusic(files.truncated, 0.8, warning);
  EXPECT_EQ(warning, "music: " + files.truncated +
                         ": the music lasts 0.38 s, the demo 0.80 s; the rest plays in silence");
  EXPECT_EQ(clock->length(), 0.8);
  EXPECT_NEAR(clock->musicEnd(), 0.38, 1e-9);
  clock->start();
  const double started = now();
  double previous = 0.0;
  while (clock->isPlaying() && now() - started < kDeadline) {
    const double position = clock->playPosition();
    const double elapsed = now() - started;
    EXPECT_GE(position, previous);
    EXPECT_LE(position, elapsed + kAhead) << "ahead of what could have been played";
    previous = position;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double ended = now() - started;
  EXPECT_GE(ended, 0.8 - kAhead) << "the demo ended with the music";
  EXPECT_LT(ended, kDeadline) << "the clock never stopped";
  EXPECT_EQ(clock->playPosition(), 0.8);
}

}  // namespace
}  // namespace halvik

namespace halvik {
namespace {

// Where ALSA finds no device (no sound card, as on a build machine), its own diagnostics
// stay off stderr and the first of them is the reason in the player's one line.
TEST(MusicFallback, TheSoundLibrarysOwnMessagesAreFoldedIntoTheOneLine) {
  const std::string path = soundFile("message.oga");
  HALVIK_REQUIRE_OR_SKIP(!path.empty(), kSoundTheme);
  std::string warning;
  testing::internal::CaptureStderr();
  {
    const ScopedEnvironment alsa("SDL_AUDIODRIVER", "alsa");
    const ScopedEnvironment noCard("ALSA_CONFIG_PATH", nullptr);
    std::unique_ptr<MusicClock> clock = openMusic(path, 0.0, warning);
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  if (warning.find("music: no audio") == std::string::npos) {
    GTEST_SKIP() << "this machine has a sound device ALSA opens";
  }
  EXPECT_EQ(printed, "");
  EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
  EXPECT_NE(warning.find(" (ALSA: "), std::string::npos) << warning;
}

}  // namespace
}  // namespace halvik
