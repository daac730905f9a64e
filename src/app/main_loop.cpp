// The frame drawing and the main loop (see main_loop.h).
#include "app/main_loop.h"

#include <thread>

#include "app/live_project.h"
#include "app/startup.h"
#include "platform/gl.h"
#include "render/render_operator.h"

namespace halvik {

namespace {
// How long to wait for a started clock to report playing before giving up on it.
constexpr auto kStartTimeout = std::chrono::seconds(2);
}  // namespace

DynArray<Clip*> makeClipList() {
  DynArray<Clip*> clips;
  const int32_t tracks = timeline().tracks.count();
  for (int32_t i = 0; i < tracks; ++i) clips.append(nullptr);
  clips.clear();
  return clips;
}

void prepareFrameState() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_MULTISAMPLE);
}

void drawFrame(float t, DynArray<Clip*>& clips) {
  Timeline& line = timeline();
  line.setTime(t);
  glEnable(GL_NORMALIZE);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
  line.activeClips(t, clips);
  for (Clip* clip : clips) {
    glPushAttrib(GL_LIGHTING_BIT);
    clip->setLocalTime(t);
    Operator* op = clip->renderOperator;
    if (op != nullptr && op->isRenderable()) {
      if (auto* renderer = dynamic_cast<RenderOperator*>(op)) renderer->render();
    }
    glPopAttrib();
  }
  gl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// ---- MainLoop ----

MainLoop::MainLoop(MusicClock& clock, RenderSurface& surface, const MainLoopOptions& options)
    : clock_(clock),
      surface_(surface),
      options_(options),
      transport_(clock, options.log),
      clips_(makeClipList()),
      simulator_(std::make_unique<FrameSimulator>()) {
  overlay_.setVisible(options.overlay);
}

void MainLoop::setOutline(const ProjectOutline* outline) {
  outline_ = outline;
  transport_.setOutline(outline);
}

void MainLoop::setLiveProject(LiveProject* live) {
  live_ = live;
  takeProject();
}

// After a load: the new project's tracks and outline.
void MainLoop::takeProject() {
  clips_ = makeClipList();
  simulator_ = std::make_unique<FrameSimulator>();  // the new project's simulations from 0
  setOutline(live_ != nullptr ? &live_->outline() : outline_);
  // The demo runs until its music and the new project's timeline have both ended.
  if (auto* demo = dynamic_cast<DemoClock*>(&clock_)) demo->setTimelineEnd(lastClipEnd());
  overlay_.refresh();
}

void MainLoop::start() {
  prepareFrameState();
  firstDrawable_ = lastDrawable_ = surface_.drawableSize();
  firstFrameWidth_ = timeline().frameWidth;
  firstFrameHeight_ = timeline().frameHeight;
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
void MainLoop::followDrawableSize() {
  const SurfaceSize size = surface_.drawableSize();
  if (size == lastDrawable_) return;
  lastDrawable_ = size;
  Timeline& line = timeline();
  const bool backAtFirst = size == firstDrawable_;
  line.frameWidth = backAtFirst ? firstFrameWidth_ : size.width;
  line.frameHeight = backAtFirst ? firstFrameHeight_ : size.height;
  overlay_.refresh();
}

void MainLoop::step(Clock::time_point now) {
  surface_.pumpMessages();
  KeyPress press;
  while (surface_.nextKeyPress(press)) {
    if (press.key == Key::O) {
      overlay_.toggle();
    } else {
      transport_.handle(press);
    }
    overlay_.refresh();
  }
  if (live_ != nullptr && live_->poll(now)) takeProject();
  followDrawableSize();
  transport_.keepInLoop();

  const double position = clock_.playPosition();
  const float t = timeFromPlayPosition(position);
  simulator_->simulateThrough(t, kPlayFps);
  simulator_->holdSteps(true);
  drawFrame(t, clips_);
  simulator_->holdSteps(false);
  OverlayFacts facts;
  facts.position = t;
  facts.paused = clock_.isPaused();
  facts.outline = outline_;
  facts.clips = &clips_;
  facts.loopStart = transport_.loopStart();
  facts.loopEnd = transport_.loopEnd();
  if (live_ != nullptr) facts.error = live_->error();
  overlay_.draw(facts, surface_.drawableSize(), now);
  surface_.swapBuffers();
  overlay_.countFrame(Clock::now());
}

void MainLoop::run() {
  start();
  while (running()) step(Clock::now());
}

void runMainLoop(MusicClock& clock, RenderSurface& surface) {
  MainLoop loop(clock, surface);
  loop.run();
}

}  // namespace halvik
