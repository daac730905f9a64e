// Pieces of the mix between a voice and the master bus: decibels, the drive (a soft
// saturation whose level stays about the same as it gets harder), the constant-power pan
// and the ducking envelope that lowers an instrument under the hits of another (the
// "sidechain" pumping of pads and bass under the kick).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace halvik::synth {

inline float gainOfDecibels(float db) {
  return std::pow(10.0f, db / 20.0f);
}
inline float decibelsOfGain(float gain) {
  return gain > 0.0f ? 20.0f * std::log10(gain) : -200.0f;
}

// A smooth saturation, odd and monotonic: about tanh, exactly +-1 beyond +-3.
inline float softClip(float x) {
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  const float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// amount 0 passes the signal through; 1 drives it 20 dB into the saturation.
struct Drive {
  float pre = 1.0f, post = 1.0f;
  bool on = false;
  static Drive of(float amount) {
    Drive d;
    d.on = amount > 0.0f;
    d.pre = gainOfDecibels(20.0f * std::clamp(amount, 0.0f, 1.0f));
    d.post = 1.0f / std::sqrt(d.pre);
    return d;
  }
  float apply(float x) const { return softClip(x * pre) * post; }
};

// Constant-power pan: -1 left, 0 centre (unity on both sides), +1 right.
struct PanGains {
  float left = 1.0f, right = 1.0f;
};
inline PanGains panGains(float pan) {
  const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * 0.785398163f;
  return {1.41421356f * std::cos(angle), 1.41421356f * std::sin(angle)};
}

struct DuckShape {
  float amount = 0.0f;    // 0 .. 1: how far the gain drops at each hit
  float attack = 0.005f;  // s to the lowest point
  float release = 0.25f;  // s to recover (to within 1%)
};

// The gain of a ducked instrument: trigger() at every hit of its source.
class Ducker {
 public:
  void configure(const DuckShape& shape);
  void trigger() { attacking_ = true; }
  // The gain of the next sample.
  float next() {
    if (attacking_) {
      depth_ += attackStep_;
      if (depth_ >= 1.0f) {
        depth_ = 1.0f;
        attacking_ = false;
      }
    } else {
      depth_ *= releaseStep_;
    }
    return 1.0f - amount_ * depth_;
  }
  // Moves on n samples without a hit, multiplying their gains into gains (when not null).
  // The envelope runs on a local copy: stores through gains could otherwise alias it.
  void run(float* gains, int n) {
    Ducker d = *this;
    for (int i = 0; i < n; ++i) {
      const float g = d.next();
      if (gains != nullptr) gains[i] *= g;
    }
    *this = d;
  }
  bool enabled() const { return amount_ > 0.0f; }

 private:
  float amount_ = 0.0f;
  float attackStep_ = 1.0f, releaseStep_ = 0.0f;
  float depth_ = 0.0f;
  bool attacking_ = false;
};

}  // namespace halvik::synth
