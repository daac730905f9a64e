// Headless output of the demo (see exporter.h).
//
// ffmpeg (platform/encoder_process.h, started with an argument vector, never a shell) reads
// raw RGBA frames from a pipe. It writes into an output file opened here
// (platform/output_file.h), handed to it as a descriptor: a private file in the destination's
// folder that takes the final name only when ffmpeg reports success, so a failed export never
// leaves a half-written file that looks finished, and an old file stays until then; a device
// or FIFO is written straight into.
//
// Ctrl-C, SIGTERM and SIGHUP while frames are written stop the export between two frames
// (platform/output_signals.h): ffmpeg is stopped, what was written is dropped, and the
// process ends with 128 + the signal (130, 143, 129). ffmpeg runs in a process group of its
// own, so the terminal's Ctrl-C reaches only the player, which stops ffmpeg itself. A full
// disk (or a file size limit) fails the writes instead of ending the process (SIGXFSZ is
// ignored); the first error ffmpeg reports stops the export at once.
#include "app/exporter.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/frame_simulator.h"
#include "app/frame_writer.h"
#include "app/headless_session.h"
#include "graph/timeline.h"
#include "platform/encoder_process.h"
#include "platform/music.h"
#include "platform/output_file.h"
#include "platform/output_signals.h"
#include "platform/progress_report.h"

namespace halvik {

namespace {

namespace fs = std::filesystem;

int fail(const std::string& message) {
  std::fprintf(stderr, "halvik: %s\n", message.c_str());
  return 1;
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

int interrupted(int signal) {
  std::fprintf(stderr, "halvik: export: interrupted by %s; nothing was written\n",
               StopSignals::name(signal));
  return StopSignals::exitCode(signal);
}

// ---- Progress on stderr ----

ProgressReport frameProgress(const ExportOptions& options, int64_t frames) {
  return ProgressReport(options.showProgress ? stderr : nullptr,
                        {"export", double(frames), "frames", double(options.fps)});
}

const char* containerFormat(const std::string& path) {
  const std::string extension = fs::path(path).extension().string();
  if (extension == ".mkv") return "matroska";
  if (extension == ".mp4") return "mp4";
  return nullptr;
}

// The name ffmpeg is given for the output it finds as EncoderProcess::kOutput: a stream for
// a device or FIFO, else the file itself (so that it can seek, as MP4 needs).
std::string encoderOutputName(const OutputFile& output) {
  const std::string fd = std::to_string(EncoderProcess::kOutput);
  return output.straight() ? "pipe:" + fd : "/proc/self/fd/" + fd;
}

// Frames go to the encoder on a thread of their own, two buffers in turn, so that drawing
// frame n+1 overlaps piping frame n. While it runs the stop signals reach the writer thread
// only: a write the encoder does not take is interrupted as it was on one thread, and the
// drawing thread sees the flag before its next frame.
class EncoderFeed {
 public:
  EncoderFeed(EncoderProcess& encoder, size_t frameBytes) : encoder_(encoder) {
    for (Slot& slot : slots_) slot.pixels.resize(frameBytes);
    sigset_t stop;
    stopSignals(stop);
    pthread_sigmask(SIG_BLOCK, &stop, &drawingMask_);
    writer_ = std::thread([this] { write(); });
  }
  ~EncoderFeed() { close(); }
  EncoderFeed(const EncoderFeed&) = delete;
  EncoderFeed& operator=(const EncoderFeed&) = delete;

  // The buffer for the next frame, once the writer has written what it held; nullptr once
  // the writer has stopped (the encoder failed, or a stop signal came).
  uint8_t* next() {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[drawn_ % 2];
    changed_.wait(lock, [&] { return !slot.full || stopped_; });
    return stopped_ ? nullptr : slot.pixels.data();
  }
  // Hands the buffer next() gave to the writer.
  void send() {
    {
      std::lock_guard lock(mutex_);
      slots_[drawn_++ % 2].full = true;
    }
    changed_.notify_all();
  }
  // Waits until every frame sent is written (or the writer stopped) and ends the thread;
  // false when a frame could not be written.
  bool close() {
    if (!writer_.joinable()) return ok_;
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    writer_.join();
    pthread_sigmask(SIG_SETMASK, &drawingMask_, nullptr);
    return ok_;
  }

 private:
  struct Slot {
    std::vector<uint8_t> pixels;
    bool full = false;
  };

  static void stopSignals(sigset_t& set) {
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
  }

  void write() {
    sigset_t stop;
    stopSignals(stop);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    for (uint64_t written = 0;; ++written) {
      Slot& slot = slots_[written % 2];
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slot.full || closing_; });
        if (!slot.full) return;
      }
      const bool fine = StopSignals::caught() == 0 &&
                        encoder_.write(slot.pixels.data(), slot.pixels.size()) &&
                        !encoder_.inTrouble();
      {
        std::lock_guard lock(mutex_);
        slot.full = false;
        if (!fine) {
          if (StopSignals::caught() == 0) ok_ = false;  // a stop is not the encoder's failure
          stopped_ = true;
        }
      }
      changed_.notify_all();
      if (!fine) return;
    }
  }

  EncoderProcess& encoder_;
  Slot slots_[2];
  uint64_t drawn_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false, closing_ = false, ok_ = true;
  sigset_t drawingMask_{};
  std::thread writer_;
};

int exportVideo(const ExportOptions& options, HeadlessSession& frames, FrameRange range,
                const ExportSoundtrack* soundtrack) {
  WriteSignalsIgnored writeSignalsIgnored;
  StopSignals stopSignals;
  std::string error;
  OutputFile output;
  if (!output.open(options.path, error)) return fail("export: " + error);
  EncoderProcess ffmpeg;
  ffmpeg.setStopFlag(StopSignals::flag());
  const ExportAudio* audio = soundtrack != nullptr ? &soundtrack->audio() : nullptr;
  if (!ffmpeg.start(ffmpegArguments(options, encoderOutputName(output), audio), error,
                    soundtrack != nullptr ? soundtrack->fd() : -1, output.fd())) {
    return fail(error);
  }
  ProgressReport progress = frameProgress(options, range.end - range.first);
  bool piped = true;
  {
    EncoderFeed feed(ffmpeg, frames.frameBytes());
    for (int64_t n = range.first; n < range.end && StopSignals::caught() == 0; ++n) {
      uint8_t* pixels = feed.next();
      if (pixels == nullptr) break;
      frames.frameInto(frameTime(n, options.fps), pixels);
      feed.send();
      progress.update(double(n + 1 - range.first));
      options.report.progress(n + 1 - range.first, range.end - range.first);
    }
    piped = feed.close();
  }
  progress.finish();  // messages start on a line of their own
  if (StopSignals::caught() != 0) {
    ffmpeg.stop();
    return interrupted(StopSignals::caught());
  }
  // On trouble the pipe is closed rather than ffmpeg killed: it ends on its own and its exit
  // status says how it failed.
  const int status = ffmpeg.finish();
  const std::string messages = ffmpeg.messages();
  std::fputs(messages.c_str(), stderr);
  if (!piped || status != 0 || !messages.empty()) {
    if (status < 0) return fail("export: ffmpeg ended abnormally; nothing was written");
    if (status == 0) return fail("export: ffmpeg reported errors; nothing was written");
    return fail("export: ffmpeg failed (exit code " + std::to_string(status) +
                "); nothing was written");
  }
  if (!output.commit(error)) return fail("export: " + error);
  return 0;
}

int exportFrames(const ExportOptions& options, HeadlessSession& frames, FrameRange range, int width,
                 int height) {
  WriteSignalsIgnored writeSignalsIgnored;
  StopSignals stopSignals;
  // The frames appear together once all are written; until then the folder (and any
  // frames of an earlier export in it) stays as it was.
  OutputFolder folder;
  std::string error;
  if (!folder.open(options.path, error)) return fail("export: " + error);
  ProgressReport progress = frameProgress(options, range.end - range.first);
  char name[32];
  std::vector<uint8_t> png;
  for (int64_t n = range.first; n < range.end; ++n) {
    if (StopSignals::caught() != 0) {
      progress.finish();
      return interrupted(StopSignals::caught());
    }
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(n));
    const uint8_t* pixels = frames.frameAt(frameTime(n, options.fps));
    if (!encodePng(width, height, pixels, png, error) || !folder.write(name, png, error)) {
      progress.finish();
      return fail("export: " + error + "; no frames were written");
    }
    progress.update(double(n + 1 - range.first));
    options.report.progress(n + 1 - range.first, range.end - range.first);
  }
  progress.finish();
  if (StopSignals::caught() != 0) return interrupted(StopSignals::caught());
  if (!folder.commit(error)) return fail("export: " + error);
  return 0;
}

}  // namespace

// ---- Soundtrack ----

ExportSoundtrack::~ExportSoundtrack() {
  if (fd_ >= 0) close(fd_);
}

bool ExportSoundtrack::make(const std::string& path, const MusicScan& music, SoundSpan span,
                            std::string& error) {
  audio_.rate = music.rate;
  audio_.channels = music.channels;
  fd_ = memfd_create("halvik-soundtrack", MFD_CLOEXEC);
  if (fd_ < 0) {
    error = std::string("export: no memory for the soundtrack: ") + std::strerror(errno);
    return false;
  }
  const int64_t first = span.first;
  const int64_t count = span.count;
  const size_t frameBytes = size_t(music.channels) * sizeof(int16_t);
  MusicDecoder decoder;
  if (first < music.frames) {
    if (!decoder.open(path, error)) return false;
    if (first > 0) decoder.seek(first);
    std::vector<int16_t> buffer(size_t(4096 * music.channels));
    for (int64_t done = 0; done < count;) {
      const int64_t got = decoder.read(buffer.data(), std::min<int64_t>(4096, count - done));
      if (got == 0) break;
      if (!writeAll(reinterpret_cast<const char*>(buffer.data()), size_t(got) * frameBytes)) {
        error = std::string("export: cannot hold the soundtrack: ") + std::strerror(errno);
        return false;
      }
      done += got;
    }
  }
  // The rest is silence: the file's unwritten end reads as zeros and takes no memory.
  if (ftruncate(fd_, off_t(count) * off_t(frameBytes)) != 0 || lseek(fd_, 0, SEEK_SET) != 0) {
    error = std::string("export: cannot hold the soundtrack: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool ExportSoundtrack::writeAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= size_t(written);
  }
  return true;
}

SoundSpan soundSpanOf(FrameRange range, int fps, int rate) {
  SoundSpan span;
  span.first = std::llround(double(range.first) / fps * rate);
  span.count = std::llround(double(range.end - range.first) / fps * rate);
  return span;
}

RunPurpose runPurposeOf(ExportKind kind) {
  switch (kind) {
    case ExportKind::Video:
      return RunPurpose::Video;
    case ExportKind::Frames:
      return RunPurpose::Frames;
    case ExportKind::Screenshot:
      break;
  }
  return RunPurpose::Screenshot;
}

std::vector<std::string> ffmpegArguments(const ExportOptions& options, const std::string& output,
                                         const ExportAudio* audio) {
  const std::string size = std::to_string(options.settings.screenWidth) + "x" +
                           std::to_string(options.settings.screenHeight);
  std::vector<std::string> a = {"ffmpeg",       "-nostdin",
                                "-hide_banner", "-loglevel",
                                "error",        "-y",
                                "-f",           "rawvideo",
                                "-pix_fmt",     "rgba",
                                "-video_size",  size,
                                "-framerate",   std::to_string(options.fps),
                                "-i",           "pipe:0"};
  const char* format = containerFormat(options.path);
  const bool mp4 = format != nullptr && std::string(format) == "mp4";
  if (audio != nullptr) {
    const char* sampleFormat = std::endian::native == std::endian::big ? "s16be" : "s16le";
    a.insert(a.end(), {"-f", sampleFormat, "-ar", std::to_string(audio->rate), "-ac",
                       std::to_string(audio->channels), "-i",
                       "pipe:" + std::to_string(EncoderProcess::kSecondInput)});
  }
  a.insert(a.end(), {"-map", "0:v"});
  if (audio != nullptr) a.insert(a.end(), {"-map", "1:a"});
  a.insert(a.end(), {"-c:v", "libx264", "-preset", options.encoderPreset, "-crf",
                     std::to_string(options.encoderQuality), "-pix_fmt", "yuv420p"});
  if (audio != nullptr) {
    // MP4 marks AAC's encoder delay in an edit list; Matroska cannot, so an .mkv would start
    // its picture late by the delay: it gets FLAC, which has none.
    if (mp4) {
      a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k"});
    } else {
      a.insert(a.end(), {"-c:a", "flac"});
    }
  }
  // Bit-exact output: no encoder version strings, no random ids, no copied metadata.
  a.insert(a.end(), {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
                     "-map_metadata", "-1", "-map_chapters", "-1"});
  // An MP4 into a stream cannot go back for its index: it is written in fragments.
  if (mp4 && output.starts_with("pipe:")) {
    a.insert(a.end(), {"-movflags", "+frag_keyframe+empty_moov"});
  }
  a.insert(a.end(), {"-f", format != nullptr ? format : "matroska", output});
  return a;
}

namespace {

int openSession(const ExportOptions& options, std::span<const uint8_t> stream,
                std::unique_ptr<StreamDocument> checked, HeadlessSession& session) {
  std::string error;
  if (!session.open(options.settings, stream, std::move(checked), options.verbose,
                    options.showProgress, error)) {
    return fail(session.hasContext() ? error : "export: " + error);
  }
  return 0;
}

}  // namespace

int renderStills(const ExportOptions& options, std::span<const uint8_t> stream,
                 std::span<const double> times, const StillSink& sink,
                 std::unique_ptr<StreamDocument> checked) {
  HeadlessSession session;
  if (const int code = openSession(options, stream, std::move(checked), session); code != 0) {
    return code;
  }
  // Each still shows what a play from 0 at the export frame rate shows at its time.
  FrameSimulator simulator(session.timeline());
  for (size_t i = 0; i < times.size(); ++i) {
    // As a seek does: a time between milliseconds shows the millisecond after it.
    const float t = timeFromPlayPosition(playPositionAtOrAfter(times[i]));
    simulator.catchUp(t, options.fps);
    if (!sink(i, session.frameAt(t))) return 1;
  }
  return 0;
}

int runExport(const ExportOptions& options, const RunPlan& plan, std::span<const uint8_t> stream,
              std::unique_ptr<StreamDocument> checked) {
  const int width = options.settings.screenWidth;
  const int height = options.settings.screenHeight;
  // A stream (a FIFO, standard output) has no name to tell the container by: it gets
  // Matroska, which needs no seeking.
  if (options.kind == ExportKind::Video && containerFormat(options.path) == nullptr &&
      !OutputFile::isStraight(options.path)) {
    return fail("export: " + options.path + ": the file name must end in .mkv or .mp4");
  }
  if (options.fps <= 0) return fail("export: the frame rate must be positive");

  if (options.kind == ExportKind::Screenshot) {
    return renderStills(
        options, stream, std::span(&options.at, 1),
        [&](size_t, const uint8_t* rgba) {
          std::string error;
          if (writePng(options.path, width, height, rgba, error)) return true;
          fail(error);
          return false;
        },
        std::move(checked));
  }

  const Soundtrack& track = plan.soundtrack;
  if (plan.problem == PlanProblem::MusicError) return fail(track.error);
  if (!track.warning.empty()) std::fprintf(stderr, "halvik: %s\n", track.warning.c_str());

  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  HeadlessSession frames;
  if (const int code = openSession(options, stream, std::move(checked), frames); code != 0) {
    return code;
  }
  const auto loaded = Clock::now();

  switch (plan.problem) {
    case PlanProblem::None:
    case PlanProblem::MusicError:
      break;
    case PlanProblem::NoLength:
      return fail("export: the demo has no length (no readable music and no clips); give --to");
    case PlanProblem::NoFrames:
      return fail("export: no frame lies between " + secondsText(plan.from) + " s and " +
                  secondsText(plan.to) + " s");
    case PlanProblem::TooLong:
      return fail(
          "export: the range reaches past 24 hours, the longest render; give --to "
          "within it");
    case PlanProblem::EmptyChunk:
      return fail("export: chunk " + std::to_string(plan.chunkIndex) + "/" +
                  std::to_string(plan.chunkCount) + " holds no frame (the range has " +
                  std::to_string(plan.whole.size()) + ")");
  }
  const FrameRange range = plan.frames;
  options.report.start(options.kind == ExportKind::Video ? "video" : "frames", range.first,
                       range.end);
  // A range that starts late shows what a play from 0 shows there.
  const auto caughtUpFrom = Clock::now();
  FrameSimulator(frames.timeline()).simulateFrames(0, range.first, options.fps);
  if (plan.chunked()) {
    // What a chunk costs besides its frames: said to people, and in the report for the farm's
    // summary.
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    std::fprintf(
        stderr, "halvik: chunk %d/%d: frames %lld to %lld, loaded in %.3f s, caught up in %.3f s\n",
        plan.chunkIndex, plan.chunkCount, static_cast<long long>(range.first),
        static_cast<long long>(range.end - 1), seconds(loaded - started),
        seconds(Clock::now() - caughtUpFrom));
    options.report.chunk(plan.chunkIndex, plan.chunkCount, range.first, range.end,
                         seconds(loaded - started), seconds(Clock::now() - caughtUpFrom));
  }
  if (options.kind == ExportKind::Frames)
    return exportFrames(options, frames, range, width, height);

  // A chunk is a silent segment: whoever joins the chunks adds the soundtrack once.
  if (plan.chunked()) return exportVideo(options, frames, range, nullptr);
  if (track.silentProject) {
    std::fprintf(stderr, "halvik: %s\n", silentProjectNote(plan.demoLength).c_str());
    return exportVideo(options, frames, range, nullptr);
  }
  const MusicScan& music = plan.scan;
  if (!music.readable()) {
    std::fprintf(stderr, "halvik: %s; the video has no sound\n", music.error.c_str());
    return exportVideo(options, frames, range, nullptr);
  }
  const std::string warning =
      soundtrackWarning(track.named, music, plan.project.timelineEnd, plan.ownLength);
  if (!warning.empty()) std::fprintf(stderr, "halvik: %s\n", warning.c_str());
  ExportSoundtrack soundtrack;
  std::string error;
  if (!soundtrack.make(track.path, music, soundSpanOf(range, options.fps, music.rate), error)) {
    return fail(error);
  }
  return exportVideo(options, frames, range, &soundtrack);
}

}  // namespace halvik
