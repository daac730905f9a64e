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
  const std::vector<std::string> a =
      ffmpegArguments(options, ".out.mp4.partial", "music.ogg", 1.5, 2.0);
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

}  // namespace
}  // namespace halvik
