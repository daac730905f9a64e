// The farm's join (see farm_parts.h): the segments joined by ffmpeg's concat demuxer without
// encoding the video again, the soundtrack muxed once over the whole as a single export
// muxes it.
#include <algorithm>
#include <cstdio>

#include "app/exporter.h"
#include "halvik_tool/farm_parts.h"
#include "platform/child_process.h"
#include "platform/encoder_process.h"
#include "platform/output_signals.h"

namespace halvik::tool {

// The join reads the soundtrack where an export's encoder reads it.
static_assert(ChildProcess::kExtraInput == EncoderProcess::kSecondInput);

std::vector<std::string> segmentJoinArguments(const std::vector<std::string>& exportArguments,
                                              const std::string& concatList) {
  // The raw frames' input: from its format option to the pipe it reads.
  const auto pipe = std::find(exportArguments.begin(), exportArguments.end(), "pipe:0");
  auto format = std::find(exportArguments.begin(), exportArguments.end(), "rawvideo");
  if (pipe == exportArguments.end() || format == exportArguments.end() ||
      format == exportArguments.begin() || format > pipe) {
    return {};
  }
  --format;  // its "-f"
  // The video encoder's options, which a copied stream has no use for.
  static const std::vector<std::string> kEncoderOptions = {
      "-preset", "-crf", "-pix_fmt", "-profile:v", "-tune", "-x264-params", "-g", "-vf"};
  std::vector<std::string> a(exportArguments.begin(), format);
  a.insert(a.end(), {"-f", "concat", "-safe", "0", "-i", concatList});
  for (auto at = pipe + 1; at != exportArguments.end(); ++at) {
    const bool encoderOption =
        std::find(kEncoderOptions.begin(), kEncoderOptions.end(), *at) != kEncoderOptions.end();
    if (encoderOption && at + 1 != exportArguments.end()) {
      ++at;
      continue;
    }
    a.push_back(*at);
    if (*at == "-c:v" && at + 1 != exportArguments.end()) {
      a.push_back("copy");
      ++at;
    }
  }
  return a;
}

std::string concatList(const std::vector<std::string>& segments,
                       const std::vector<FrameRange>& frameRanges, int fps) {
  const auto microseconds = [fps](int64_t frame) {
    return (frame * 1000000 + fps / 2) / fps;  // frame / fps s, rounded to whole microseconds
  };
  std::string list;
  for (size_t i = 0; i < segments.size() && i < frameRanges.size(); ++i) {
    const int64_t length = microseconds(frameRanges[i].end) - microseconds(frameRanges[i].first);
    char duration[48];
    std::snprintf(duration, sizeof duration, "%lld.%06lld",
                  static_cast<long long>(length / 1000000),
                  static_cast<long long>(length % 1000000));
    list += "file '" + segments[i] + "'\nduration " + duration + "\n";
  }
  return list;
}

namespace farm {

int joinSegments(const FarmOptions& options, const RunPlan& plan, const fs::path& folder,
                 const std::string& listName, const fs::path& output, std::ostream& err) {
  const auto fail = [&err](const std::string& message) {
    err << "halvik-tool: " << message << "\n";
    return kInvalidInput;
  };
  ExportOptions exporting;
  exporting.path = output.string();
  exporting.fps = options.fps;
  exporting.encoderPreset = options.encoderPreset;
  exporting.encoderQuality = options.encoderQuality;
  // The sound under the whole range, made as a single export makes it, handed to ffmpeg.
  ExportSoundtrack soundtrack;
  const ExportAudio* audio = nullptr;
  std::string error;
  if (plan.hasSound() && !plan.soundtrack.silentProject) {
    if (!soundtrack.make(plan.soundtrack.path, plan.scan,
                         soundSpanOf(plan.whole, options.fps, plan.scan.rate), error)) {
      return fail("farm: " + error + "; nothing was written");
    }
    audio = &soundtrack.audio();
  }
  const fs::path joined = folder / ("joined" + output.extension().string());
  const std::vector<std::string> joinArguments = segmentJoinArguments(
      ffmpegArguments(exporting, joined.string(), audio), (folder / listName).string());
  const fs::path joinLog = folder / "join.log";
  ChildProcess ffmpeg;
  if (joinArguments.empty() ||
      !ffmpeg.start(joinArguments, folder.string(), "/dev/null", joinLog.string(), error,
                    audio != nullptr ? soundtrack.fd() : -1)) {
    return fail("farm: cannot join the segments: " + error);
  }
  std::optional<int> joinStatus;
  while (!(joinStatus = ffmpeg.waitFor(0.1))) {
    if (StopSignals::caught() != 0) {
      ffmpeg.end(kStopSeconds);
      return interrupted(err, StopSignals::caught());
    }
  }
  // ffmpeg may report a failure only in what it prints, and still exit with 0.
  const std::string messages = readText(joinLog);
  if (*joinStatus != 0 || !messages.empty()) {
    err << messages;
    return fail(*joinStatus == 0
                    ? "farm: ffmpeg reported errors while joining the segments; nothing was written"
                    : "farm: ffmpeg could not join the segments (exit code " +
                          std::to_string(*joinStatus) + "); nothing was written");
  }
  std::error_code code;
  fs::rename(joined, output, code);
  if (code) {
    return fail("farm: cannot rename " + joined.string() + " to " + output.string() + ": " +
                code.message());
  }
  return kOk;
}

}  // namespace farm

}  // namespace halvik::tool
