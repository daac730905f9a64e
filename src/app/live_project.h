// LiveProject: the project the windowed player shows with --watch, kept in step with its
// files on disk. When the project file (or a file it reads) changes, the project is read and
// checked as untrusted input again, exactly as --project reads it, and the new project is
// loaded beside the playing one, into the same window and context, while the music plays on.
// Only when it has loaded does it replace the old one (whose GL objects and render targets
// go with it). When reading or loading fails, the playing project is left as it was and
// plays on, and error() holds the message (file:line:column for text projects) until a
// later change loads.
//
// The music is the project's too: a text project's own (`music:`, a score rendered into the
// cache) unless --music names one, watched with the project's files. A load that finds other
// music (an edited score or Ogg file) says so once through takeMusicChange, and the main loop
// goes on with it at the same position.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/project_music.h"
#include "app/project_outline.h"
#include "app/run_plan.h"
#include "core/display_settings.h"
#include "graph/project_loader.h"
#include "platform/file_watcher.h"
#include "platform/music.h"
#include "project/project_file.h"
#include "project/track_selection.h"

namespace halvik {

// The files a project was read from, which a change to means a reload: the project file and
// the files it includes or names (as far as reading went when it failed).
std::vector<std::string> projectSourceFiles(const std::string& path, const ProjectFile& file);

class LiveProject {
 public:
  using Clock = std::chrono::steady_clock;

  // log (may be null) gets one line per load and per error. requestedMusic is --music (empty:
  // the project's own); cacheFolder holds rendered scores (see project_music.h).
  LiveProject(std::string path, const DisplaySettings& settings, std::FILE* log,
              std::string requestedMusic = {}, std::string cacheFolder = scoreCacheFolder());
  LiveProject(const LiveProject&) = delete;
  LiveProject& operator=(const LiveProject&) = delete;

  // The first load, drawing its progress through sink (may be null), and the start of
  // watching. False when no project could be loaded: error() says why, nothing plays, and
  // a later change to the file is loaded as usual.
  bool start(ProgressSink* sink);
  // Reads the file watcher (allocates nothing while nothing changed); once a change has
  // settled, reloads. True when a new project replaced the old one (its timeline is then
  // another, so clip lists must be made again).
  bool poll(Clock::time_point now);
  // Reads, checks and loads the project now; true when a new project replaced the old one.
  bool reload();
  // --mute and --solo, applied to every load from now on (an unknown track fails the load).
  void setTrackSelection(TrackSelection tracks) { tracks_ = std::move(tracks); }
  // Loads from now on report what their operators cannot do on stderr.
  void setVerbose(bool verbose) { verbose_ = verbose; }

  const std::string& path() const { return path_; }
  // The message of the last failed load, empty after a load that succeeded.
  const std::string& error() const { return error_; }
  // The warning lines of the project that plays (one per '\n'), as validate prints them.
  const std::string& warnings() const { return warnings_; }
  // What the overlay shows: the error of a failed load, else the warnings.
  const std::string& message() const { return error_.empty() ? warnings_ : error_; }
  const ProjectOutline& outline() const { return outline_; }
  // The curves of the project that plays that a sync-tracker editor may drive, and the
  // number of its loading graph's operators (which come first in project().operators).
  const std::vector<SourcePlaces::SyncCurve>& syncCurves() const { return syncCurves_; }
  size_t loadingOperatorCount() const { return loadingCount_; }
  // The rows a beat of a sync editor the project sets, if it does.
  std::optional<double> syncRowsPerBeat() const { return syncRowsPerBeat_; }
  Project& project() { return project_; }
  const Project& project() const { return project_; }
  // How long the last successful load took to read and check the file, and to load and
  // precompute the project.
  double lastCheckSeconds() const { return checkSeconds_; }
  double lastLoadSeconds() const { return loadSeconds_; }

  // The run plan of the project that plays: its soundtrack (path empty: silence), what
  // decoding it through found, its own length (text projects; nullopt for a binary project).
  const RunPlan& plan() const { return plan_; }
  const Soundtrack& soundtrack() const { return plan_.soundtrack; }
  const MusicScan& musicScan() const { return plan_.scan; }
  std::optional<double> ownLength() const { return plan_.ownLength; }
  // True once after a load that brought other music (another file, or the same file with
  // other content), the first load included.
  bool takeMusicChange() { return std::exchange(musicChanged_, false); }

 private:
  bool load(ProgressSink* sink);
  void takePlan(RunPlan plan);
  // Where a load's plan finds its music: the music that plays is not decoded again.
  MusicSource musicSource() const;
  void fail(const std::string& message);
  void watch(std::vector<std::string> files);

  std::string path_;
  DisplaySettings settings_;
  std::FILE* log_;
  FileWatcher watcher_;
  std::vector<std::string> watched_;
  Project project_;
  bool playing_ = false;  // a project has loaded (and plays while later loads fail)
  std::map<std::string, int32_t> goodLabels_;  // the labels of the project that plays
  ProjectOutline outline_;
  std::vector<SourcePlaces::SyncCurve> syncCurves_;
  size_t loadingCount_ = 0;
  std::optional<double> syncRowsPerBeat_;
  std::string error_;
  std::string requestedMusic_;
  std::string cacheFolder_;
  RunPlan plan_;
  std::string musicStamp_;  // the played file's name, size and change time
  bool musicChanged_ = false;
  std::string warnings_;
  std::string musicWarning_;  // the music's length against the project's, while it holds
  TrackSelection tracks_;
  bool verbose_ = false;
  double checkSeconds_ = 0.0;
  double loadSeconds_ = 0.0;
};

}  // namespace halvik
