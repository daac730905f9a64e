// Float math. Each operator is clean before it pulls its inputs, so one that (through a
// wiring loop) feeds itself ends the recursion with the value it had.
#include "graph/float_math.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "graph/project_world.h"

namespace halvik {

namespace {

// Input i's value, 0 when it is missing or not float-valued.
double inputValue(const Operator& op, int32_t i) {
  if (i >= op.inputs.count()) return 0.0;
  FloatOperator* source = op.inputs[i]->asFloatOperator();
  return source != nullptr ? double(source->value()) : 0.0;
}

}  // namespace

// ---- FloatAdd, FloatMultiply ----

void FloatAdd::compute() {
  if (!isDirty()) return;
  markClean();
  double sum = offset.value();
  for (int32_t i = 0; i < inputs.count(); ++i) sum += inputValue(*this, i);
  storedValue = toF32(sum);
}

void FloatMultiply::compute() {
  if (!isDirty()) return;
  markClean();
  double product = factor.value();
  // A missing term adds nothing to a sum, but an input that is not float-valued makes this whole
  // product 0.
  for (int32_t i = 0; i < inputs.count(); ++i) product *= inputValue(*this, i);
  storedValue = toF32(product);
}

// ---- FloatMix, FloatClamp, FloatRemap ----

void FloatMix::compute() {
  if (!isDirty()) return;
  markClean();
  const double a = inputValue(*this, 0);
  const double b = inputValue(*this, 1);
  storedValue = toF32(a + (b - a) * double(amount.value()));
}

void FloatClamp::compute() {
  if (!isDirty()) return;
  markClean();
  const double x = inputValue(*this, 0);
  // The upper bound is applied last, so it wins when the bounds cross: low 5, high 1 and x 3 give
  // 5, then 1. std::clamp would be undefined for such bounds.
  storedValue = toF32(std::min(std::max(x, double(low.value())), double(high.value())));
}

void FloatRemap::compute() {
  if (!isDirty()) return;
  markClean();
  const double x = inputValue(*this, 0);
  const Float2 source = from.value();
  const Float2 target = to.value();
  const double span = double(source.y) - double(source.x);
  // Checked before the division below, which needs a finite, nonzero span.
  if (span == 0.0 || !std::isfinite(span)) {
    storedValue = target.x;
    return;
  }
  double f = (x - double(source.x)) / span;
  // Limiting the fraction rather than the result also works for a reversed target: from 10 .. 20
  // onto 1 .. 0, x = 25 gives f = 1.5, held to 1, hence 0.
  if (clamp.value() != 0) f = std::clamp(f, 0.0, 1.0);
  storedValue = toF32(double(target.x) + (double(target.y) - double(target.x)) * f);
}

// ---- BeatPulse ----

void BeatPulse::compute() {
  if (!isDirty()) return;
  markClean();
  const double rest = low.value();
  const double peak = high.value();
  // Stored first, so that each early return below leaves the resting value.
  storedValue = toF32(rest);
  if (inputs.count() == 0) return;
  const double t = inputValue(*this, 0);

  Tempo tempo;
  if (world() != nullptr && world()->tempo) tempo = *world()->tempo;
  if (beatsPerMinute.value() > 0.0f) tempo.beatsPerMinute = beatsPerMinute.value();
  // Written as a negated comparison so that a NaN tempo is rejected too.
  if (!(tempo.beatsPerMinute > 0.0f) || tempo.beatsPerBar < 1) return;
  const double beat = tempo.secondsPerBeat();
  // With beats of 0.5 s and four to the bar, every = 1 gives a period of 0.5 s for beats and 2 s
  // for bars.
  const double period =
      double(every.value()) * (unit.value() == 1 ? beat * tempo.beatsPerBar : beat);
  const double first = double(offset.value()) * beat;
  if (!(period > 0.0) || !std::isfinite(period) || !std::isfinite(t) || t < first) return;

  // The time since the latest pulse depends on t alone, so jumping in time needs no history: first
  // = 0.5, period = 2 and t = 5 give 0.5 s.
  const double elapsed = std::fmod(t - first, period);
  const double fall = decay.value();
  // Without a positive decay the peak shows only when t falls exactly on a pulse.
  const double envelope = fall > 0.0 ? std::exp(-elapsed / fall) : (elapsed == 0.0 ? 1.0 : 0.0);
  storedValue = toF32(rest + (peak - rest) * envelope);
}

}  // namespace halvik
