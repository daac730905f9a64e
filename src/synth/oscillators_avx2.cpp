// The oscillators' loops of eight samples, built for AVX2 (see oscillator_kernels.h). This
// file alone is compiled for AVX2, and it is only entered on a processor that has it.
#include "synth/oscillator_kernels.h"

namespace halvik::synth {

#if defined(HALVIK_OSCILLATORS_AVX2)
namespace {
using Float8 = float __attribute__((vector_size(32)));
using Int8 = int __attribute__((vector_size(32)));
constexpr VectorLoops kEightLanes = vectorLoops<Float8, Int8>();
}  // namespace

const VectorLoops* avx2OscillatorLoops() {
  return __builtin_cpu_supports("avx2") ? &kEightLanes : nullptr;
}
#else
const VectorLoops* avx2OscillatorLoops() {
  return nullptr;
}
#endif

}  // namespace halvik::synth
