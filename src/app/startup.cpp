// The player's start-up sequence (see startup.h).
#include "app/startup.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>

#include "app/live_project.h"
#include "app/loading_screen.h"
#include "app/main_loop.h"
#include "app/project_loading.h"
#include "app/project_outline.h"
#include "app/setup_dialog.h"
#include "app/sync_session.h"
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

std::unique_ptr<DemoClock> openDemoMusic(const Soundtrack& track, const MusicScan& scan,
                                         double timelineEnd, std::optional<double> ownLength,
                                         bool say) {
  std::string warning;
  std::unique_ptr<MusicClock> sound;
  if (!track.path.empty()) sound = openSoundtrack(track.path, scan, warning);
  // Music that cannot be heard still lasts, unless the project has a length of its own.
  const double end = sound == nullptr && !track.path.empty() && scan.readable() && !ownLength
                         ? demoLength(scan, timelineEnd)
                         : timelineEnd;
  const bool heard = sound != nullptr;
  auto music = std::make_unique<DemoClock>(std::move(sound), end);
  music->setFixedLength(ownLength);
  std::string line;
  if (!heard && !track.path.empty() && scan.readable()) {
    line = warning;  // no audio output: only opening it tells
  } else if (say && track.silentProject) {
    line = silentProjectNote(ownLength.value_or(timelineEnd));
  } else if (say) {
    line = heard ? soundtrackWarning(track.named, scan, timelineEnd, ownLength) : warning;
  }
  if (!line.empty()) std::fprintf(stderr, "halvik: %s\n", line.c_str());
  return music;
}

int runPlayer(const PlayerOptions& options, const ProjectFacts& projectFacts,
              std::span<const uint8_t> stream, const std::map<std::string, int32_t>& textLabels,
              std::unique_ptr<StreamDocument> checked) {
  DisplaySettings chosen = options.settings;
  if (options.askForSettings) {
    std::string problem;
    switch (runSetupDialog(chosen, problem, options.verbose)) {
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
  const FrameContext frame = frameContextOf(settings);

  SdlWindow window;
  if (!window.create(settings)) return fail(window.error());
  if (!window.note().empty()) std::fprintf(stderr, "halvik: %s\n", window.note().c_str());
  if (const char* missing = gl::loadEntryPoints(&SdlWindow::procAddress)) {
    return fail(std::string("the OpenGL driver lacks ") + missing +
                " (framebuffer objects and GLSL shaders are required)");
  }
  if (options.verbose) {
    reportGlInfo(stderr);
    std::fprintf(stderr, "halvik: window %dx%d, %d samples per pixel\n",
                 window.drawableSize().width, window.drawableSize().height, window.samples());
  }

  // With --watch a project that does not load still opens the window: its message shows
  // there until the file is fixed.
  const bool watching = !options.watchPath.empty();
  // The run is planned (the soundtrack chosen, a project's score rendered unless the cache has
  // it, and decoded through once: how long it plays, whether it is damaged) while the project
  // loads. A watched project plans each of its loads itself.
  std::future<RunPlan> planned;
  if (!watching) {
    planned = std::async(std::launch::async, [&options, projectFacts] {
      return makeRunPlan(RunPurpose::Play, options, projectFacts, MusicSource::files(stderr));
    });
  }
  std::unique_ptr<LiveProject> live;
  Project project;
  ProjectOutline outline;
  {
    LoadingScreen screen(window, frame);
    if (watching) {
      live = std::make_unique<LiveProject>(options.watchPath, settings, stderr, options.musicPath);
      live->setVerbose(options.verbose);
      live->setTrackSelection(options.tracks);
      live->start(&screen);
    } else {
      std::string error;
      if (!loadProject(stream, std::move(checked), settings, &screen, project, error,
                       options.verbose)) {
        return fail(error);
      }
      outline = outlineProject(project, stream, textLabels);
    }
    window.swapBuffers();
  }

  RunPlan plan;
  if (watching) {
    // The live project has said what it found of its music already.
    live->takeMusicChange();
    plan = live->plan();
  } else {
    plan = planned.get();
    if (plan.problem == PlanProblem::MusicError) return fail(plan.soundtrack.error);
    if (!plan.soundtrack.warning.empty()) {
      std::fprintf(stderr, "halvik: %s\n", plan.soundtrack.warning.c_str());
    }
  }
  const double timelineEnd = (live != nullptr ? live->project() : project).timeline().lastClipEnd();
  std::unique_ptr<DemoClock> music =
      openDemoMusic(plan.soundtrack, plan.scan, timelineEnd, plan.ownLength, !watching);
  MainLoopOptions loopOptions;
  loopOptions.overlay = watching;
  loopOptions.holdAtEnd = watching;
  loopOptions.log = options.verbose ? stderr : nullptr;
  loopOptions.frame = frame;
  loopOptions.keepProportions = settings.fullscreen;
  MainLoop loop(*music, window, loopOptions);
  std::unique_ptr<SyncSession> sync;
  if (live != nullptr) {
    loop.setLiveProject(live.get());
    if (options.sync) {
      sync::Endpoint endpoint;
      std::string error;
      sync::parseEndpoint(*options.sync, endpoint, error);  // checked with the command line
      sync = std::make_unique<SyncSession>(endpoint, stderr);
      sync->connect();
      loop.setSync(sync.get());
    }
  } else {
    loop.setProject(project, &outline);
  }
  loop.run();
  // The music stops here; everything else (graph, window, context) is left to the end of
  // the process, which also avoids a driver teardown that can stall on some GL stacks.
  music.reset();
  std::fflush(nullptr);
  exitPlayerNow();
}

}  // namespace halvik
