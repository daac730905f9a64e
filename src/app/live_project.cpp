// The watched project of the windowed player (see live_project.h).
#include "app/live_project.h"

#include <sys/stat.h>

#include "app/project_loading.h"
#include "project/operator_catalog.h"

namespace halvik {

namespace {
double secondsBetween(LiveProject::Clock::time_point from, LiveProject::Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Tells one file's content from another's without reading it: an Ogg file rewritten under
// its name has another size or change time (a rendered score has another name).
std::string fileStamp(const std::string& path) {
  struct stat facts {};
  if (path.empty() || ::stat(path.c_str(), &facts) != 0) return path;
  return path + ' ' + std::to_string(facts.st_size) + ' ' + std::to_string(facts.st_mtim.tv_sec) +
         '.' + std::to_string(facts.st_mtim.tv_nsec) + ' ' + std::to_string(facts.st_ino);
}
}  // namespace

std::vector<std::string> projectSourceFiles(const std::string& path, const ProjectFile& file) {
  if (file.sourceFiles.empty()) return {path};
  return file.sourceFiles;
}

LiveProject::LiveProject(std::string path, const DisplaySettings& settings, std::FILE* log,
                         std::string requestedMusic, std::string cacheFolder)
    : path_(std::move(path)),
      settings_(settings),
      log_(log),
      requestedMusic_(std::move(requestedMusic)),
      cacheFolder_(std::move(cacheFolder)) {}

bool LiveProject::start(ProgressSink* sink) {
  load(sink);
  return error_.empty();
}

// Watching again only when the list changed, so no event is lost between two watches.
void LiveProject::watch(std::vector<std::string> files) {
  if (files == watched_) return;
  watched_ = std::move(files);
  if (!watcher_.watch(watched_) && log_ != nullptr) {
    std::fprintf(log_, "halvik: %s; changes will not be loaded\n", watcher_.error().c_str());
  }
}

bool LiveProject::poll(Clock::time_point now) {
  return watcher_.changed(now) && reload();
}

bool LiveProject::reload() {
  return load(nullptr);
}

MusicSource LiveProject::musicSource() const {
  MusicSource source;
  source.choose = [this](const std::string& requested, const ProjectMusic& project) {
    return chooseSoundtrack(requested, project, cacheFolder_, log_);
  };
  source.scan = [this](const std::string& path) {
    return fileStamp(path) == musicStamp_ ? plan_.scan : scanMusic(path);
  };
  return source;
}

// True when the new project replaced the playing one.
bool LiveProject::load(ProgressSink* sink) {
  const Clock::time_point began = Clock::now();
  ProjectFile file = readProjectFile(path_, operatorCatalog(), true);
  std::string selectionError;
  const bool selected = file.document != nullptr &&
                        applyTrackSelection(file, tracks_, operatorCatalog(), selectionError);
  RunPlan plan;
  if (file.document != nullptr) {
    RunOptions options;
    options.musicPath = requestedMusic_;
    plan = makeRunPlan(RunPurpose::Play, options, projectFactsOf(file), musicSource());
  }
  // The files to watch now (an include may have come or gone, or be the broken one), and the
  // music (the one that plays on while the project does not load).
  std::vector<std::string> files = projectSourceFiles(path_, file);
  const std::string& musicFile =
      file.document != nullptr ? plan.soundtrack.named : plan_.soundtrack.named;
  if (!musicFile.empty()) files.push_back(musicFile);
  watch(std::move(files));
  if (file.document == nullptr) {
    fail(file.error);
    return false;
  }
  if (plan.problem == PlanProblem::MusicError) {
    fail(plan.soundtrack.error);
    return false;
  }
  if (!plan.soundtrack.warning.empty() && log_ != nullptr) {
    std::fprintf(log_, "halvik: %s\n", plan.soundtrack.warning.c_str());
  }
  if (!selected) {
    fail(path_ + ": " + selectionError);
    return false;
  }
  const Clock::time_point checked = Clock::now();

  // The new project loads beside the playing one, which it replaces only once it has loaded;
  // the old one's operators, GL objects and render targets go with it then.
  Project fresh;
  std::string error;
  const size_t loadingCount = file.document->loading.nodes.size();
  // The file's document was read and checked above: it is built as it stands.
  if (!loadProject(std::move(*file.document), settings_, sink, fresh, error, verbose_)) {
    fail(path_ + ": " + error);
    return false;
  }
  project_ = std::move(fresh);
  playing_ = true;
  warnings_.clear();
  for (const std::string& warning : file.warnings) {
    warnings_ += warnings_.empty() ? warning : "\n" + warning;
    if (log_ != nullptr) std::fprintf(log_, "halvik: %s\n", warning.c_str());
  }
  goodLabels_ = std::move(file.mainLabels);
  syncCurves_ = std::move(file.places.syncCurves);
  loadingCount_ = loadingCount;
  syncRowsPerBeat_ = file.syncRowsPerBeat;
  takePlan(std::move(plan));
  if (!musicWarning_.empty()) warnings_ += (warnings_.empty() ? "" : "\n") + musicWarning_;
  outline_ = outlineProject(project_, file.bytes, goodLabels_);
  error_.clear();
  const Clock::time_point loaded = Clock::now();
  checkSeconds_ = secondsBetween(began, checked);
  loadSeconds_ = secondsBetween(checked, loaded);
  if (log_ != nullptr) {
    std::fprintf(log_,
                 "halvik: loaded %s in %.3f s (read and checked in %.3f s, loaded and "
                 "precomputed in %.3f s)\n",
                 path_.c_str(), checkSeconds_ + loadSeconds_, checkSeconds_, loadSeconds_);
  }
  return true;
}

// After a load: the new project's plan, with its music when that is other than before (the
// same music keeps its decoding); one line when the music and the project's length do not
// match.
void LiveProject::takePlan(RunPlan plan) {
  const std::string stamp = fileStamp(plan.soundtrack.path);
  const bool newMusic =
      stamp != musicStamp_ || plan.soundtrack.silentProject != plan_.soundtrack.silentProject;
  const bool newLength = plan.ownLength != plan_.ownLength;
  if (newMusic) {
    musicStamp_ = stamp;
    musicChanged_ = true;
  } else {
    plan.soundtrack = std::move(plan_.soundtrack);
    plan.scan = std::move(plan_.scan);
  }
  plan_ = std::move(plan);
  if (!newMusic && !newLength) return;
  const double timelineEnd = project_.timeline().lastClipEnd();
  const Soundtrack& soundtrack = plan_.soundtrack;
  std::string line;
  if (soundtrack.silentProject) {
    line = silentProjectNote(plan_.ownLength.value_or(0.0));
  } else if (!plan_.scan.readable()) {
    line = plan_.scan.error + "; playing without sound";
  } else {
    line = soundtrackWarning(soundtrack.named, plan_.scan, timelineEnd, plan_.ownLength);
  }
  // The overlay shows it with the project's warnings, as validate words it.
  musicWarning_ = line.empty() || soundtrack.silentProject ? "" : path_ + ": warning: " + line;
  if (!line.empty() && log_ != nullptr) std::fprintf(log_, "halvik: %s\n", line.c_str());
}

void LiveProject::fail(const std::string& message) {
  error_ = message;
  if (log_ == nullptr) return;
  std::fprintf(log_, "halvik: %s\n", message.c_str());
  if (playing_) {
    std::fprintf(log_, "halvik: the last good project plays on\n");
  }
}

}  // namespace halvik
