// The frame drawing and the main loop (see main_loop.h).
#include "app/main_loop.h"

#include <algorithm>
#include <thread>

#include "app/live_project.h"
#include "app/sync_session.h"
#include "platform/gl.h"

namespace halvik {

namespace {
// How long to wait for a started clock to report playing before giving up on it.
constexpr auto kStartTimeout = std::chrono::seconds(2);
}  // namespace

// ---- MainLoop ----

MainLoop::MainLoop(MusicClock& clock, RenderSurface& surface, const MainLoopOptions& options)
    : clock_(clock),
      surface_(surface),
      options_(options),
      frame_(options.frame),
      transport_(clock, options.log),
      clips_(makeClipList(noTimeline_)),
      simulator_(std::make_unique<FrameSimulator>(noTimeline_)) {
  overlay_.setVisible(options.overlay);
}

void MainLoop::setOutline(const ProjectOutline* outline) {
  outline_ = outline;
  transport_.setOutline(outline);
}

void MainLoop::setProject(Project& project, const ProjectOutline* outline) {
  project_ = &project;
  outline_ = outline;
  takeProject();
}

void MainLoop::setLiveProject(LiveProject* live) {
  live_ = live;
  takeProject();
}

// The timeline of the project that plays, or an empty one before there is a project.
Timeline& MainLoop::playingTimeline() {
  Project* playing = live_ != nullptr ? &live_->project() : project_;
  return playing != nullptr ? playing->timeline() : noTimeline_;
}

// After a load: the new project's tracks and outline.
void MainLoop::setSync(SyncSession* sync) {
  sync_ = sync;
  if (sync_ != nullptr && live_ != nullptr) sync_->bind(*live_);
}

void MainLoop::takeProject() {
  if (sync_ != nullptr && live_ != nullptr) sync_->bind(*live_);
  Timeline& line = playingTimeline();
  clips_ = makeClipList(line);
  simulator_ = std::make_unique<FrameSimulator>(line);  // the new project's simulations from 0
  setOutline(live_ != nullptr ? &live_->outline() : outline_);
  // The demo runs until its music and the new project's timeline have both ended, or for the
  // project's own length; music the load brought (an edited score) goes on where the old
  // music was.
  if (auto* demo = dynamic_cast<DemoClock*>(&clock_)) {
    demo->setTimelineEnd(line.lastClipEnd());
    if (live_ != nullptr) {
      demo->setFixedLength(live_->ownLength());
      if (live_->takeMusicChange()) {
        const Soundtrack& track = live_->soundtrack();
        // The audio output takes one soundtrack at a time: the old one lets go of it first
        // (the demo holds its position on the wall clock meanwhile).
        demo->replaceMusic(nullptr);
        std::string warning;
        std::unique_ptr<MusicClock> sound;
        if (!track.path.empty()) sound = openSoundtrack(track.path, live_->musicScan(), warning);
        // The live project said what is wrong with the file; only a lost output is new here.
        if (sound == nullptr && live_->musicScan().readable() && !warning.empty()) {
          std::fprintf(stderr, "halvik: %s\n", warning.c_str());
        }
        demo->replaceMusic(std::move(sound));
      }
    }
  }
  overlay_.refresh();
}

void MainLoop::start() {
  prepareFrameState();
  firstDrawable_ = lastDrawable_ = surface_.drawableSize();
  fitToDrawable(firstDrawable_);
  clock_.start();
  const auto giveUp = Clock::now() + kStartTimeout;
  while (!clock_.isPlaying() && clock_.length() > 0.0 && Clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool MainLoop::running() {
  return options_.holdAtEnd || clock_.isPlaying();
}

// The window's frame size is the chosen one until the drawable area changes size (the
// window went fullscreen); the frame then fills it, until the window is back at its size.
// Keeping the proportions, the frame is as large as fits instead, with bars around it.
bool MainLoop::followDrawableSize() {
  const SurfaceSize size = surface_.drawableSize();
  if (size == lastDrawable_) return false;
  lastDrawable_ = size;
  fitToDrawable(size);
  overlay_.refresh();
  return true;
}

void MainLoop::fitToDrawable(SurfaceSize size) {
  const SurfaceSize chosen{options_.frame.width, options_.frame.height};
  placed_ = {};
  if (size == chosen || (!options_.keepProportions && size == firstDrawable_)) {
    frame_.width = chosen.width;
    frame_.height = chosen.height;
  } else if (!options_.keepProportions) {
    frame_.width = size.width;
    frame_.height = size.height;
  } else {
    const FrameRect rect = fitFrame(chosen, size);
    frame_.width = std::max(rect.width, 1);
    frame_.height = std::max(rect.height, 1);
    if (rect.x != 0 || rect.y != 0) placed_ = rect;
  }
}

bool MainLoop::step(Clock::time_point now) {
  surface_.pumpMessages();
  bool changed = surface_.takeWindowEvents();
  KeyPress press;
  while (surface_.nextKeyPress(press)) {
    if (press.key == Key::O) {
      overlay_.toggle();
    } else if (press.key == Key::S) {
      // The sync editor's keys into the project, as its own save request does.
      if (sync_ != nullptr) sync_->saveTracks();
    } else {
      transport_.handle(press);
    }
    overlay_.refresh();
    changed = true;
  }
  if (live_ != nullptr && live_->poll(now)) {
    takeProject();
    changed = true;
  }
  if (followDrawableSize()) changed = true;
  if (sync_ != nullptr && sync_->poll(clock_)) {
    overlay_.refresh();
    changed = true;
  }
  transport_.keepInLoop();

  const double position = clock_.playPosition();
  // A failed reload changes no project, only the message on screen.
  const bool newError = live_ != nullptr && live_->error() != drawnError_;
  const bool stands = !clock_.isPlaying() || clock_.isPaused();
  if (drawn_ && stands && !changed && !newError && position == drawnPosition_) {
    surface_.waitForEvents(kIdleWait);
    return false;
  }
  drawn_ = true;
  drawnPosition_ = position;
  if (newError) drawnError_ = live_->error();

  const float t = timeFromPlayPosition(position);
  if (sync_ != nullptr) sync_->apply(t);
  simulator_->simulateThrough(t, kPlayFps);
  simulator_->holdSteps(true);
  drawFrame(playingTimeline(), frame_, t, clips_);
  simulator_->holdSteps(false);
  if (placed_.width > 0) placer_.place(placed_, surface_.drawableSize());
  OverlayFacts facts;
  facts.position = t;
  facts.paused = clock_.isPaused();
  facts.stands = stands;
  facts.outline = outline_;
  facts.clips = &clips_;
  facts.loopStart = transport_.loopStart();
  facts.loopEnd = transport_.loopEnd();
  if (live_ != nullptr) facts.error = live_->message();
  overlay_.draw(facts, surface_.drawableSize(), now);
  surface_.swapBuffers();
  if (stands) {
    overlay_.restartFigures();
  } else {
    overlay_.countFrame(Clock::now());
  }
  if (sync_ != nullptr) sync_->reportRow(position);
  return true;
}

void MainLoop::run() {
  start();
  while (running()) step(Clock::now());
}

}  // namespace halvik
