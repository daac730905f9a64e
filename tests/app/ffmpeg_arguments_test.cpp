// The argument vector of a video export: what ffmpeg is asked to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/exporter.h"
#include "support/case_name.h"

namespace halvik {
namespace {

// The value that follows `option` in the vector, or "(absent)".
std::string valueOf(const std::vector<std::string>& arguments, const std::string& option) {
  const auto at = std::find(arguments.begin(), arguments.end(), option);
  if (at == arguments.end() || at + 1 == arguments.end()) return "(absent)";
  return *(at + 1);
}

struct EncoderCase {
  const char* name;
  const char* preset;  // null: the default
  int quality;         // -1: the default
  const char* wantedPreset;
  const char* wantedCrf;
};

class FfmpegArguments : public testing::TestWithParam<EncoderCase> {};

TEST_P(FfmpegArguments, CarryTheEncoderPresetAndQuality) {
  const EncoderCase& c = GetParam();
  ExportOptions options;
  options.path = "out.mp4";
  options.settings.screenWidth = 640;
  options.settings.screenHeight = 360;
  options.fps = 30;
  if (c.preset != nullptr) options.encoderPreset = c.preset;
  if (c.quality >= 0) options.encoderQuality = c.quality;
  const ExportAudio audio;
  const std::vector<std::string> a = ffmpegArguments(options, ".out.mp4.partial", &audio);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.front(), "ffmpeg");
  EXPECT_EQ(a.back(), ".out.mp4.partial");
  EXPECT_EQ(valueOf(a, "-c:v"), "libx264");
  EXPECT_EQ(valueOf(a, "-preset"), c.wantedPreset);
  EXPECT_EQ(valueOf(a, "-crf"), c.wantedCrf);
  EXPECT_EQ(std::count(a.begin(), a.end(), "-preset"), 1);
  EXPECT_EQ(std::count(a.begin(), a.end(), "-crf"), 1);
  EXPECT_EQ(valueOf(a, "-video_size"), "640x360");
  EXPECT_EQ(valueOf(a, "-framerate"), "30");
  EXPECT_EQ(valueOf(a, "-f"), "rawvideo");
}

const EncoderCase kEncoderCases[] = {
    {"DefaultIsVisuallyLossless", nullptr, -1, "medium", "18"},
    {"FastPresetAndLowerQuality", "veryfast", 28, "veryfast", "28"},
    {"Lossless", "slow", 0, "slow", "0"},
};
INSTANTIATE_TEST_SUITE_P(Cases, FfmpegArguments, testing::ValuesIn(kEncoderCases),
                         test::CaseName());

struct AudioCase {
  const char* name;
  const char* path;
  bool withAudio;
  const char* wantedCodec;  // "(absent)" for no sound
};

class FfmpegAudio : public testing::TestWithParam<AudioCase> {};

// The sound comes raw from the encoder's second input; each container gets a codec whose
// stream starts with the picture's (the streams' start times are checked on real files in
// player_run_test).
TEST_P(FfmpegAudio, ReadsTheSoundtrackFromTheSecondInputInACodecTheContainerMarksExactly) {
  const AudioCase& c = GetParam();
  ExportOptions options;
  options.path = c.path;
  ExportAudio audio;
  audio.rate = 48000;
  audio.channels = 1;
  const std::vector<std::string> a =
      ffmpegArguments(options, "partial", c.withAudio ? &audio : nullptr);
  EXPECT_EQ(valueOf(a, "-c:a"), c.wantedCodec);
  const auto input = std::find(a.begin(), a.end(), "pipe:3");
  if (!c.withAudio) {
    EXPECT_EQ(input, a.end());
    EXPECT_EQ(std::count(a.begin(), a.end(), "-map"), 1);
    return;
  }
  ASSERT_NE(input, a.end());
  // The options in front of the second input describe it.
  const std::vector<std::string> described(input - 7, input + 1);
  EXPECT_EQ(described,
            (std::vector<std::string>{"-f", "s16le", "-ar", "48000", "-ac", "1", "-i", "pipe:3"}));
  EXPECT_EQ(valueOf(a, "-map"), "0:v");
  EXPECT_NE(std::find(a.begin(), a.end(), "1:a"), a.end());
}

const AudioCase kAudioCases[] = {
    {"MatroskaGetsFlac", "out.mkv", true, "flac"},
    {"Mp4GetsAac", "out.mp4", true, "aac"},
    {"NoSound", "out.mkv", false, "(absent)"},
};
INSTANTIATE_TEST_SUITE_P(Cases, FfmpegAudio, testing::ValuesIn(kAudioCases), test::CaseName());

// ---- The sound under a range of frames ----

struct SpanCase {
  const char* name;
  double from, to;
  int fps, rate;
  int64_t first, count;  // sample frames, worked out by hand
};

class SoundSpans : public testing::TestWithParam<SpanCase> {};

// The sound starts at the first frame's time (not at the --from asked for) and lasts as long
// as the frames: a seek to the wrong sample or a length from the request would put picture
// and sound apart.
TEST_P(SoundSpans, StartAtTheFirstFrameAndLastAsLongAsTheFrames) {
  const SpanCase& c = GetParam();
  const SoundSpan span = soundSpanOf(exportFrameRange(c.from, c.to, c.fps), c.fps, c.rate);
  EXPECT_EQ(span.first, c.first);
  EXPECT_EQ(span.count, c.count);
}

const SpanCase kSpanCases[] = {
    {"FromZero", 0.0, 2.0, 60, 48000, 0, 96000},
    // 0.7 .. 1.5 s at 10 fps: frames 7 .. 14, from 0.7 s for 0.8 s.
    {"LateStart", 0.7, 1.5, 10, 48000, 33600, 38400},
    // 0.73 s is no frame at 10 fps: the first frame is at 0.8 s, and so is the sound.
    {"StartBetweenFrames", 0.73, 1.5, 10, 48000, 38400, 33600},
    // Frames 1 .. 30 at 30 fps: 1/30 s is 1470 sample frames at 44.1 kHz.
    {"ThirtyFramesAtCdRate", 1.0 / 30.0, 1.0 + 1.0 / 30.0, 30, 44100, 1470, 44100},
};
INSTANTIATE_TEST_SUITE_P(Cases, SoundSpans, testing::ValuesIn(kSpanCases), test::CaseName());

}  // namespace
}  // namespace halvik
