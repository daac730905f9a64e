// The music clock: Ogg playback through SDL's dummy audio driver (set by ctest), which
// consumes frames in real time, and the silent fallback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/music.h"
#include "support/case_name.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

const char* kSoundDir = "/usr/share/sounds/freedesktop/stereo/";

std::string soundFile(const char* name) {
  const std::string path = std::string(kSoundDir) + name;
  return fs::exists(path) ? path : std::string();
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The dummy driver takes one buffer per buffer duration; the clock lags what was taken by
// at most a buffer or two (1024 frames at 44.1 kHz is 23 ms), plus scheduling noise.
constexpr double kLatencyTolerance = 0.08;

TEST(OggMusic, PositionIsMonotonicAndTracksTheWallClock) {
  const std::string path = soundFile("complete.oga");
  if (path.empty()) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
  std::string warning;
  auto music = openMusic(path, 99.0, warning);
  ASSERT_TRUE(warning.empty()) << warning;
  EXPECT_NEAR(music->length(), 1.0889, 0.001);
  EXPECT_FALSE(music->isPlaying());
  EXPECT_EQ(music->playPosition(), 0.0);

  music->start();
  const double started = now();
  double previous = 0.0;
  while (now() - started < 0.5) {
    const double position = music->playPosition();
    const double elapsed = now() - started;
    EXPECT_GE(position, previous);
    EXPECT_LE(position, elapsed + 0.005) << "the clock runs ahead of what was played";
    EXPECT_GE(position, elapsed - kLatencyTolerance);
    previous = position;
    EXPECT_TRUE(music->isPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(OggMusic, StopsAtTheLengthOnceTheLastFrameHasPlayed) {
  const std::string path = soundFile("message.oga");
  if (path.empty()) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
  std::string warning;
  auto music = openMusic(path, 99.0, warning);
  ASSERT_TRUE(warning.empty()) << warning;
  const double length = music->length();
  music->start();
  const double started = now();
  while (music->isPlaying() && now() - started < length + 1.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double ended = now() - started;
  EXPECT_FALSE(music->isPlaying());
  EXPECT_GE(ended, length - 0.005);
  EXPECT_LE(ended, length + kLatencyTolerance + 0.05);
  EXPECT_DOUBLE_EQ(music->playPosition(), length);
}

// The sound played from its start, or null (the test then skips) without the sound theme.
std::unique_ptr<MusicClock> startSound(const char* name) {
  const std::string path = soundFile(name);
  if (path.empty()) return nullptr;
  std::string warning;
  auto music = openMusic(path, 99.0, warning);
  EXPECT_TRUE(warning.empty()) << warning;
  music->start();
  return music;
}

TEST(OggMusic, PauseHoldsTheSoundAndResumeGoesOnFromThere) {
  auto music = startSound("complete.oga");
  if (music == nullptr) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  music->pause();
  const double held = music->playPosition();
  EXPECT_TRUE(music->isPaused());
  EXPECT_TRUE(music->isPlaying()) << "a paused clock has not ended";
  EXPECT_GE(held, 0.2 - kLatencyTolerance);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(music->playPosition(), held);

  music->resume();
  EXPECT_FALSE(music->isPaused());
  const double resumed = now();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const double position = music->playPosition();
  EXPECT_GE(position, held + (now() - resumed) - kLatencyTolerance);
  EXPECT_LE(position, held + (now() - resumed) + 0.005) << "no sound was skipped";
}

TEST(OggMusic, SeekMovesThePositionAndAfterTheEndPlaysAgain) {
  auto music = startSound("complete.oga");
  if (music == nullptr) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  music->seek(0.8);
  EXPECT_NEAR(music->playPosition(), 0.8, 1.0 / 44100);
  const double sought = now();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double position = music->playPosition();
  EXPECT_GE(position, 0.8 + (now() - sought) - kLatencyTolerance);
  EXPECT_LE(position, 0.8 + (now() - sought) + 0.005);

  music->seek(5.0);
  EXPECT_DOUBLE_EQ(music->playPosition(), music->length()) << "clamped to the end";
  EXPECT_FALSE(music->isPlaying());
  music->seek(0.25);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_NEAR(music->playPosition(), 0.25, 1.0 / 44100);

  // A seek while paused moves the held position; resume goes on from it.
  music->pause();
  music->seek(0.5);
  EXPECT_TRUE(music->isPaused());
  EXPECT_NEAR(music->playPosition(), 0.5, 1.0 / 44100);
  music->resume();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GE(music->playPosition(), 0.5);
  EXPECT_LE(music->playPosition(), 0.5 + 0.1 + kLatencyTolerance);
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
  if (path.empty()) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
  const char* previous = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = previous != nullptr ? previous : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::string warning;
  auto clock = openMusic(path, 99.0, warning);
  if (previous != nullptr) {
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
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
