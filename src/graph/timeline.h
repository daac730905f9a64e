// Timeline: turns the play position into the current time of the operator graph.
//
// Every frame setTime(t) sets every time receiver (the time source of each animated value
// and each clock such as LocalTime); then the first clip of each track that covers t is taken, in
// track order, and sets its own local time on the receivers it collected before its operator
// renders. Each project owns its timeline (see project_world.h).
#pragma once

#include <cstdint>
#include <memory>

#include "core/dyn_array.h"

namespace halvik {

class FloatOperator;
class Operator;

class Clip {
 public:
  Clip() = default;
  Clip(Operator* op, float start, float end, float localStartTime, float scale);

  Operator* renderOperator = nullptr;
  float startTime = 0.0f;   // inclusive
  float endTime = 0.0f;     // exclusive
  float localStart = 0.0f;  // local time at startTime
  float timeScale = 1.0f;   // timeline seconds per local second
  DynArray<FloatOperator*> clipTimeSources;
  DynArray<FloatOperator*> clipLocalTimes;

  // Fills clipTimeSources (through parameters only) and clipLocalTimes (through parameters
  // and inputs) from renderOperator.
  void collectTimeReceivers();
  // local = (t - startTime) / timeScale + localStart in double, then set on the sources,
  // then on the local times.
  void setLocalTime(float t);
};

using Track = DynArray<std::unique_ptr<Clip>>;

class Timeline {
 public:
  DynArray<FloatOperator*> timeReceivers;
  float currentTime = 0.0f;
  DynArray<std::unique_ptr<Track>> tracks;

  void addTimeReceiver(FloatOperator* receiver) { timeReceivers.append(receiver); }
  // Removes the first occurrence (later ones move down).
  void removeTimeReceiver(FloatOperator* receiver) { timeReceivers.removeFirst(receiver); }

  // currentTime = t, then setValue(t) on every receiver in order.
  void setTime(float t);
  // Fills out (emptied first) with the first clip of each track that covers t, the time
  // rounded to whole milliseconds first; at most one clip per track.
  void activeClips(float t, DynArray<Clip*>& out) const;

  // The end of the last clip in seconds (0 without clips).
  double lastClipEnd() const;

  // Back to the state at creation (no receivers, no tracks, time 0).
  void reset();
};

// Appends the clocks op brings to out: op itself when its class receives time
// (OperatorClass::receivesTime), then the time source of its own animated value record (a
// FloatOperator node), then those of its animated parameters.
void timeReceiversOf(Operator& op, DynArray<FloatOperator*>& out);

// t for a play position in seconds: whole milliseconds (truncated), so that the picture
// never runs ahead of the music; 1.2345 s gives 1.234.
float timeFromPlayPosition(double seconds);

// The play position to seek to for a time: the first whole millisecond at or after it (as
// the first double that timeFromPlayPosition takes to that millisecond), so that what starts
// at a time between milliseconds (a bar at 132 bpm: 7.2727 s) shows there (7.273 s) instead
// of the frame before it. Idempotent; times within 1 microsecond after a millisecond stay on
// it.
double playPositionAtOrAfter(double seconds);

}  // namespace halvik
