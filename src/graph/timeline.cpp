#include "graph/timeline.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "core/numeric.h"
#include "graph/animation.h"
#include "graph/operator_class.h"
#include "graph/value_operators.h"

namespace halvik {

namespace {
bool receivesTime(const Operator& op) {
  const OperatorClass* description = op.operatorClass();
  return description != nullptr && description->receivesTime;
}

// Time sources of the animated values of op and of its parameters (never its inputs); a
// source shared by several components is listed once per component.
void visitTimeSources(Operator* op, DynArray<FloatOperator*>& out) {
  if (op->inputs.count() == 1 && dynamic_cast<AnimationOperator*>(op->inputs[0]) != nullptr) {
    Operator* curve = op->inputs[0];
    if (curve->inputs.count() > 0) {
      if (FloatOperator* source = curve->inputs[0]->asFloatOperator()) out.append(source);
    }
  }
  for (Operator* p : op->parameters()) visitTimeSources(p, out);
}

// Every clock (a class that receives time) below op, through parameters then inputs, depth first,
// in the order first reached. Each operator is visited once: a LocalTime reachable along many paths
// (a graph of shared inputs has exponentially many) is listed once, and deep graphs do not recurse.
void findLocalTimes(Operator* root, DynArray<FloatOperator*>& out) {
  std::unordered_set<const Operator*> seen;
  std::vector<Operator*> pending{root};
  std::vector<Operator*> next;
  while (!pending.empty()) {
    Operator* op = pending.back();
    pending.pop_back();
    if (!seen.insert(op).second) continue;
    if (receivesTime(*op)) {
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

double Timeline::lastClipEnd() const {
  double end = 0.0;
  for (const auto& track : tracks) {
    for (const auto& clip : *track) end = std::max(end, double(clip->endTime));
  }
  return end;
}

void Timeline::reset() {
  timeReceivers.clear();
  tracks.clear();
  currentTime = 0.0f;
}

void timeReceiversOf(Operator& op, DynArray<FloatOperator*>& out) {
  if (receivesTime(op)) {
    if (FloatOperator* clock = op.asFloatOperator()) out.append(clock);
  }
  // A FloatOperator node's own value record may be animated too.
  if (auto* self = dynamic_cast<ValueOperator*>(&op)) {
    if (FloatOperator* source = self->timeSource()) out.append(source);
  }
  for (Operator* parameter : op.parameters()) {
    if (auto* value = dynamic_cast<ValueOperator*>(parameter)) {
      if (FloatOperator* source = value->timeSource()) out.append(source);
    }
  }
}

float timeFromPlayPosition(double seconds) {
  // The product is kept in extended precision before truncation.
  const long double product = static_cast<long double>(seconds) * 1000.0L;
  const int32_t ms = truncToInt32(static_cast<double>(std::trunc(product)));
  return toF32(double(float(ms)) / 1000.0);
}

double playPositionAtOrAfter(double seconds) {
  if (!std::isfinite(seconds)) return seconds;
  constexpr double kSlack = 0.001;  // ms: 0.1 s (100.00000000000001 ms) stays on 100 ms
  const double ms = std::ceil(seconds * 1000.0 - kSlack) + 0.0;  // + 0: never -0 ("-0.000 s")
  // 7.273 is stored as 7.27299999...: step up to the first double that reaches the ms.
  double position = ms / 1000.0;
  while (static_cast<long double>(position) * 1000.0L < static_cast<long double>(ms)) {
    position = std::nextafter(position, INFINITY);
  }
  return position;
}

}  // namespace halvik
