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

}  // namespace
}  // namespace halvik
