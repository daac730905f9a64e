// The farm's jobs (see farm_parts.h): GNU parallel's command line, its job log, what the
// chunks report of themselves, the progress line and the line that says why a farm failed.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/run_report.h"
#include "halvik_tool/farm_parts.h"
#include "platform/child_process.h"
#include "platform/output_signals.h"

namespace halvik::tool::farm {

// Clock is the same one that the deadlines and the progress line use, so the times can be
// compared.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The format must take exactly one double. Text beyond 63 characters is cut off by snprintf, not
// written past the buffer.
std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A file that is missing or cannot be read gives an empty string. The callers count on that, as
// logs may not have been written yet.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A carriage return ends a line too, since progress lines are redrawn with it. Blank lines are
// passed over: "a\rb\n \n" gives "b".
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
  // The text may end without a line break, so what is left over is judged as a line as well.
  if (line.find_first_not_of(' ') != std::string::npos) last = line;
  return last;
}

// 17 significant digits bring a double back exactly, so the process that reads the argument works
// with the very same time.
std::string secondsArgument(double seconds) {
  return formatted("%.17g", seconds);
}

// ---- GNU parallel ----

std::vector<std::string> parallelArguments(const FarmOptions& options, const FarmRun& run) {
  // Builds an argument list and not a shell line, so nothing needs escaping for a local shell.
  // With --halt now,fail=1 a chunk that has failed for good stops the other jobs at once.
  std::vector<std::string> a = {"parallel"};
  if (options.jobs > 0) a.insert(a.end(), {"--jobs", std::to_string(options.jobs)});
  // Only for remote work: the player is copied to each host, the finished chunk is fetched back,
  // and --cleanup removes the transferred files. {1} is the chunk's number.
  if (!run.hostsFile.empty()) {
    a.insert(a.end(), {"--sshloginfile", run.hostsFile, "--workdir", run.remoteFolder, "--basefile",
                       kPlayerName});
    // The project travels under a fixed name. With no input there is no file to send.
    if (!options.input.empty()) a.insert(a.end(), {"--basefile", kProjectName});
    a.insert(a.end(), {"--return", "chunk-{1}.mp4", "--cleanup"});
  }
  // A chunk that runs far longer than the chunks done so far (their median) hangs: it is
  // ended and tried again, on another host where there is one.
  if (options.chunkTimeoutPercent > 0) {
    a.insert(a.end(), {"--timeout", std::to_string(options.chunkTimeoutPercent) + "%"});
  }
  // GNU parallel's count includes the first try.
  a.insert(a.end(), {"--retries", std::to_string(options.retries + 1), "--halt", "now,fail=1",
                     "--joblog", kJobLog, "--results", std::string(kResults) + "/{1}", "--quote",
                     std::string("./") + kPlayerName});
  // These come right after the player's name and ahead of ":::", which ends the command and begins
  // the list of inputs.
  a.insert(a.end(), run.playerArguments.begin(), run.playerArguments.end());
  a.push_back(":::");
  // Chunks count from 1 here. The job's number in the log is therefore the chunk's number, which
  // readJobLog and failureLine rely on.
  for (int k = 1; k <= run.chunks; ++k) a.push_back(std::to_string(k));
  return a;
}

// May be called while GNU parallel is still writing. A missing log gives no records.
std::vector<JobRecord> readJobLog(const fs::path& path) {
  std::vector<JobRecord> records;
  std::istringstream in(readText(path));
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    // A complete line ends at its line break, before the end of the text is met. Reaching the end
    // means that the line has no break yet, and its fields could be cut short.
    if (in.eof()) break;  // a line still being written
    std::vector<std::string> fields;
    std::istringstream columns(line);
    for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
    // The signal is the eighth column, so a shorter line cannot be read. The columns used are the
    // job's number, host, run time, exit code and signal.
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

// Adds up the seconds over all chunks. As chunks run side by side, the sums can exceed the time
// the farm took.
ChunkOverhead readOverhead(const fs::path& results, int chunks) {
  // Each chunk's standard output is its run report (--report-fd=1), kept by GNU parallel.
  ChunkOverhead overhead;
  for (int k = 1; k <= chunks; ++k) {
    std::istringstream text(readText(results / std::to_string(k)));
    for (std::string line; std::getline(text, line, '\n');) {
      // With exceptions turned off, a line that is not JSON gives a discarded value, which the
      // is_object test below skips.
      const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
      if (!event.is_object() || event.value("event", "") != "chunk") continue;
      overhead.loading += event.value("loadSeconds", 0.0);
      overhead.catchingUp += event.value("catchUpSeconds", 0.0);
    }
  }
  return overhead;
}

// Runs rm once on each host in the file. It is a best effort: a failed start or a bad exit code is
// not reported, and the output goes to cleanup.log.
void cleanUpRemoteHosts(const FarmRun& run) {
  if (run.hostsFile.empty()) return;
  ChildProcess cleanup;
  std::string ignored;
  const fs::path log = run.folder / "cleanup.log";
  if (cleanup.start({"parallel", "--sshloginfile", run.hostsFile, "--nonall", "--quote", "rm",
                     "-rf", run.remoteFolder},
                    run.folder.string(), log.string(), log.string(), ignored)) {
    // The wait is bounded so that a host that hangs cannot keep the tool from ending.
    if (!cleanup.waitFor(kRemoteCleanupSeconds)) cleanup.end(1.0);
  }
}

// Names the first failed chunk in the log, and falls back to GNU parallel's own last message if no
// chunk is to blame.
std::string failureLine(const FarmRun& run, const std::vector<FrameRange>& chunks,
                        const FarmOptions& options, int parallelStatus) {
  for (const JobRecord& record : readJobLog(run.folder / kJobLog)) {
    if (record.exitCode == 0 && record.signal == 0) continue;
    // The number comes from a text file and is used as an index next, so it is checked against the
    // chunks first.
    if (record.chunk < 1 || record.chunk > int(chunks.size())) continue;
    const FrameRange range = chunks[size_t(record.chunk - 1)];
    // The player's last message, as people read it (its words are not parsed).
    std::string why =
        lastLine(readText(run.folder / kResults / (std::to_string(record.chunk) + ".err")));
    // The signal is told first because a killed player may have left no message, or one that does
    // not explain its end.
    if (record.signal != 0) {
      why = "ended by signal " + std::to_string(record.signal) + (why.empty() ? "" : "; " + why);
    } else if (why.empty()) {
      why = "exit code " + std::to_string(record.exitCode);
    }
    // With 2 retries the message says "3 times", as the first try counts too.
    const int tries = options.retries + 1;
    // The end of a range is not part of it: a chunk from 0 to 300 is reported as frames 0 to 299.
    return "farm: chunk " + std::to_string(record.chunk) + "/" + std::to_string(chunks.size()) +
           " (frames " + std::to_string(range.first) + " to " + std::to_string(range.end - 1) +
           ") failed " + (tries == 1 ? "once" : std::to_string(tries) + " times") + ", last on " +
           hostName(record.host) + ": " + why;
  }
  const std::string said = lastLine(readText(run.folder / "parallel.err"));
  return "farm: GNU parallel failed (exit code " + std::to_string(parallelStatus) + ")" +
         (said.empty() ? "" : ": " + said);
}

// ---- Progress ----

FarmProgress::FarmProgress(std::ostream& err, const std::vector<FrameRange>& chunks, int64_t frames)
    : err_(err), chunks_(chunks), frames_(frames), terminal_(isatty(STDERR_FILENO) != 0) {}

// Counts from the whole log on each call and adds nothing to earlier totals, so calling it again
// with the same records does no harm.
void FarmProgress::update(const std::vector<JobRecord>& records, bool force) {
  int done = 0;
  int64_t framesDone = 0;
  for (const JobRecord& record : records) {
    // Failed tries are left out, so a chunk counts once it has succeeded.
    if (record.exitCode != 0 || record.signal != 0) continue;
    if (record.chunk < 1 || record.chunk > int(chunks_.size())) continue;
    ++done;
    framesDone += chunks_[size_t(record.chunk - 1)].size();
  }
  const auto now = Clock::now();
  // On a terminal the line is redrawn every second; elsewhere a line per finished chunk.
  const bool redraw = terminal_ && (force || now - shownAt_ >= std::chrono::seconds(1));
  // Off a terminal, force changes nothing: a line appears only when the number of finished chunks
  // has changed.
  if (done == shownDone_ && !redraw) return;
  shownDone_ = done;
  shownAt_ = now;
  const double elapsed = secondsSince(started_);
  // An average since the start, which stays 0 until the first chunk is done; the time left then
  // shows as dashes.
  const double perSecond = elapsed > 0.0 ? double(framesDone) / elapsed : 0.0;
  std::string left = "--:--";
  if (perSecond > 0.0) {
    // Rounded to the nearest second. With 1500 of 6000 frames done in 30 s the speed is 50 per
    // second, the remaining 4500 need 90 s, and the line says 1:30.
    const int seconds = int(double(frames_ - framesDone) / perSecond + 0.5);
    left = std::to_string(seconds / 60) + ":" + formatted("%02.0f", double(seconds % 60));
  }
  // On a terminal the carriage return goes back over the old line, and the two spaces at the end
  // cover what a slightly longer one left behind.
  err_ << (terminal_ ? "\r" : "") << "farm: " << done << "/" << chunks_.size() << " chunks, "
       << framesDone << "/" << frames_ << " frames, " << formatted("%.1f", perSecond)
       << " frames/s, " << left << " left" << (terminal_ ? "  " : "\n") << std::flush;
  lineOpen_ = terminal_;
}

// Call it before writing another message, which would otherwise continue on the progress line. A
// second call writes nothing.
void FarmProgress::endLine() {
  if (lineOpen_) err_ << "\n";
  lineOpen_ = false;
}

// Returns the exit code that belongs to the signal, so the caller can end with it directly.
int interrupted(std::ostream& err, int signal) {
  err << "farm: interrupted by " << StopSignals::name(signal)
      << "; every job was stopped and nothing was written\n";
  return StopSignals::exitCode(signal);
}

}  // namespace halvik::tool::farm
