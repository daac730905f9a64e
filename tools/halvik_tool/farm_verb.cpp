// The farm verb: one export rendered in chunks by many player processes, on this machine and
// on others over ssh, through GNU parallel, then joined into one video with its soundtrack.
//
// How a farm runs. The player and the project (compiled into one stream, so a text project's
// included files come along) are staged in a temporary folder beside the output. GNU parallel
// runs in that folder, started with an argument vector, and runs once per chunk
//   ./halvik --project=project.stream --export=chunk-K.mp4 --chunk=K/M --from=.. --to=.. ...
// Local slots run in the folder itself; a remote host gets the player and the stream once
// (--basefile) in a working folder of its own under its login folder (--workdir), sends each
// segment back (--return), and loses what it was sent when the farm ends (--cleanup). A failed
// chunk is tried again, on another host where there is one (--retries); one that fails every
// time stops every job (--halt now,fail=1). The segments are joined by ffmpeg's concat
// demuxer without encoding the video again, and the soundtrack is muxed once over the whole
// as a single export muxes it.
//
// Quoting: GNU parallel hands each command to a shell, locally and on remote hosts. --quote
// quotes every word of the command on its own, and the words are the farm's own anyway: fixed
// file names, numbers it formats, and choices the command line has checked. Nothing the user
// typed is put into a command string. The hosts file is the user's own list of ssh command
// lines, which GNU parallel runs as such (that is its format).
//
// Segments are MP4 files: their timestamps are exact in a time base of the frame rate, where
// Matroska's are whole milliseconds, and the concat list gives each segment's exact length.
// A frame's picture depends only on its number, so with lossless encoding the joined video
// decodes to the frames of a single export.
//
// Ctrl-C and SIGTERM stop every job (GNU parallel ends local and remote jobs when it is
// interrupted) and remove the temporary folder; a failed farm leaves no output file either.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

#include "app/exporter.h"
#include "app/project_music.h"
#include "app/startup.h"
#include "halvik_tool/tool.h"
#include "platform/child_process.h"
#include "platform/encoder_process.h"
#include "platform/music.h"
#include "platform/output_signals.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"

namespace halvik::tool {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The join reads the soundtrack where an export's encoder reads it.
static_assert(ChildProcess::kExtraInput == EncoderProcess::kSecondInput);

constexpr const char* kPlayerName = "halvik";
constexpr const char* kProjectName = "project.stream";
constexpr const char* kJobLog = "jobs.log";
constexpr const char* kResults = "results";
// How long GNU parallel may take to end its jobs after an interrupt, and a cleanup on the
// remote hosts may take, before they are ended by force.
constexpr double kStopSeconds = 30.0;
constexpr double kRemoteCleanupSeconds = 60.0;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last line with text in it (progress bars end their lines with '\r').
std::string lastLine(const std::string& text) {
  std::string last, line;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      if (line.find_first_not_of(' ') != std::string::npos) last = line;
      line.clear();
    } else {
      line += c;
    }
  }
  if (line.find_first_not_of(' ') != std::string::npos) last = line;
  return last;
}

// ---- The player, the hosts and the range ----

bool isExecutableFile(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored) && access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> findPlayer(const std::string& requested, std::string& error) {
  std::error_code ignored;
  if (!requested.empty()) {
    if (isExecutableFile(requested)) return fs::absolute(requested, ignored);
    error = "farm: --player " + requested + ": no such program";
    return std::nullopt;
  }
  const fs::path beside = fs::read_symlink("/proc/self/exe", ignored).parent_path() / kPlayerName;
  if (isExecutableFile(beside)) return beside;
  if (const char* path = std::getenv("PATH")) {
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
      const fs::path candidate = fs::path(folder.empty() ? "." : folder) / kPlayerName;
      if (isExecutableFile(candidate)) return fs::absolute(candidate, ignored);
    }
  }
  error = "farm: no player: no halvik beside halvik-tool or on PATH (give --player FILE)";
  return std::nullopt;
}

// The job slots the hosts file promises: a line's "N/" prefix, else --jobs, else as many as
// this machine has cores (GNU parallel counts a remote host's cores itself; this is only for
// the default number of chunks).
std::optional<int> countSlots(const std::string& hostsFile, int jobs, std::string& error) {
  const int cores = std::max(1, int(std::thread::hardware_concurrency()));
  const int perHost = jobs > 0 ? jobs : cores;
  if (hostsFile.empty()) return perHost;
  std::ifstream in(hostsFile);
  if (!in) {
    error = "farm: --hosts " + hostsFile + ": cannot read the file";
    return std::nullopt;
  }
  int slots = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    int prefix = 0, used = 0;
    if (jobs == 0 && std::sscanf(line.c_str() + start, "%d/%n", &prefix, &used) == 1 && used > 0) {
      slots += std::max(1, prefix);
    } else {
      slots += perHost;
    }
  }
  if (slots == 0) {
    error = "farm: --hosts " + hostsFile + ": no host in the file";
    return std::nullopt;
  }
  return slots;
}

std::string secondsArgument(double seconds) {
  // Enough digits that the player reads back the very number, so it finds the same frames.
  return formatted("%.17g", seconds);
}

// ---- The temporary folder ----

// A folder beside the output for the staged files, the segments and GNU parallel's logs;
// removed with everything in it when the farm ends, however it ends.
class FarmFolder {
 public:
  explicit FarmFolder(fs::path path) : path_(std::move(path)) {}
  ~FarmFolder() {
    std::error_code ignored;
    if (made_) fs::remove_all(path_, ignored);
  }
  FarmFolder(const FarmFolder&) = delete;
  FarmFolder& operator=(const FarmFolder&) = delete;

  bool make(std::string& error) {
    std::error_code code;
    fs::remove_all(path_, code);
    made_ = fs::create_directory(path_, code);
    if (!made_) error = "farm: cannot make the folder " + path_.string() + ": " + code.message();
    return made_;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool made_ = false;
};

// ---- GNU parallel's job log ----

struct JobRecord {
  int chunk = 0;  // GNU parallel's sequence number: the chunks are its arguments in order
  std::string host;
  double seconds = 0.0;
  int exitCode = 0;
  int signal = 0;
};

// The complete lines of the job log (one per finished job, written as jobs end).
std::vector<JobRecord> readJobLog(const fs::path& path) {
  std::vector<JobRecord> records;
  std::istringstream in(readText(path));
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    if (in.eof()) break;  // a line still being written
    std::vector<std::string> fields;
    std::istringstream columns(line);
    for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
    if (fields.size() < 8) continue;
    JobRecord record;
    record.chunk = std::atoi(fields[0].c_str());
    record.host = fields[1];
    record.seconds = std::atof(fields[3].c_str());
    record.exitCode = std::atoi(fields[6].c_str());
    record.signal = std::atoi(fields[7].c_str());
    records.push_back(record);
  }
  return records;
}

// A host as a person names it: the last word of its ssh login, without a slot count.
std::string hostName(const std::string& login) {
  if (login == ":" || login.empty()) return "this machine";
  std::string name = login.substr(login.find_last_of(' ') + 1);
  const size_t slash = name.find('/');
  if (slash != std::string::npos && name.find_first_not_of("0123456789") == slash) {
    name = name.substr(slash + 1);
  }
  return name == ":" ? "this machine" : name;
}

// ---- Progress ----

class FarmProgress {
 public:
  FarmProgress(std::ostream& err, const std::vector<FrameRange>& chunks, int64_t frames)
      : err_(err), chunks_(chunks), frames_(frames), terminal_(isatty(STDERR_FILENO) != 0) {}

  void update(const std::vector<JobRecord>& records, bool force = false) {
    int done = 0;
    int64_t framesDone = 0;
    for (const JobRecord& record : records) {
      if (record.exitCode != 0 || record.signal != 0) continue;
      if (record.chunk < 1 || record.chunk > int(chunks_.size())) continue;
      ++done;
      framesDone += chunks_[size_t(record.chunk - 1)].end - chunks_[size_t(record.chunk - 1)].first;
    }
    const auto now = Clock::now();
    // On a terminal the line is redrawn every second; elsewhere a line per finished chunk.
    const bool redraw = terminal_ && (force || now - shownAt_ >= std::chrono::seconds(1));
    if (done == shownDone_ && !redraw) return;
    shownDone_ = done;
    shownAt_ = now;
    const double elapsed = secondsSince(started_);
    const double perSecond = elapsed > 0.0 ? double(framesDone) / elapsed : 0.0;
    std::string left = "--:--";
    if (perSecond > 0.0) {
      const int seconds = int(double(frames_ - framesDone) / perSecond + 0.5);
      left = std::to_string(seconds / 60) + ":" + formatted("%02.0f", double(seconds % 60));
    }
    err_ << (terminal_ ? "\r" : "") << "farm: " << done << "/" << chunks_.size() << " chunks, "
         << framesDone << "/" << frames_ << " frames, " << formatted("%.1f", perSecond)
         << " frames/s, " << left << " left" << (terminal_ ? "  " : "\n") << std::flush;
    lineOpen_ = terminal_;
  }
  void endLine() {
    if (lineOpen_) err_ << "\n";
    lineOpen_ = false;
  }
  double elapsed() const { return secondsSince(started_); }

 private:
  std::ostream& err_;
  const std::vector<FrameRange>& chunks_;
  int64_t frames_;
  bool terminal_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point shownAt_{};
  int shownDone_ = -1;
  bool lineOpen_ = false;
};

// ---- Running GNU parallel ----

struct FarmRun {
  fs::path folder;
  std::string hostsFile;                     // absolute; empty: this machine only
  std::string remoteFolder;                  // the working folder on remote hosts
  std::vector<std::string> playerArguments;  // after ./halvik, with {1} for the chunk
  int chunks = 0;
};

std::vector<std::string> parallelArguments(const FarmOptions& options, const FarmRun& run) {
  std::vector<std::string> a = {"parallel"};
  if (options.jobs > 0) a.insert(a.end(), {"--jobs", std::to_string(options.jobs)});
  if (!run.hostsFile.empty()) {
    a.insert(a.end(), {"--sshloginfile", run.hostsFile, "--workdir", run.remoteFolder, "--basefile",
                       kPlayerName});
    if (!options.input.empty()) a.insert(a.end(), {"--basefile", kProjectName});
    a.insert(a.end(), {"--return", "chunk-{1}.mp4", "--cleanup"});
  }
  // GNU parallel's count includes the first try.
  a.insert(a.end(), {"--retries", std::to_string(options.retries + 1), "--halt", "now,fail=1",
                     "--joblog", kJobLog, "--results", std::string(kResults) + "/{1}", "--quote",
                     std::string("./") + kPlayerName});
  a.insert(a.end(), run.playerArguments.begin(), run.playerArguments.end());
  a.push_back(":::");
  for (int k = 1; k <= run.chunks; ++k) a.push_back(std::to_string(k));
  return a;
}

// Removes the working folder from every host (after a failure or an interrupt GNU parallel
// leaves what it sent); on this machine the name is only a link to the farm's folder.
void cleanUpRemoteHosts(const FarmRun& run) {
  if (run.hostsFile.empty()) return;
  ChildProcess cleanup;
  std::string ignored;
  const fs::path log = run.folder / "cleanup.log";
  if (cleanup.start({"parallel", "--sshloginfile", run.hostsFile, "--nonall", "--quote", "rm",
                     "-rf", run.remoteFolder},
                    run.folder.string(), log.string(), log.string(), ignored)) {
    if (!cleanup.waitFor(kRemoteCleanupSeconds)) cleanup.end(1.0);
  }
}

// The one line that says why GNU parallel gave up: the failed chunk, its host and the last
// thing it said; else what GNU parallel itself said.
std::string failureLine(const FarmRun& run, const std::vector<FrameRange>& chunks,
                        const FarmOptions& options, int parallelStatus) {
  for (const JobRecord& record : readJobLog(run.folder / kJobLog)) {
    if (record.exitCode == 0 && record.signal == 0) continue;
    if (record.chunk < 1 || record.chunk > int(chunks.size())) continue;
    const FrameRange range = chunks[size_t(record.chunk - 1)];
    std::string why =
        lastLine(readText(run.folder / kResults / (std::to_string(record.chunk) + ".err")));
    if (record.signal != 0) {
      why = "ended by signal " + std::to_string(record.signal) + (why.empty() ? "" : "; " + why);
    } else if (why.empty()) {
      why = "exit code " + std::to_string(record.exitCode);
    }
    const int tries = options.retries + 1;
    return "farm: chunk " + std::to_string(record.chunk) + "/" + std::to_string(chunks.size()) +
           " (frames " + std::to_string(range.first) + " to " + std::to_string(range.end - 1) +
           ") failed " + (tries == 1 ? "once" : std::to_string(tries) + " times") + ", last on " +
           hostName(record.host) + ": " + why;
  }
  const std::string said = lastLine(readText(run.folder / "parallel.err"));
  return "farm: GNU parallel failed (exit code " + std::to_string(parallelStatus) + ")" +
         (said.empty() ? "" : ": " + said);
}

// What the chunks report of themselves besides their frames (one line each, see runExport).
struct ChunkOverhead {
  double loading = 0.0, catchingUp = 0.0;
};

ChunkOverhead readOverhead(const fs::path& results, int chunks) {
  ChunkOverhead overhead;
  for (int k = 1; k <= chunks; ++k) {
    std::istringstream text(readText(results / (std::to_string(k) + ".err")));
    for (std::string line; std::getline(text, line, '\n');) {
      const size_t at = line.find("halvik: chunk ");
      if (at == std::string::npos) continue;
      const size_t loadedAt = line.find("loaded in ", at);
      const size_t caughtAt = line.find("caught up in ", at);
      if (loadedAt == std::string::npos || caughtAt == std::string::npos) continue;
      overhead.loading += std::atof(line.c_str() + loadedAt + 10);
      overhead.catchingUp += std::atof(line.c_str() + caughtAt + 13);
    }
  }
  return overhead;
}

int interrupted(std::ostream& err, int signal) {
  err << "farm: interrupted by " << (signal == SIGINT ? "Ctrl-C" : "SIGTERM")
      << "; every job was stopped and nothing was written\n";
  return StopSignals::exitCode(signal);
}

}  // namespace

// ---- Joining ----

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

// ---- The verb ----

int farmChunkCount(int64_t frames, int fps, int slots, int requested) {
  int64_t count = requested;
  if (requested <= 0) {
    const int64_t longEnough = frames / (int64_t(kFarmMinChunkSeconds) * std::max(fps, 1));
    count = std::min<int64_t>(int64_t(kFarmChunksPerSlot) * slots,
                              std::max<int64_t>(slots, longEnough));
  }
  return int(std::clamp<int64_t>(count, 1, std::max<int64_t>(frames, 1)));
}

int farmVerb(const FarmOptions& options, std::ostream& out, std::ostream& err) {
  (void)out;
  const auto fail = [&err](const std::string& message) {
    err << "halvik-tool: " << message << "\n";
    return kInvalidInput;
  };
  const fs::path output = fs::absolute(options.output);
  const std::string extension = output.extension().string();
  if (extension != ".mkv" && extension != ".mp4") {
    return fail("farm: " + options.output + ": the file name must end in .mkv or .mp4");
  }
  std::string error;
  const std::optional<fs::path> player = findPlayer(options.player, error);
  if (!player) return fail(error);
  const std::optional<int> slots = countSlots(options.hosts, options.jobs, error);
  if (!slots) return fail(error);

  ProjectFile project;
  if (!options.input.empty()) {
    project = readProjectFile(options.input, operatorCatalog(), true);
    if (project.document == nullptr) return fail("farm: " + project.error);
  }

  // The range: as the player finds it, from the soundtrack it would play and the timeline. A
  // text project's own music (a score is rendered here, once) and length come with it.
  const ProjectMusic ownMusic =
      project.document != nullptr ? projectMusicOf(project) : ProjectMusic{};
  Soundtrack track;
  if (!options.music.empty() || !ownMusic.fromText) {
    track.path = track.named = findSoundtrack(options.music, ".", player->parent_path().string());
  } else {
    track = chooseSoundtrack(options.music, ownMusic, scoreCacheFolder(), stderr);
    if (!track.error.empty()) return fail("farm: " + track.error);
    if (!track.warning.empty()) err << "farm: " << track.warning << "\n";
  }
  const MusicScan music = track.path.empty() ? MusicScan{} : scanMusic(track.path);
  // The built-in demo's timeline is inside the player; its length is its soundtrack's.
  const double timelineEnd = project.document != nullptr ? lastClipEnd(*project.document) : 0.0;
  const std::optional<double> ownLength = projectLength(ownMusic, timelineEnd);
  const double from = options.from.value_or(0.0);
  double to = 0.0;
  if (options.to) {
    to = *options.to;
  } else if (project.document != nullptr || music.readable()) {
    to = demoLength(music, timelineEnd, ownLength);
  } else {
    return fail("farm: the built-in demo's length is its soundtrack's, and " + music.error +
                " (give --music or --to)");
  }
  if (!options.to && to <= 0.0) {
    return fail("farm: the demo has no length (no readable music and no clips); give --to");
  }
  // As a single export: a soundtrack that cannot be read leaves the video silent, said
  // before the render starts rather than found after it.
  if (!track.path.empty() && !music.readable()) {
    err << "farm: " << music.error << "; the video has no sound\n";
  }
  const FrameRange whole = exportFrameRange(from, to, options.fps);
  const int64_t frames = whole.end - whole.first;
  if (frames <= 0) {
    return fail("farm: no frame lies between " + formatted("%.6f", from) + " s and " +
                formatted("%.6f", to) + " s");
  }
  const int chunkCount = farmChunkCount(frames, options.fps, *slots, options.chunks);
  std::vector<FrameRange> chunks;
  for (int k = 1; k <= chunkCount; ++k) chunks.push_back(chunkFrameRange(whole, k, chunkCount));

  // The staged files.
  const std::string stamp = std::to_string(getpid());
  FarmFolder folder(output.parent_path() / ("." + output.filename().string() + ".farm-" + stamp));
  if (!folder.make(error)) return fail(error);
  std::error_code code;
  fs::copy_file(*player, folder.path() / kPlayerName, code);
  if (code) return fail("farm: cannot copy the player " + player->string() + ": " + code.message());
  if (!project.bytes.empty() &&
      !writeFileAtomically((folder.path() / kProjectName).string(), project.bytes, error)) {
    return fail("farm: " + error);
  }
  if (!fs::create_directory(folder.path() / kResults, code)) {
    return fail("farm: cannot make " + (folder.path() / kResults).string() + ": " + code.message());
  }

  FarmRun run;
  run.folder = folder.path();
  run.chunks = chunkCount;
  if (!options.hosts.empty()) {
    run.hostsFile = fs::absolute(options.hosts).string();
    char host[64] = "host";
    gethostname(host, sizeof host - 1);
    std::string safeHost;
    for (const char c : std::string(host)) safeHost += std::isalnum(uint8_t(c)) ? c : '-';
    run.remoteFolder = ".halvik-farm-" + safeHost + "-" + stamp;
    // Local slots run in the farm's folder under the same name.
    fs::create_directory_symlink(".", folder.path() / run.remoteFolder, code);
  }
  std::vector<std::string>& p = run.playerArguments;
  if (!options.input.empty()) p.push_back(std::string("--project=") + kProjectName);
  p.insert(p.end(), {"--export=chunk-{1}.mp4", "--chunk={1}/" + std::to_string(chunkCount),
                     "--fps=" + std::to_string(options.fps), "--from=" + secondsArgument(from),
                     "--to=" + secondsArgument(to), "--encoder-preset=" + options.encoderPreset,
                     "--encoder-quality=" + std::to_string(options.encoderQuality)});
  p.insert(p.end(), options.displayArguments.begin(), options.displayArguments.end());

  // What a single export says of its soundtrack, said before the hours of rendering.
  if (track.silentProject) {
    err << "farm: " << silentProjectNote(to - from) << "\n";
  } else if (!music.readable()) {
    err << "farm: " << music.error << "; the video has no sound\n";
  } else if (const std::string warning =
                 soundtrackWarning(track.named, music, timelineEnd, ownLength);
             !warning.empty()) {
    err << "farm: " << warning << "\n";
  }
  err << "farm: " << frames << " frames (" << formatted("%.3f", from) << " s to "
      << formatted("%.3f", to) << " s at " << options.fps << " fps) in " << chunkCount
      << " chunks on " << (options.hosts.empty() ? "this machine" : options.hosts) << "\n";

  WriteSignalsIgnored writeSignalsIgnored;
  StopSignals stopSignals;
  ChildProcess parallel;
  if (!parallel.start(parallelArguments(options, run), folder.path().string(),
                      (folder.path() / "parallel.out").string(),
                      (folder.path() / "parallel.err").string(), error)) {
    return fail(
        "farm: " + error +
        (error.find("No such file") != std::string::npos ? " (install the parallel package)" : ""));
  }
  FarmProgress progress(err, chunks, frames);
  std::optional<int> status;
  while (!(status = parallel.poll())) {
    if (StopSignals::caught() != 0) {
      parallel.signal(SIGINT);
      if (!parallel.waitFor(kStopSeconds)) parallel.end(1.0);
      progress.endLine();
      cleanUpRemoteHosts(run);
      return interrupted(err, StopSignals::caught());
    }
    progress.update(readJobLog(folder.path() / kJobLog));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::vector<JobRecord> records = readJobLog(folder.path() / kJobLog);
  progress.update(records, true);
  progress.endLine();
  if (StopSignals::caught() != 0) {
    cleanUpRemoteHosts(run);
    return interrupted(err, StopSignals::caught());
  }
  if (*status != 0) {
    const std::string line = failureLine(run, chunks, options, *status);
    cleanUpRemoteHosts(run);
    return fail(line + "; nothing was written");
  }
  const double renderSeconds = progress.elapsed();

  // Every segment must be there: a segment a host failed to send back fails no job.
  std::vector<std::string> segments;
  for (int k = 1; k <= chunkCount; ++k) {
    const std::string name = "chunk-" + std::to_string(k) + ".mp4";
    if (!fs::is_regular_file(folder.path() / name, code)) {
      std::string host = "this machine";
      for (const JobRecord& record : records) {
        if (record.chunk == k) host = hostName(record.host);
      }
      return fail("farm: chunk " + std::to_string(k) + "/" + std::to_string(chunkCount) +
                  " left no segment on " + host + "; nothing was written");
    }
    segments.push_back(name);
  }
  const std::string listName = "segments.txt";
  std::ofstream(folder.path() / listName) << concatList(segments, chunks, options.fps);

  // Join and mux, into the folder first: only a finished video gets the output's name.
  ExportOptions exporting;
  exporting.path = output.string();
  exporting.fps = options.fps;
  exporting.encoderPreset = options.encoderPreset;
  exporting.encoderQuality = options.encoderQuality;
  const auto joinStarted = Clock::now();
  // The sound under the whole range, made as a single export makes it, handed to ffmpeg.
  ExportSoundtrack soundtrack;
  const ExportAudio* audio = nullptr;
  if (!track.path.empty() && music.readable()) {
    if (!soundtrack.make(track.path, music, soundSpanOf(whole, options.fps, music.rate), error)) {
      return fail("farm: " + error + "; nothing was written");
    }
    audio = &soundtrack.audio();
  }
  const fs::path joined = folder.path() / ("joined" + extension);
  const std::vector<std::string> joinArguments = segmentJoinArguments(
      ffmpegArguments(exporting, joined.string(), audio), (folder.path() / listName).string());
  const fs::path joinLog = folder.path() / "join.log";
  ChildProcess ffmpeg;
  if (joinArguments.empty() ||
      !ffmpeg.start(joinArguments, folder.path().string(), "/dev/null", joinLog.string(), error,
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
    return fail("farm: ffmpeg could not join the segments (exit code " +
                std::to_string(*joinStatus) + "); nothing was written");
  }
  fs::rename(joined, output, code);
  if (code) {
    return fail("farm: cannot rename " + joined.string() + " to " + output.string() + ": " +
                code.message());
  }
  const double joinSeconds = secondsSince(joinStarted);

  // The summary: where the time went (bench/farm_bench.sh reads this line).
  double slotSeconds = 0.0;
  for (const JobRecord& record : records) slotSeconds += record.seconds;
  const ChunkOverhead overhead = readOverhead(folder.path() / kResults, chunkCount);
  const double total = renderSeconds + joinSeconds;
  err << "farm: " << frames << " frames in " << formatted("%.2f", total) << " s ("
      << formatted("%.2f", double(frames) / total) << " frames/s); chunks "
      << formatted("%.2f", renderSeconds) << " s (" << formatted("%.2f", slotSeconds)
      << " s of slot time: loading " << formatted("%.2f", overhead.loading) << " s, catching up "
      << formatted("%.2f", overhead.catchingUp) << " s); joining and muxing "
      << formatted("%.2f", joinSeconds) << " s (" << formatted("%.1f", 100.0 * joinSeconds / total)
      << " %)\n";
  return kOk;
}

}  // namespace halvik::tool
