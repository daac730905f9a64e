// The ADSR envelope (see envelope.h).
#include "synth/envelope.h"

#include <algorithm>
#include <cmath>

#include "synth/sample_rate.h"

namespace halvik::synth {

namespace {

// The curve falls as exp(-kSteepness x) over the segment, rescaled to end at 0.
constexpr float kSteepness = 5.0f;
const float kCurveEnd = std::exp(-kSteepness);

int64_t samplesOf(float seconds) {
  return std::max<int64_t>(1, framesOf(seconds));
}

}  // namespace

void Adsr::configure(const AdsrShape& shape) {
  attackSamples_ = samplesOf(shape.attack);
  decaySamples_ = samplesOf(shape.decay);
  releaseSamples_ = samplesOf(shape.release);
  sustain_ = std::clamp(shape.sustain, 0.0f, 1.0f);
}

void Adsr::noteOn() {
  stage_ = Stage::Attack;
  position_ = 0;
  from_ = level_;
  length_ = attackSamples_;
}

void Adsr::noteOff() {
  if (stage_ == Stage::Idle) return;
  startCurve(level_, 0.0f, releaseSamples_, Stage::Release);
}

void Adsr::startCurve(float from, float to, int64_t samples, Stage stage) {
  stage_ = stage;
  position_ = 0;
  length_ = samples;
  from_ = from;
  to_ = to;
  curve_ = 1.0f;
  curveStep_ = std::exp(-kSteepness / float(samples));
}

float Adsr::nextAttack() {
  ++position_;
  if (position_ >= length_) {
    level_ = 1.0f;
    startCurve(1.0f, sustain_, decaySamples_, Stage::Decay);
    return level_;
  }
  level_ = from_ + (1.0f - from_) * float(position_) / float(length_);
  return level_;
}

float Adsr::nextCurve() {
  ++position_;
  if (position_ >= length_) {
    level_ = to_;
    stage_ = stage_ == Stage::Decay ? Stage::Sustain : Stage::Idle;
    return level_;
  }
  curve_ *= curveStep_;
  level_ = to_ + (from_ - to_) * (curve_ - kCurveEnd) * (1.0f / (1.0f - kCurveEnd));
  return level_;
}

float Adsr::advance(int n) {
  for (int i = 0; i < n && stage_ != Stage::Idle && stage_ != Stage::Sustain; ++i) next();
  return level_;
}

}  // namespace halvik::synth
