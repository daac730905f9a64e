// Float generators. The arithmetic runs in double precision and is rounded to float32 at
// the points the results depend on (each stored intermediate).
#include "graph/float_operators.h"

#include <cmath>

#include "core/numeric.h"
#include "graph/noise_lattice.h"

namespace halvik {

// ---- SwitchFloat ----

void SwitchFloat::compute() {
  if (!isDirty()) return;
  // Clean before the chosen input is pulled, so a switch that (through a wiring loop)
  // feeds itself ends the recursion instead of recursing without end.
  markClean();
  const int32_t count = inputs.count();
  if (count == 0) return;
  int32_t k = index.value();
  if (k >= count) k = count - 1;
  if (k < 0) k = 0;
  if (FloatOperator* source = inputs[k]->asFloatOperator()) storedValue = source->value();
}

// ---- Sinus ----

void Sinus::compute() {
  if (!isDirty()) return;
  storedValue = offset.value();
  if (inputs.count() == 1) {
    if (FloatOperator* source = inputs[0]->asFloatOperator()) {
      const float t = source->value();
      // float(sin(float(frequency * t))): the angle is rounded to float before the sine,
      // so 3.1415 * 1 lands measurably away from a zero of the sine.
      const float angle = toF32(double(frequency.value()) * t);
      const float wave = toF32(std::sin(double(angle)));
      storedValue = toF32(double(amplitude.value()) * wave + double(offset.value()));
    }
  }
  markClean();
}

// ---- PerlinNoise1D ----

float PerlinNoise1D::noise1D(float x, int32_t seedValue) const {
  int32_t x0 = truncToInt32(x);
  if (x < 0.0f) x0 = int32_t(uint32_t(x0) - 1u);
  const float fx = std::fabs(toF32(double(x) - double(x0)));
  // The lattice row j = 0 of the noise bitmap.
  const float l0 = latticeValue(x0, 0, seedValue);
  const float l1 = latticeValue(int32_t(uint32_t(x0) + 1u), 0, seedValue);
  return toF32((double(l1) - double(l0)) * fx + l0);
}

float PerlinNoise1D::fractal1D(float x) {
  const int32_t octaveCount = octaves.value();
  const int32_t seedValue = seed.value();
  float sum = 0.0f;
  float frequencyFactor = 1.0f;
  float amplitude = firstAmplitude_;
  for (int32_t k = 0; k < octaveCount; ++k) {
    const float sample = noise1D(toF32(double(frequencyFactor) * x), seedValue);
    sum = toF32(double(sum) + double(sample) * amplitude);
    frequencyFactor = frequencyFactor * 2.0f;
    amplitude = toF32(double(amplitude) * persistenceFactor_);
  }
  return sum;
}

void PerlinNoise1D::compute() {
  if (!isDirty()) return;
  if (inputs.count() == 1) {
    if (FloatOperator* source = inputs[0]->asFloatOperator()) {
      const float x = toF32(double(speed.value()) * source->value());
      persistenceFactor_ = toF32(persistence.value() / 255.0);
      // The octave weights sum to 1 (the first amplitude normalises them), so the noise
      // stays within -1 .. 1.
      const int32_t octaveCount = octaves.value();
      float total = 0.0f;
      float a = 1.0f;
      for (int32_t k = 0; k < octaveCount; ++k) {
        total = toF32(double(total) + a);
        a = toF32(double(a) * persistenceFactor_);
      }
      firstAmplitude_ = toF32(1.0 / total);
      const float n = fractal1D(x);
      const double lowValue = low.value();
      const double highValue = high.value();
      storedValue = toF32((double(n) + 1.0) * (highValue - lowValue) * 0.5 + lowValue);
    }
  }
  markClean();
}

}  // namespace halvik
