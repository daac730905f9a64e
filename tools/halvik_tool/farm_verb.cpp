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
// The player plans the run itself (`--plan`: the soundtrack as it finds it, the length, the
// frames), and every chunk reports on its standard output in the run report's JSON lines
// (`--report-fd=1`, see app/run_report.h); nothing the player says to people is parsed.
//
// Nothing stalls the farm: every remote host is asked to run a command first, and one that
// does not answer in time is left out with one line (its chunks run on the others); a chunk
// that runs far longer than the median of the chunks done so far is ended and tried again
// (GNU parallel's --timeout); and every process the farm starts leads or belongs to a session
// of its own, which is ended whole on every way out (see platform/child_process.h).
//
// Ctrl-C and SIGTERM stop every job (GNU parallel ends local and remote jobs when it is
// interrupted) and remove the temporary folder; a failed farm leaves no output file either.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <thread>

#include "app/project_music.h"
#include "halvik_tool/farm_parts.h"
#include "halvik_tool/tool.h"
#include "platform/child_process.h"
#include "platform/output_file.h"
#include "platform/output_signals.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"

namespace halvik::tool {

namespace {

using namespace farm;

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

// What a plan's problem means for a farm; empty when it can render.
std::string planProblemText(const RunPlan& plan) {
  switch (plan.problem) {
    case PlanProblem::None:
    case PlanProblem::EmptyChunk:
      return {};
    case PlanProblem::MusicError:
      return "farm: " + plan.soundtrack.error;
    case PlanProblem::NoLength:
      return "farm: the demo has no length (no readable music and no clips); give --to";
    case PlanProblem::TooLong:
      return "farm: the range reaches past 24 hours, the longest render; give --to within it";
    case PlanProblem::NoFrames:
      return "farm: no frame lies between " + formatted("%.6f", plan.from) + " s and " +
             formatted("%.6f", plan.to) + " s";
  }
  return {};
}

// What a single export says of its soundtrack, said before the hours of rendering.
void tellSoundtrack(const RunPlan& plan, std::ostream& err) {
  if (!plan.soundtrack.warning.empty()) err << "farm: " << plan.soundtrack.warning << "\n";
  if (plan.soundtrack.silentProject) {
    err << "farm: " << silentProjectNote(plan.to - plan.from) << "\n";
  } else if (!plan.scan.readable()) {
    if (!plan.soundtrack.path.empty() || !plan.scan.error.empty()) {
      err << "farm: " << plan.scan.error << "; the video has no sound\n";
    }
  } else if (const std::string warning = soundtrackWarning(
                 plan.soundtrack.named, plan.scan, plan.project.timelineEnd, plan.ownLength);
             !warning.empty()) {
    err << "farm: " << warning << "\n";
  }
}

}  // namespace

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
  std::optional<std::vector<HostLine>> hosts = readHosts(options.hosts, error);
  if (!hosts) return fail(error);

  ProjectFile project;
  if (!options.input.empty()) {
    project = readProjectFile(options.input, operatorCatalog(), true);
    if (project.document == nullptr) return fail("farm: " + project.error);
  }

  // The staged files, and the logs of everything the farm starts.
  WriteSignalsIgnored writeSignalsIgnored;
  StopSignals stopSignals;
  const std::string stamp = std::to_string(getpid());
  FarmFolder folder(output.parent_path() / ("." + output.filename().string() + ".farm-" + stamp));
  if (!folder.make(error)) return fail(error);

  // The range and the soundtrack: the player's own plan of the whole export.
  const std::optional<RunPlan> planned = planWithPlayer(options, *player, folder.path(), err);
  if (StopSignals::caught() != 0) return interrupted(err, StopSignals::caught());
  if (!planned) return kInvalidInput;
  const RunPlan& plan = *planned;
  if (const std::string problem = planProblemText(plan); !problem.empty()) return fail(problem);
  const FrameRange whole = plan.whole;
  const int64_t frames = whole.size();

  // The hosts that answer; the chunks are planned for their slots.
  if (!options.hosts.empty()) {
    hosts = answeringHosts(*hosts, options.hostTimeoutSeconds, folder.path(), err);
    if (hosts->empty()) return fail("farm: no host answers; nothing was written");
  }
  const int slots = countSlots(*hosts, options.jobs);
  const int chunkCount = farmChunkCount(frames, options.fps, slots, options.chunks);
  std::vector<FrameRange> chunks;
  for (int k = 1; k <= chunkCount; ++k) chunks.push_back(chunkFrameRange(whole, k, chunkCount));

  std::error_code code;
  fs::copy_file(*player, folder.path() / kPlayerName, code);
  if (code) return fail("farm: cannot copy the player " + player->string() + ": " + code.message());
  if (!project.bytes.empty() &&
      !writeOutputFile((folder.path() / kProjectName).string(), project.bytes, error)) {
    return fail("farm: " + error);
  }
  if (!fs::create_directory(folder.path() / kResults, code)) {
    return fail("farm: cannot make " + (folder.path() / kResults).string() + ": " + code.message());
  }

  FarmRun run;
  run.folder = folder.path();
  run.chunks = chunkCount;
  if (!options.hosts.empty()) {
    run.hostsFile = (folder.path() / kHostsName).string();
    std::ofstream hostsFile(run.hostsFile);
    for (const HostLine& host : *hosts) hostsFile << host.text << "\n";
    if (!hostsFile.flush()) return fail("farm: cannot write " + run.hostsFile);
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
  // The planned range, so that no chunk looks for music: a chunk's video is silent.
  p.insert(p.end(),
           {"--export=chunk-{1}.mp4", "--chunk={1}/" + std::to_string(chunkCount),
            "--fps=" + std::to_string(options.fps), "--from=" + secondsArgument(plan.from),
            "--to=" + secondsArgument(plan.to), "--encoder-preset=" + options.encoderPreset,
            "--encoder-quality=" + std::to_string(options.encoderQuality), "--report-fd=1"});
  p.insert(p.end(), options.displayArguments.begin(), options.displayArguments.end());

  tellSoundtrack(plan, err);
  err << "farm: " << frames << " frames (" << formatted("%.3f", plan.from) << " s to "
      << formatted("%.3f", plan.to) << " s at " << options.fps << " fps) in " << chunkCount
      << " chunks on " << (options.hosts.empty() ? "this machine" : options.hosts) << "\n";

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
      parallel.end(0.0);  // what GNU parallel left of its jobs
      progress.endLine();
      cleanUpRemoteHosts(run);
      return interrupted(err, StopSignals::caught());
    }
    progress.update(readJobLog(folder.path() / kJobLog));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  parallel.end(0.0);  // nothing of a finished GNU parallel runs on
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
  const auto joinStarted = Clock::now();
  if (const int joined = joinSegments(options, plan, folder.path(), listName, output, err);
      joined != kOk) {
    return joined;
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
