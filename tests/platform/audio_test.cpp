// The music clock: Ogg playback through SDL's disk audio driver, which takes frames at the
// pace of real time and writes each one it takes to a file, and the silent fallback.
//
// The clock is checked against the frames the device has taken (the file's size), not
// against the wall clock: on a busy machine the audio thread may run late, and the clock
// rightly follows the device, not the wall. Against the wall it may only lag, never lead.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/music.h"
#include "support/case_name.h"
#include "support/environment_variable.h"
#include "support/requirements.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironmentVariable;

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
    environment_.push_back(std::make_unique<ScopedEnvironmentVariable>("SDL_AUDIODRIVER", "disk"));
    environment_.push_back(
        std::make_unique<ScopedEnvironmentVariable>("SDL_DISKAUDIOFILE", file_.string()));
    // Milliseconds the driver waits for each buffer: a little more than the buffer's 23.2 ms,
    // so it never takes frames faster than real time (its default of 23 would, by 1%).
    environment_.push_back(std::make_unique<ScopedEnvironmentVariable>("SDL_DISKAUDIODELAY", "24"));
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
    std::unique_ptr<MusicClock> music = openMusic(path, 99.0, warning);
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
  std::vector<std::unique_ptr<ScopedEnvironmentVariable>> environment_;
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

INSTANTIATE_TEST_SUITE_P(Cases, MusicFallback,
                         testing::Values(FallbackCase{"MissingFile", "/nonexistent/xv-halvik.ogg",
                                                      "music: /nonexistent/xv-halvik.ogg: No "
                                                      "such file or directory",
                                                      0.25},
                                         FallbackCase{"NotVorbis", kNotOgg,
                                                      "not an Ogg Vorbis file", 0.25}),
                         test::CaseName());

TEST(MusicFallback, WithoutAudioOutputRunsForTheMusicsLength) {
  const std::string path = soundFile("message.oga");
  HALVIK_REQUIRE_OR_SKIP(!path.empty(), kSoundTheme);
  std::string warning;
  std::unique_ptr<MusicClock> clock;
  {
    const ScopedEnvironmentVariable noDriver("SDL_AUDIODRIVER", "no-such-driver");
    clock = openMusic(path, 99.0, warning);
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

}  // namespace
}  // namespace halvik
