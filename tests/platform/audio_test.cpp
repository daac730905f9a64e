// The music clock: Ogg playback through SDL's dummy audio driver (set by ctest), which
// consumes frames in real time, the silent fallback, decoding of damaged and short files, and
// the demo clock that runs on after music shorter than the timeline.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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
  auto music = openMusic(path, 0.0, warning);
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
  auto music = openMusic(path, 0.0, warning);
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
  auto music = openMusic(path, 0.0, warning);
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
  auto clock = openMusic(path, 0.0, warning);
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

// ---- Damaged and short files ----

// Files made from a sound of the theme: the whole of it, its first 10 KB, one with a damaged
// stretch in the middle, one whose data gives out part-way. Empty paths without the theme.
struct MusicFixtures {
  fs::path dir;
  std::string whole, truncated, damaged, givesOut;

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
  if (files.whole.empty()) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
  const MusicScan scan = scanMusic(files.*c.file);
  ASSERT_TRUE(scan.readable()) << scan.error;
  EXPECT_EQ(scan.rate, 48000);
  EXPECT_EQ(scan.channels, 2);
  EXPECT_EQ(scan.frames, c.frames);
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
  if (files.whole.empty()) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
  // Well after the damage, the damaged file sounds as the whole one does at the same frames.
  const std::vector<int16_t> whole = decodeFrames(files.whole, 200000, 2000);
  const std::vector<int16_t> damaged = decodeFrames(files.damaged, 200000, 2000);
  ASSERT_EQ(whole.size(), 4000u);
  EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [](int16_t v) { return v != 0; }));
  EXPECT_EQ(damaged, whole);
}

TEST(MusicDecoder, SeeksToTheSameFramesItPlaysThrough) {
  const MusicFixtures& files = musicFixtures();
  if (files.whole.empty()) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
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
  EXPECT_EQ(soundtrackWarning("song.ogg", scan, c.timelineEnd), c.expected);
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

// Real sound: a truncated file plays what it has, and the clock goes on in step with the
// wall clock, without a jump, to the end of the timeline.
TEST(OggMusic, ATruncatedFilePlaysOnInSilenceToTheEndOfTheTimeline) {
  const MusicFixtures& files = musicFixtures();
  if (files.whole.empty()) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
  std::string warning;
  auto clock = openMusic(files.truncated, 0.8, warning);
  EXPECT_EQ(warning, "music: " + files.truncated +
                         ": the music lasts 0.38 s, the demo 0.80 s; the rest plays in silence");
  EXPECT_EQ(clock->length(), 0.8);
  EXPECT_NEAR(clock->musicEnd(), 0.38, 1e-9);
  clock->start();
  const double started = now();
  double previous = 0.0;
  while (clock->isPlaying() && now() - started < 3.0) {
    const double position = clock->playPosition();
    const double elapsed = now() - started;
    EXPECT_GE(position, previous);
    EXPECT_LE(position, elapsed + 0.005);
    EXPECT_GE(position, elapsed - kLatencyTolerance - 0.02)
        << "the clock fell behind at " << position;
    previous = position;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double ended = now() - started;
  EXPECT_GE(ended, 0.8 - 0.005) << "the demo ended with the music";
  EXPECT_LE(ended, 0.8 + kLatencyTolerance + 0.05);
  EXPECT_EQ(clock->playPosition(), 0.8);
}

}  // namespace
}  // namespace halvik
