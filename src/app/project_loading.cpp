// The loading phase of a project (see project_loading.h).
#include "app/project_loading.h"

#include <utility>

#include "platform/gl.h"
#include "project/operator_catalog.h"

namespace halvik {

namespace {

// Runs the loader's steps in their order: open, load, then takeProject. The project is assigned
// only after both steps succeed, so a failure leaves the caller's project as it was and fills
// error instead.
bool runLoader(ProjectLoader& loader, Project& project, std::string& error, bool verbose) {
  loader.setVerbose(verbose);
  if (!loader.open()) {
    error = "project: " + loader.error();
    return false;
  }
  // Pushed only after open has succeeded, so the early return above has nothing to pop.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  const bool loaded = loader.load();
  // Wipes what was drawn during loading, before the pop brings back the caller's clear colour.
  // Both calls come before the test of loaded, so a failed load leaves the attribute stack
  // balanced too.
  glClear(GL_COLOR_BUFFER_BIT);
  glPopAttrib();
  if (!loaded) {
    error = "project: " + loader.error();
    return false;
  }
  project = loader.takeProject();
  return true;
}

}  // namespace

bool loadProject(std::span<const uint8_t> stream, const DisplaySettings& settings,
                 ProgressSink* sink, Project& project, std::string& error, bool verbose) {
  ProjectLoader loader(stream, settings, operatorCatalog(), sink);
  return runLoader(loader, project, error, verbose);
}

bool loadProject(StreamDocument document, const DisplaySettings& settings, ProgressSink* sink,
                 Project& project, std::string& error, bool verbose) {
  ProjectLoader loader(std::move(document), settings, operatorCatalog(), sink);
  return runLoader(loader, project, error, verbose);
}

bool loadProject(std::span<const uint8_t> stream, std::unique_ptr<StreamDocument> checked,
                 const DisplaySettings& settings, ProgressSink* sink, Project& project,
                 std::string& error, bool verbose) {
  // The checked document is moved from, so it cannot be used for a second load.
  if (checked != nullptr) {
    return loadProject(std::move(*checked), settings, sink, project, error, verbose);
  }
  return loadProject(stream, settings, sink, project, error, verbose);
}

}  // namespace halvik
