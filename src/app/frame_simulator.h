// FrameSimulator: brings the graph's simulations to where a play from 0 has them, so that a
// frame drawn at time t alone (a screenshot, `halvik-tool frame`, an export that starts late,
// a seek) shows what a full play shows at t.
//
// Only simulations keep state from frame to frame: operators whose class description says
// so (OperatorClass::simulation); every other operator's result depends on the time alone.
// A play advances a simulation when a clip renders it, so catching up means running, for
// every frame a play at `fps` frames per second shows before t, what that frame's drawing
// does to the simulations: the timeline time, each active clip's local time in track order,
// and the step of each simulation below the clip (Operator::simulationStep) in the order
// drawing reaches them.
// Nothing is drawn, bitmaps and meshes that no simulation reads are not computed, and frames
// in which no clip reaches a simulation cost nothing.
//
// A windowed play steps the simulations with this too (simulateThrough), in the fixed frames
// of a play at 60 frames per second whatever rate it draws at, and draws in between with the
// steps held (holdSteps), so that a slow machine shows the bodies where an export has them.
//
// What a catch-up does not follow: a scene operator that skips a child while drawing (a
// SceneExtract, wrong input counts) still has the simulations below it advanced.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/dyn_array.h"
#include "graph/timeline.h"

namespace halvik {

class Operator;

// Frame n of a play at fps frames per second is drawn at n / fps seconds in whole
// milliseconds (the player's clock), n * 1000 / fps in integer arithmetic.
float frameTime(int64_t n, int fps);

// The first frame of a play at fps drawn at or after time t.
int64_t firstFrameAtOrAfter(float t, int fps);

class FrameSimulator {
 public:
  // Reads the clips of a loaded project's timeline, which it then drives.
  explicit FrameSimulator(Timeline& timeline);

  // Whether any clip reaches a simulation (otherwise catching up does nothing).
  bool simulates() const { return !simulations_.empty(); }

  // What drawing the frame at t does to the simulations, without drawing.
  void simulateFrame(float t);

  // Runs simulateFrame for frames from..end-1 of a play at fps (frame times frameTime(n, fps)).
  void simulateFrames(int64_t from, int64_t end, int fps);

  // Starts every simulation afresh, as after loading (for a seek backwards).
  void resetSimulations();

  // Something other than this simulator has moved the simulations (frames drawn with the
  // steps not held): the next catchUp or simulateThrough starts them afresh.
  void forgetProgress() { offThePlay_ = true; }

  // The one call before drawing a frame at t on its own (a still, a seek): brings the
  // simulations to where a play from 0 at fps has them just before t, so that drawFrame(t)
  // shows what that play shows. Times may come in any order: going back, or on from a time
  // that was no frame of the play, starts the simulations afresh and runs them again.
  void catchUp(float t, int fps);

  // For a play that steps the simulations itself and draws with the steps held: brings them to
  // where a play from 0 at fps has them once it has drawn its last frame at or before t,
  // stepping only the frames not stepped yet (as many as the time since the last call needs).
  // Going back, or on after a catchUp at a time that was no frame of the play, starts afresh.
  void simulateThrough(float t, int fps);

  // While held, drawing leaves the simulations as they stand: a simulation that a draw
  // reaches steps nothing and stays due for the next simulateFrame.
  void holdSteps(bool held);

 private:
  // Frames simulatedEnd_ .. end - 1 (from 0 again when the simulations went past end, were
  // run at another rate or left the play).
  void simulateTo(int64_t end, int fps);

  // The simulations below each clip, in the order drawing reaches them.
  std::unordered_map<const Clip*, std::vector<Operator*>> simulations_;
  Timeline& timeline_;
  DynArray<Clip*> clips_;
  // Frames 0 .. simulatedEnd_ - 1 of a play at simulatedFps_ have been simulated, in order,
  // and nothing else since the load or the last reset.
  int64_t simulatedEnd_ = 0;
  int simulatedFps_ = 0;
  bool offThePlay_ = false;
};

// catchUp on a freshly loaded project's timeline.
void catchUpSimulation(Timeline& timeline, float t, int fps);

}  // namespace halvik
