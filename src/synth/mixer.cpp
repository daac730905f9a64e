// The ducking envelope (see mixer.h).
#include "synth/mixer.h"

#include "synth/sample_rate.h"

namespace halvik::synth {

void Ducker::configure(const DuckShape& shape) {
  amount_ = std::clamp(shape.amount, 0.0f, 1.0f);
  attackStep_ = 1.0f / float(std::max<int64_t>(1, framesOf(shape.attack)));
  // Down to 1% in the release time.
  releaseStep_ = std::exp(-4.60517019f / (std::max(shape.release, 0.001f) * kSampleRateF));
  depth_ = 0.0f;
  attacking_ = false;
}

}  // namespace halvik::synth
