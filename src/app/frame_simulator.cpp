// FrameSimulator (see frame_simulator.h).
#include "app/frame_simulator.h"

#include <algorithm>
#include <unordered_set>

#include "app/frame_drawing.h"
#include "graph/operator_class.h"
#include "graph/timeline.h"

namespace halvik {

namespace {

// The simulations below root (operators whose class is described as one), depth first
// through the inputs in order (the order drawing reaches them), each once.
std::vector<Operator*> simulationsBelow(Operator* root) {
  std::vector<Operator*> found;
  std::unordered_set<const Operator*> seen;
  std::vector<Operator*> pending{root};
  while (!pending.empty()) {
    Operator* op = pending.back();
    pending.pop_back();
    if (op == nullptr || !seen.insert(op).second) continue;
    const OperatorClass* description = op->operatorClass();
    if (description != nullptr && description->simulation) found.push_back(op);
    for (int32_t i = op->inputs.count() - 1; i >= 0; --i) pending.push_back(op->inputs[i]);
  }
  return found;
}

}  // namespace

float frameTime(int64_t n, int fps) {
  const int64_t ms = n * 1000 / fps;
  return float(double(float(ms)) / 1000.0);
}

int64_t firstFrameAtOrAfter(float t, int fps) {
  // Frame times grow with n: start near t * fps and step to the exact boundary.
  int64_t n = std::max<int64_t>(0, int64_t(double(t) * fps) - 1);
  while (n > 0 && frameTime(n - 1, fps) >= t) --n;
  while (frameTime(n, fps) < t) ++n;
  return n;
}

FrameSimulator::FrameSimulator(Timeline& timeline)
    : timeline_(timeline), clips_(makeClipList(timeline)) {
  for (const auto& track : timeline.tracks) {
    for (const auto& clip : *track) {
      if (clip->renderOperator == nullptr || !clip->renderOperator->isRenderable()) continue;
      std::vector<Operator*> below = simulationsBelow(clip->renderOperator);
      if (!below.empty()) simulations_.emplace(clip.get(), std::move(below));
    }
  }
}

void FrameSimulator::simulateFrame(float t) {
  Timeline& line = timeline_;
  line.activeClips(t, clips_);
  bool reaches = false;
  for (Clip* clip : clips_) reaches = reaches || simulations_.count(clip) != 0;
  if (!reaches) return;  // the frame changes no simulation
  line.setTime(t);
  for (Clip* clip : clips_) {
    clip->setLocalTime(t);
    const auto at = simulations_.find(clip);
    if (at == simulations_.end()) continue;
    for (Operator* simulation : at->second) simulation->simulationStep();
  }
}

void FrameSimulator::simulateFrames(int64_t from, int64_t end, int fps) {
  if (!simulates()) return;
  for (int64_t n = from; n < end; ++n) simulateFrame(frameTime(n, fps));
}

void FrameSimulator::resetSimulations() {
  for (const auto& [clip, list] : simulations_) {
    for (Operator* simulation : list) simulation->simulationReset();
  }
}

void FrameSimulator::simulateTo(int64_t end, int fps) {
  if (offThePlay_ || fps != simulatedFps_ || end < simulatedEnd_) {
    if (simulatedEnd_ > 0 || offThePlay_) resetSimulations();
    simulatedEnd_ = 0;
    simulatedFps_ = fps;
    offThePlay_ = false;
  }
  simulateFrames(simulatedEnd_, end, fps);
  simulatedEnd_ = end;
}

void FrameSimulator::catchUp(float t, int fps) {
  if (!simulates()) return;
  const int64_t target = firstFrameAtOrAfter(t, fps);
  simulateTo(target, fps);
  // The drawing at t that follows steps the simulations once more: as frame `target` when t
  // is its time, otherwise at a time the play never shows.
  if (frameTime(target, fps) == t) {
    simulatedEnd_ = target + 1;
  } else {
    offThePlay_ = true;
  }
}

void FrameSimulator::simulateThrough(float t, int fps) {
  if (!simulates()) return;
  int64_t end = firstFrameAtOrAfter(t, fps);
  if (frameTime(end, fps) == t) ++end;
  simulateTo(end, fps);
}

void FrameSimulator::holdSteps(bool held) {
  for (const auto& [clip, list] : simulations_) {
    for (Operator* simulation : list) simulation->simulationHold(held);
  }
}

void catchUpSimulation(Timeline& timeline, float t, int fps) {
  FrameSimulator(timeline).catchUp(t, fps);
}

}  // namespace halvik
