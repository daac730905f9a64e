// The watched project of the windowed player (see live_project.h).
#include "app/live_project.h"

#include "app/startup.h"
#include "project/operator_catalog.h"
#include "render/offscreen_target.h"

namespace halvik {

namespace {
double secondsBetween(LiveProject::Clock::time_point from, LiveProject::Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}
}  // namespace

std::vector<std::string> projectSourceFiles(const std::string& path, const ProjectFile& file) {
  if (file.sourceFiles.empty()) return {path};
  return file.sourceFiles;
}

LiveProject::LiveProject(std::string path, const DisplaySettings& settings, std::FILE* log)
    : path_(std::move(path)), settings_(settings), log_(log) {}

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

// True when the timeline's tracks were replaced (by the new project, or by the last good one
// loaded again after the new one failed to load).
bool LiveProject::load(ProgressSink* sink) {
  const Clock::time_point began = Clock::now();
  ProjectFile file = readProjectFile(path_, operatorCatalog(), true);
  // The files to watch now (an include may have come or gone, or be the broken one).
  watch(projectSourceFiles(path_, file));
  if (file.document == nullptr) {
    fail(file.error);
    return false;
  }
  if (std::string selectionError;
      !applyTrackSelection(file, tracks_, operatorCatalog(), selectionError)) {
    fail(path_ + ": " + selectionError);
    return false;
  }
  const Clock::time_point checked = Clock::now();

  // The old project goes first: it takes its tracks out of the timeline and its GL objects
  // with it, and gives its render targets back, which are then freed.
  project_ = Project();
  outline_ = ProjectOutline();
  releaseFreeTargets();
  std::string error;
  if (!loadProject(file.bytes, settings_, sink, project_, error)) {
    fail(path_ + ": " + error);
    std::string again;
    if (!goodStream_.empty() && loadProject(goodStream_, settings_, nullptr, project_, again)) {
      outline_ = outlineProject(project_, goodStream_, goodLabels_);
    }
    return true;
  }
  goodStream_ = std::move(file.bytes);
  goodLabels_ = std::move(file.mainLabels);
  outline_ = outlineProject(project_, goodStream_, goodLabels_);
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

void LiveProject::fail(const std::string& message) {
  error_ = message;
  if (log_ == nullptr) return;
  std::fprintf(log_, "halvik: %s\n", message.c_str());
  if (!goodStream_.empty()) std::fprintf(log_, "halvik: the last good project plays on\n");
}

}  // namespace halvik
