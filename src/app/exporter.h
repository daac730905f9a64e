// Headless output of the demo: a video file through an ffmpeg process, numbered PNG frames,
// or one screenshot. Frames are drawn on the headless EGL context by the main loop's frame
// drawing, frame n at t = frameTime(n, fps) (n * 1000 / fps whole milliseconds). A range that
// starts late and a screenshot first run the simulations up to their first frame as a play
// from 0 at that frame rate would (FrameSimulator), so frame n depends only on the stream, the
// settings and the frame rate. The loading screen is not exported.
//
// The demo lasts until its music and its timeline have both ended, so the default range ends
// at the later of the two; a video's sound is the music as the player plays it (decoded here,
// damaged stretches as silence), then silence up to the video's end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/run_plan.h"
#include "core/display_settings.h"

namespace halvik {

enum class ExportKind { Video, Frames, Screenshot };

// A headless output's own options; the range, the frame rate, the music and the display
// settings are the run's (RunOptions, decided in the RunPlan).
struct ExportOptions : RunOptions {
  ExportKind kind = ExportKind::Video;
  std::string path;  // the video file (.mkv or .mp4), the frame directory or the PNG file
  double at = 0.0;   // the screenshot's play position (simulated at fps up to it)
  // The video encoder's speed against file size (an x264 preset, kEncoderPresets) and its
  // constant quality (CRF, 0 lossless .. 51; the default 18 looks lossless).
  std::string encoderPreset = "medium";
  int encoderQuality = 18;
};

// What an output makes of its plan.
RunPurpose runPurposeOf(ExportKind kind);

// The encoder presets --encoder-preset accepts, fastest first.
inline constexpr const char* kEncoderPresets[] = {
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"};

// The sound under an export's frames: `count` sample frames at `rate` from sample frame
// `first` of the music (the music, then silence where it has ended). It starts at the first
// frame's time, not at the --from asked for, so sound and picture start together.
struct SoundSpan {
  int64_t first = 0;
  int64_t count = 0;
};
SoundSpan soundSpanOf(FrameRange range, int fps, int rate);

// The soundtrack of a video export as the encoder reads it: raw interleaved 16-bit frames in
// the machine's byte order, exactly as long as the video, from the encoder's second input
// (EncoderProcess::kSecondInput).
struct ExportAudio {
  int rate = 44100;
  int channels = 2;
};

// The soundtrack of a video as its encoder reads it: the span of the music (decoded here as
// the player plays it) then silence, as raw frames in a memory file handed to the encoder as
// its second input. Every writer of a video's sound (an export, the farm's mux) makes it here.
class ExportSoundtrack {
 public:
  ExportSoundtrack() = default;
  ExportSoundtrack(const ExportSoundtrack&) = delete;
  ExportSoundtrack& operator=(const ExportSoundtrack&) = delete;
  ~ExportSoundtrack();

  // music is scanMusic(path) of a readable file. On failure error says why ("export: ...").
  bool make(const std::string& path, const MusicScan& music, SoundSpan span, std::string& error);
  // The memory file, positioned at its start, for the encoder's kSecondInput.
  int fd() const { return fd_; }
  const ExportAudio& audio() const { return audio_; }

 private:
  bool writeAll(const char* data, size_t size);

  int fd_ = -1;
  ExportAudio audio_;
};

// The ffmpeg argument vector of a video export (argv[0] is "ffmpeg"); audio is null for a
// video without sound. An .mkv gets the sound losslessly as FLAC, an .mp4 as AAC: both
// streams then start at 0 (AAC's encoder delay would shift the picture of an .mkv, which has
// no way to mark it).
std::vector<std::string> ffmpegArguments(const ExportOptions& options, const std::string& output,
                                         const ExportAudio* audio);

// Renders and writes the output of the plan (made for runPurposeOf(options.kind)); returns
// the process exit code (0 on success). Errors are reported on stderr; a failed video export
// leaves no file under the final name. checked: the document the stream was read into and
// checked as (a project file), built as it stands instead of reading the stream again; null:
// the stream is read.
int runExport(const ExportOptions& options, const RunPlan& plan, std::span<const uint8_t> stream,
              std::unique_ptr<StreamDocument> checked = nullptr);

// Receives frame `index` of a renderStills call: screenWidth x screenHeight RGBA pixels, top
// row first, valid until the call returns. Returning false ends the run.
using StillSink = std::function<bool(size_t index, const uint8_t* rgba)>;

// Renders the frames at the given play positions as a screenshot is rendered (a screenshot
// is one still): the project loaded once, then the frames drawn one after the other, in the
// order given, on one headless context. Returns the exit code: 0, or 1 after an error on
// stderr or a sink that returned false.
int renderStills(const ExportOptions& options, std::span<const uint8_t> stream,
                 std::span<const double> times, const StillSink& sink,
                 std::unique_ptr<StreamDocument> checked = nullptr);

}  // namespace halvik
