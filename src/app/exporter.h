// Headless output of the demo: a video file through an ffmpeg process, numbered PNG frames,
// or one screenshot. Frames are drawn on the headless EGL context by the main loop's frame
// drawing, frame n at t = frameTime(n, fps) (n * 1000 / fps whole milliseconds). A range that
// starts late and a screenshot first run the simulations up to their first frame as a play
// from 0 at that frame rate would (FrameSimulator), so frame n depends only on the stream, the
// settings and the frame rate. The loading screen is not exported.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/startup.h"
#include "graph/display_settings.h"

namespace halvik {

enum class ExportKind { Video, Frames, Screenshot };

struct ExportOptions {
  ExportKind kind = ExportKind::Video;
  std::string path;  // the video file (.mkv or .mp4), the frame directory or the PNG file
  int fps = 60;
  std::optional<double> from;  // range start in seconds (default 0)
  std::optional<double> to;    // range end in seconds (default: the end of the demo)
  double at = 0.0;             // the screenshot's play position (simulated at fps up to it)
  DisplaySettings settings;    // the frame size is screenWidth x screenHeight
  std::string musicPath;       // --music; empty: findSoundtrack looks for the default
  bool verbose = false;
  bool showProgress = true;  // the progress bar on stderr
  // The video encoder's speed against file size (an x264 preset, kEncoderPresets) and its
  // constant quality (CRF, 0 lossless .. 51; the default 18 looks lossless).
  std::string encoderPreset = "medium";
  int encoderQuality = 18;
  // --chunk K/N: only the K-th (from 1) of N consecutive parts of the range, and a video
  // without sound, so that the parts rendered apart join into the whole (chunkFrameRange).
  int chunkIndex = 0;  // 0: the whole range
  int chunkCount = 0;
};

// The encoder presets --encoder-preset accepts, fastest first.
inline constexpr const char* kEncoderPresets[] = {
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"};

// The frames n with n / fps in [from, to): first and one past the last.
struct FrameRange {
  int64_t first = 0;
  int64_t end = 0;
};
FrameRange exportFrameRange(double from, double to, int fps);

// The frames of chunk `index` (1 .. count) of `whole`: consecutive ranges in chunk order whose
// lengths differ by at most one, so every frame belongs to exactly one chunk. A chunk is empty
// when there are more chunks than frames.
FrameRange chunkFrameRange(FrameRange whole, int index, int count);

// The ffmpeg argument vector of a video export (argv[0] is "ffmpeg"). music is empty for a
// silent video; from and seconds select the soundtrack's part.
std::vector<std::string> ffmpegArguments(const ExportOptions& options, const std::string& output,
                                         const std::string& music, double from, double seconds);

// Renders and writes the output; returns the process exit code (0 on success). Errors are
// reported on stderr; a failed video export leaves no file under the final name.
int runExport(const ExportOptions& options, std::span<const uint8_t> stream);

// Receives frame `index` of a renderStills call: screenWidth x screenHeight RGBA pixels, top
// row first, valid until the call returns. Returning false ends the run.
using StillSink = std::function<bool(size_t index, const uint8_t* rgba)>;

// Renders the frames at the given play positions as a screenshot is rendered (a screenshot
// is one still): the project loaded once, then the frames drawn one after the other, in the
// order given, on one headless context. Returns the exit code: 0, or 1 after an error on
// stderr or a sink that returned false.
int renderStills(const ExportOptions& options, std::span<const uint8_t> stream,
                 std::span<const double> times, const StillSink& sink);

}  // namespace halvik
