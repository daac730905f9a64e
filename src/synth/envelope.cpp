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
const float kCurveScale = 1.0f / (1.0f - kCurveEnd);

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
  attackStep_ = (1.0f - from_) / float(length_);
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
  level_ = from_ + attackStep_ * float(position_);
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
  level_ = to_ + (from_ - to_) * (curve_ - kCurveEnd) * kCurveScale;
  return level_;
}

void Adsr::render(float* out, int n) {
  int i = 0;
  while (i < n) {
    // Runs of samples within one stage, in loops without a stage change; the last sample
    // of a stage goes through next(), which moves on to the following stage.
    const int64_t beforeLast = std::max<int64_t>(0, length_ - position_ - 1);
    const int run = int(std::min<int64_t>(n - i, beforeLast));
    switch (stage_) {
      case Stage::Idle:
      case Stage::Sustain:
        std::fill(out + i, out + n, level_);
        return;
      // The running values live in locals: stores through out could otherwise alias the
      // members and make every sample reload them.
      case Stage::Attack: {
        int64_t position = position_;
        float level = level_;
        const float from = from_, step = attackStep_;
        for (int k = 0; k < run; ++k) {
          ++position;
          level = from + step * float(position);
          out[i++] = level;
        }
        position_ = position;
        level_ = level;
        break;
      }
      case Stage::Decay:
      case Stage::Release: {
        int64_t position = position_;
        float level = level_, curve = curve_;
        const float step = curveStep_, to = to_, span = from_ - to_;
        for (int k = 0; k < run; ++k) {
          ++position;
          curve *= step;
          level = to + span * (curve - kCurveEnd) * kCurveScale;
          out[i++] = level;
        }
        position_ = position;
        level_ = level;
        curve_ = curve;
        break;
      }
    }
    if (i < n) out[i++] = next();
  }
}

float Adsr::advance(int n) {
  float levels[64];
  for (int done = 0; done < n && stage_ != Stage::Idle && stage_ != Stage::Sustain;) {
    const int m = std::min(64, n - done);
    render(levels, m);
    done += m;
  }
  return level_;
}

}  // namespace halvik::synth
