// The farm's parts (see farm_verb.cpp for how a farm runs), each in a source of its own:
// farm_hosts.cpp finds the player and the hosts that answer, farm_plan.cpp has the player
// plan the run, farm_jobs.cpp drives GNU parallel and reads what the chunks report, and
// farm_join.cpp joins the segments and muxes the soundtrack.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/run_plan.h"
#include "halvik_tool/tool.h"

namespace halvik::tool::farm {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr const char* kPlayerName = "halvik";
inline constexpr const char* kProjectName = "project.stream";
inline constexpr const char* kHostsName = "hosts";
inline constexpr const char* kJobLog = "jobs.log";
inline constexpr const char* kResults = "results";
// How long GNU parallel may take to end its jobs after an interrupt, and a cleanup on the
// remote hosts may take, before they are ended by force.
inline constexpr double kStopSeconds = 10.0;
inline constexpr double kRemoteCleanupSeconds = 20.0;

double secondsSince(Clock::time_point start);
std::string formatted(const char* format, double value);
std::string readText(const fs::path& path);
// The last line with text in it (progress bars end their lines with '\r').
std::string lastLine(const std::string& text);
// Enough digits that the player reads back the very number, so it finds the same frames.
std::string secondsArgument(double seconds);

// ---- The player and the hosts (farm_hosts.cpp) ----

std::optional<fs::path> findPlayer(const std::string& requested, std::string& error);

// A line of the hosts file: GNU parallel's ssh login, "[N/]LOGIN", where LOGIN is ":" (this
// machine), a host, or an ssh command line ending in the host.
struct HostLine {
  std::string text;  // the line as written
  int slots = 0;     // its "N/" prefix, 0 when it has none
  std::string login;
  bool local() const { return login == ":"; }
};
std::optional<std::vector<HostLine>> readHosts(const std::string& hostsFile, std::string& error);
// The job slots the hosts promise: a line's "N/" prefix, else --jobs, else as many as this
// machine has cores (GNU parallel counts a remote host's cores itself; this is only for the
// default number of chunks).
int countSlots(const std::vector<HostLine>& hosts, int jobs);
// A host as a person names it: the last word of its ssh login, without a slot count.
std::string hostName(const std::string& login);
// The hosts that log in and run a command within `seconds`, each tried at once; one line on
// err for each that does not, which is left out.
std::vector<HostLine> answeringHosts(const std::vector<HostLine>& hosts, double seconds,
                                     const fs::path& folder, std::ostream& err);

// ---- The plan (farm_plan.cpp) ----

// The run plan of the whole export, made by the player itself (`--plan`), so the farm finds
// the soundtrack and the length exactly as a single export of that player does. Null after a
// message on err.
std::optional<RunPlan> planWithPlayer(const FarmOptions& options, const fs::path& player,
                                      const fs::path& folder, std::ostream& err);

// ---- GNU parallel (farm_jobs.cpp) ----

struct FarmRun {
  fs::path folder;
  std::string hostsFile;                     // absolute; empty: this machine only
  std::string remoteFolder;                  // the working folder on remote hosts
  std::vector<std::string> playerArguments;  // after ./halvik, with {1} for the chunk
  int chunks = 0;
};
std::vector<std::string> parallelArguments(const FarmOptions& options, const FarmRun& run);

struct JobRecord {
  int chunk = 0;  // GNU parallel's sequence number: the chunks are its arguments in order
  std::string host;
  double seconds = 0.0;
  int exitCode = 0;
  int signal = 0;
};
// The complete lines of the job log (one per finished job, written as jobs end).
std::vector<JobRecord> readJobLog(const fs::path& path);

// What the chunks say of themselves in their run reports (see app/run_report.h).
struct ChunkOverhead {
  double loading = 0.0, catchingUp = 0.0;
};
ChunkOverhead readOverhead(const fs::path& results, int chunks);

// Removes the working folder from every host (after a failure or an interrupt GNU parallel
// leaves what it sent); on this machine the name is only a link to the farm's folder.
void cleanUpRemoteHosts(const FarmRun& run);

// The one line that says why GNU parallel gave up: the failed chunk, its host and the last
// thing it said; else what GNU parallel itself said.
std::string failureLine(const FarmRun& run, const std::vector<FrameRange>& chunks,
                        const FarmOptions& options, int parallelStatus);

class FarmProgress {
 public:
  FarmProgress(std::ostream& err, const std::vector<FrameRange>& chunks, int64_t frames);
  void update(const std::vector<JobRecord>& records, bool force = false);
  void endLine();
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

// ---- Joining (farm_join.cpp) ----

// Joins the segments (the concat list `listName` in the folder) into `output` with the plan's
// soundtrack muxed over the whole range, as a single export muxes it: into the folder first,
// renamed to the output only when whole. 0, or after a message on err kInvalidInput, or the
// exit code of a stop signal.
int joinSegments(const FarmOptions& options, const RunPlan& plan, const fs::path& folder,
                 const std::string& listName, const fs::path& output, std::ostream& err);

int interrupted(std::ostream& err, int signal);

}  // namespace halvik::tool::farm
