// SyncSession (see sync_session.h).
#include "app/sync_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/live_project.h"
#include "graph/animation.h"
#include "graph/operator_class.h"
#include "graph/timeline.h"
#include "graph/value_operators.h"

namespace halvik {

namespace {

// The curve of component `curve` of the parameter at payload item `item` of op (for a
// FloatOperator node: its own value); null when there is none.
AnimationOperator* curveOf(Operator* op, size_t item, size_t curve) {
  const OperatorClass* c = op != nullptr ? op->operatorClass() : nullptr;
  if (c == nullptr || item >= c->payloadFields.size()) return nullptr;
  Operator* value = nullptr;
  if (c->payloadShape == PayloadShape::OwnValue) {
    value = op;
  } else {
    for (Operator* p : op->parameters()) {
      auto* v = dynamic_cast<ValueOperator*>(p);
      if (v != nullptr && std::strcmp(v->name(), c->payloadFields[item].name) == 0) value = p;
    }
  }
  if (value == nullptr) return nullptr;
  if (auto* scalar = dynamic_cast<ScalarValueOperator*>(value)) {
    return curve == 0 ? scalar->curve() : nullptr;
  }
  const std::vector<Operator*> components = value->parameters();
  if (curve >= components.size()) return nullptr;
  auto* scalar = dynamic_cast<ScalarValueOperator*>(components[curve]);
  return scalar != nullptr ? scalar->curve() : nullptr;
}

}  // namespace

bool SyncSession::connect() {
  std::string error;
  if (link_.connect(endpoint_, error)) {
    if (log_ != nullptr) {
      std::fprintf(log_, "halvik: sync: connected to the editor at %s:%u\n", endpoint_.host.c_str(),
                   unsigned(endpoint_.port));
    }
    return true;
  }
  if (log_ != nullptr) std::fprintf(log_, "halvik: %s; playing without it\n", error.c_str());
  return false;
}

void SyncSession::bind(LiveProject& live) {
  bindings_.clear();
  secondsPerBeat_ = live.outline().barTempo().secondsPerBeat();
  auto& operators = live.project().operators;
  for (const SourcePlaces::SyncCurve& s : live.syncCurves()) {
    const size_t position = (s.graph == 1 ? live.loadingOperatorCount() : 0) + size_t(s.node) - 1;
    if (s.node < 1 || position >= operators.size()) continue;
    AnimationOperator* curve = curveOf(operators[position].get(), s.item, s.curve);
    if (curve == nullptr) continue;
    bindings_.push_back({link_.trackIndex(s.track), curve});
  }
}

bool SyncSession::poll(MusicClock& clock) {
  const sync::LinkEvents events = link_.poll();
  bool changed = events.keysChanged;
  if (events.paused) {
    if (*events.paused && !clock.isPaused()) clock.pause();
    if (!*events.paused && clock.isPaused()) clock.resume();
    changed = true;
  }
  if (events.row) {
    clock.seek(playPositionAtOrAfter(secondsAt(double(*events.row))));
    changed = true;
  }
  if (events.save && log_ != nullptr) {
    std::fprintf(log_,
                 "halvik: sync: the editor asked to save its tracks; writing them into the "
                 "project is not built yet, so keep them in the editor's own file\n");
  }
  if (events.lost && log_ != nullptr) {
    std::fprintf(log_, "halvik: sync: %s; its last keys stay in force\n",
                 events.lostReason.c_str());
  }
  return changed;
}

void SyncSession::apply(float t) {
  const double row = rowAt(double(t));
  for (const Binding& b : bindings_) {
    const sync::SyncTrack& track = link_.tracks()[size_t(b.track)];
    if (track.keys().empty()) continue;  // the curve as written
    AnimationOperator& curve = *b.curve;
    AnimationKey key;
    key.value = float(track.valueAt(row));
    if (curve.keys.size() == 1 && curve.keys[0].value == key.value && curve.keys[0].time == 0.0f) {
      continue;
    }
    curve.keys.assign(1, key);  // one key: the value at every time
    curve.setBeforeMapping(0);
    curve.setAfterMapping(0);
    curve.tangentsReady = false;
    curve.invalidate();
  }
}

void SyncSession::reportRow(double position) {
  link_.reportRow(uint32_t(std::max(0.0, std::floor(rowAt(position) + 1e-9))));
}

}  // namespace halvik
