// Loudness measurement (see loudness.h).
#include "synth/loudness.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/sample_rate.h"

namespace halvik::synth {

namespace {

// In LUFS: a block must be louder than this to enter the first mean.
constexpr double kAbsoluteGate = -70.0;
// Added to the loudness of that first mean to give the second threshold.
constexpr double kRelativeGate = -10.0;
constexpr size_t kBlockSteps = 4;       // 400 ms blocks, stepped by 100 ms
constexpr size_t kShortTermSteps = 30;  // 3 s

// The K-weighting: a high shelf of +4 dB above about 1.7 kHz, then a high pass at 38 Hz,
// designed from their analog prototypes for the sample rate. As {b0, b1, b2, a1, a2}.
struct Coefficients {
  double b0, b1, b2, a1, a2;
};

// Discretises the analog shelf with k = tan(pi f0 / rate), which keeps the corner at f0. Dividing
// by a0 makes the leading feedback coefficient 1, as Biquad::process assumes.
Coefficients highShelf() {
  const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
  const double k = std::tan(std::numbers::pi * f0 / kSampleRate);
  const double vh = std::pow(10.0, gainDb / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / q + k * k;
  return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
          2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Coefficients highPass() {
  const double f0 = 38.13547087602444, q = 0.5003270373238773;
  const double k = std::tan(std::numbers::pi * f0 / kSampleRate);
  const double a0 = 1.0 + k / q + k * k;
  // The numerator stays undivided by a0, as in BS.1770; this lifts the pass band by the factor a0,
  // about 1.005 at 44.1 kHz.
  return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

}  // namespace

// An energy of 0.01 gives -0.691 - 20 = -20.691. Zero has no logarithm, so it maps to -200, far
// below either gate.
double loudnessOfEnergy(double energy) {
  return energy > 0.0 ? -0.691 + 10.0 * std::log10(energy) : -200.0;
}

LoudnessMeter::LoudnessMeter() {
  const Coefficients shelf = highShelf(), pass = highPass();
  for (int c = 0; c < 2; ++c) {
    shelf_[c] = Biquad{shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2};
    pass_[c] = Biquad{pass.b0, pass.b1, pass.b2, pass.a1, pass.a2};
  }
}

// The filter states, stepSum_ and stepFill_ carry over between calls, so how the signal is cut
// into pieces does not change the result.
void LoudnessMeter::add(const float* left, const float* right, size_t frames) {
  for (size_t i = 0; i < frames; ++i) {
    const double l = pass_[0].process(shelf_[0].process(double(left[i])));
    const double r = pass_[1].process(shelf_[1].process(double(right[i])));
    stepSum_ += l * l + r * r;
    if (++stepFill_ == kLoudnessStep) {
      // Divided by frames only: the two channels' mean squares add up rather than average.
      energy_.push_back(stepSum_ / kLoudnessStep);
      stepSum_ = 0.0;
      stepFill_ = 0;
    }
  }
}

LoudnessProfile::LoudnessProfile(std::vector<double> stepEnergies)
    : energy_(std::move(stepEnergies)) {}

// A tail shorter than one step never reaches energy_, so it is not measured.
LoudnessProfile::LoudnessProfile(const float* left, const float* right, size_t frames) {
  LoudnessMeter meter;
  meter.add(left, right, frames);
  energy_ = meter.profile().energy_;
}

double LoudnessProfile::integrated(size_t firstStep, size_t endStep) const {
  endStep = std::min(endStep, energy_.size());
  // The 400 ms blocks that lie within the range.
  std::vector<double> blocks;
  // Blocks overlap by three steps: 10 steps give 7 blocks, and fewer than 4 give none, which ends
  // in -200.
  for (size_t s = firstStep; s + kBlockSteps <= endStep; ++s) {
    double e = 0.0;
    for (size_t j = 0; j < kBlockSteps; ++j) e += energy_[s + j];
    blocks.push_back(e / kBlockSteps);
  }
  // Gates on each block's loudness but averages energies, since decibels cannot be averaged
  // directly. Returns 0 when no block passes.
  auto gatedMean = [&](double threshold) {
    double sum = 0.0;
    size_t count = 0;
    for (double e : blocks) {
      if (loudnessOfEnergy(e) > threshold) sum += e, ++count;
    }
    return count > 0 ? sum / double(count) : 0.0;
  };
  const double absolute = gatedMean(kAbsoluteGate);
  if (absolute <= 0.0) return -200.0;
  // With a first mean at -20 LUFS, only blocks above -30 count, so quiet passages do not pull the
  // result down.
  return loudnessOfEnergy(gatedMean(loudnessOfEnergy(absolute) + kRelativeGate));
}

double LoudnessProfile::maxShortTerm(size_t firstStep, size_t endStep) const {
  endStep = std::min(endStep, energy_.size());
  double loudest = -200.0;
  // Slides by 100 ms and applies no gate; a range under 30 steps leaves -200.
  for (size_t s = firstStep; s + kShortTermSteps <= endStep; ++s) {
    double e = 0.0;
    for (size_t j = 0; j < kShortTermSteps; ++j) e += energy_[s + j];
    loudest = std::max(loudest, loudnessOfEnergy(e / kShortTermSteps));
  }
  return loudest;
}

}  // namespace halvik::synth
