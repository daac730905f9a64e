// Conversions whose results the engine's arithmetic depends on.
#pragma once

#include <cmath>
#include <cstdint>

namespace halvik {

// Truncation toward zero to int32 as the x86 conversion instruction does it: values
// outside the int32 range and NaN give INT32_MIN (C++ leaves those undefined).
inline int32_t truncToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Rounds a double to float32 (the store that the engine's formulas call "rounded to float").
inline float toF32(double v) {
  return static_cast<float>(v);
}

}  // namespace halvik
