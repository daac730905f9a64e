#include "graph/timeline.h"

#include <cmath>
#include <unordered_set>
#include <vector>

#include "graph/numeric.h"
#include "graph/value_operators.h"

namespace halvik {

namespace {
constexpr int32_t kAnimationTypeId = 1;
constexpr int32_t kLocalTimeTypeId = 9;

// Time sources of the animated values of op and of its parameters (never its inputs); a
// source shared by several components is listed once per component.
void visitTimeSources(Operator* op, DynArray<FloatOperator*>& out) {
  if (op->inputs.count() == 1 && op->inputs[0]->typeId() == kAnimationTypeId) {
    Operator* curve = op->inputs[0];
    if (curve->inputs.count() > 0) {
      if (FloatOperator* source = curve->inputs[0]->asFloatOperator()) out.append(source);
    }
  }
  for (Operator* p : op->parameters()) visitTimeSources(p, out);
}

// Every LocalTime below op, through parameters then inputs, depth first, in the order first
// reached. Each operator is visited once: a LocalTime reachable along many paths (a graph of
// shared inputs has exponentially many) is listed once, and deep graphs do not recurse.
void findLocalTimes(Operator* root, DynArray<FloatOperator*>& out) {
  std::unordered_set<const Operator*> seen;
  std::vector<Operator*> pending{root};
  std::vector<Operator*> next;
  while (!pending.empty()) {
    Operator* op = pending.back();
    pending.pop_back();
    if (!seen.insert(op).second) continue;
    if (op->typeId() == kLocalTimeTypeId) {
      if (FloatOperator* local = op->asFloatOperator()) out.append(local);
    }
    // Parameters, then inputs, each in order: pushed in reverse so the first comes out first.
    next = op->parameters();
    for (int32_t i = 0; i < op->inputs.count(); ++i) next.push_back(op->inputs[i]);
    pending.insert(pending.end(), next.rbegin(), next.rend());
  }
}
}  // namespace

Clip::Clip(Operator* op, float start, float end, float localStartTime, float scale)
    : renderOperator(op),
      startTime(start),
      endTime(end),
      localStart(localStartTime),
      timeScale(scale) {}

void Clip::collectTimeReceivers() {
  clipTimeSources.clear();
  clipLocalTimes.clear();
  if (renderOperator == nullptr) return;
  visitTimeSources(renderOperator, clipTimeSources);
  findLocalTimes(renderOperator, clipLocalTimes);
}

void Clip::setLocalTime(float t) {
  const float local =
      toF32((double(t) - double(startTime)) / double(timeScale) + double(localStart));
  for (FloatOperator* source : clipTimeSources) source->setValue(local);
  for (FloatOperator* localTime : clipLocalTimes) localTime->setValue(local);
}

void Timeline::setTime(float t) {
  currentTime = t;
  for (int32_t i = 0; i < timeReceivers.count(); ++i) timeReceivers[i]->setValue(t);
}

void Timeline::activeClips(float t, DynArray<Clip*>& out) const {
  out.clear();
  const int32_t k = truncToInt32(double(toF32(double(t) * 1000.0)) + 0.5);
  const double tr = double(toF32(double(float(k)) / 1000.0));
  for (const auto& track : tracks) {
    for (const auto& clip : *track) {
      if (tr >= double(clip->startTime) && double(clip->endTime) > tr) {
        out.append(clip.get());
        break;
      }
    }
  }
}

void Timeline::reset() {
  timeReceivers.clear();
  tracks.clear();
  currentTime = 0.0f;
  frameWidth = kDefaultFrameWidth;
  frameHeight = kDefaultFrameHeight;
}

Timeline& timeline() {
  static Timeline instance;
  return instance;
}

float timeFromPlayPosition(double seconds) {
  // The product is kept in extended precision before truncation.
  const long double product = static_cast<long double>(seconds) * 1000.0L;
  const int32_t ms = truncToInt32(static_cast<double>(std::trunc(product)));
  return toF32(double(float(ms)) / 1000.0);
}

}  // namespace halvik
