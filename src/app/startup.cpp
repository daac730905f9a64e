// The player's start-up sequence (see startup.h).
#include "app/startup.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>

#include "app/live_project.h"
#include "app/loading_screen.h"
#include "app/main_loop.h"
#include "app/project_outline.h"
#include "app/setup_dialog.h"
#include "graph/timeline.h"
#include "platform/data_folders.h"
#include "platform/gl.h"
#include "platform/music.h"
#include "platform/sdl_window.h"
#include "project/operator_catalog.h"
#include "render/diagnostics.h"

namespace halvik {

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "halvik: %s\n", message.c_str());
  return 1;
}

}  // namespace

std::string findSoundtrack(const std::string& requested, const std::string& currentDirectory,
                           const std::string& executableDirectory) {
  namespace fs = std::filesystem;
  if (!requested.empty()) return requested;
  std::error_code ignored;
  if (fs::is_regular_file(fs::path(currentDirectory) / kDefaultMusicFile, ignored)) {
    return kDefaultMusicFile;
  }
  const std::string shipped = findDataFile(kDefaultMusicFile, executableDirectory);
  return shipped.empty() ? kDefaultMusicFile : shipped;
}

std::string findSoundtrack(const std::string& requested) {
  return findSoundtrack(requested, ".", executableDirectory());
}

bool loadProject(std::span<const uint8_t> stream, const DisplaySettings& settings,
                 ProgressSink* sink, Project& project, std::string& error) {
  ProjectLoader loader(stream, settings, operatorCatalog(), sink);
  if (!loader.open()) {
    error = "project: " + loader.error();
    return false;
  }
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  const bool loaded = loader.load();
  glClear(GL_COLOR_BUFFER_BIT);
  glPopAttrib();
  if (!loaded) {
    error = "project: " + loader.error();
    return false;
  }
  project = loader.takeProject();
  return true;
}

double lastClipEnd() {
  double end = 0.0;
  for (const auto& track : timeline().tracks) {
    for (const auto& clip : *track) end = std::max(end, double(clip->endTime));
  }
  return end;
}

int runPlayer(const PlayerOptions& options, std::span<const uint8_t> stream,
              const std::map<std::string, int32_t>& textLabels) {
  DisplaySettings chosen = options.settings;
  if (options.askForSettings) {
    std::string problem;
    switch (runSetupDialog(chosen, problem)) {
      case SetupResult::Start:
        break;
      case SetupResult::Exit:
        return 0;
      case SetupResult::NoDisplay:
        std::fprintf(stderr, "%s\n", kNoDisplayMessage);
        return kNoDisplayExitCode;
      case SetupResult::NoToolkit:
        std::fprintf(stderr, "halvik: %s%s\n", problem.c_str(), kNoToolkitMessage);
        break;
    }
  }
  const DisplaySettings settings = chosen;

  Timeline& line = timeline();
  line.frameWidth = settings.screenWidth;
  line.frameHeight = settings.screenHeight;

  SdlWindow window;
  if (!window.create(settings)) return fail(window.error());
  if (const char* missing = gl::loadEntryPoints(&SdlWindow::procAddress)) {
    return fail(std::string("the OpenGL driver lacks ") + missing +
                " (framebuffer objects and GLSL shaders are required)");
  }
  if (options.verbose) {
    setRenderVerbose(true);
    reportGlInfo(stderr);
    std::fprintf(stderr, "halvik: window %dx%d, %d samples per pixel\n",
                 window.drawableSize().width, window.drawableSize().height, window.samples());
  }

  // The soundtrack is decoded through once (how long it plays, whether it is damaged) while
  // the project loads.
  const std::string musicPath = findSoundtrack(options.musicPath);
  std::future<MusicScan> musicScan = std::async(std::launch::async, scanMusic, musicPath);

  // With --watch a project that does not load still opens the window: its message shows
  // there until the file is fixed.
  const bool watching = !options.watchPath.empty();
  std::unique_ptr<LiveProject> live;
  Project project;
  ProjectOutline outline;
  {
    LoadingScreen screen(window);
    if (watching) {
      live = std::make_unique<LiveProject>(options.watchPath, settings, stderr);
      live->setTrackSelection(options.tracks);
      live->start(&screen);
    } else {
      std::string error;
      if (!loadProject(stream, settings, &screen, project, error)) return fail(error);
      outline = outlineProject(project, stream, textLabels);
    }
    window.swapBuffers();
  }

  std::string warning;
  std::unique_ptr<MusicClock> music = openMusic(musicPath, musicScan.get(), lastClipEnd(), warning);
  if (!warning.empty()) std::fprintf(stderr, "halvik: %s\n", warning.c_str());
  MainLoopOptions loopOptions;
  loopOptions.overlay = watching;
  loopOptions.holdAtEnd = watching;
  loopOptions.log = options.verbose ? stderr : nullptr;
  MainLoop loop(*music, window, loopOptions);
  if (live != nullptr) {
    loop.setLiveProject(live.get());
  } else {
    loop.setOutline(&outline);
  }
  loop.run();
  // The music stops here; everything else (graph, window, context) is left to the end of
  // the process, which also avoids a driver teardown that can stall on some GL stacks.
  music.reset();
  std::fflush(nullptr);
  exitPlayerNow();
}

}  // namespace halvik
