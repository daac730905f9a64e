// The send effects every instrument can feed: a tempo-synced stereo delay (ping-pong or
// straight, with a band-limited feedback path) and a stereo reverb (eight damped comb
// filters and four all-pass filters a channel, after a pre-delay and a low cut that keeps
// the bass out of the tail).
//
// Both take a block of the send bus and add their output to the return bus; buffers are
// allocated by configure, never while processing.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "synth/filter.h"

namespace halvik::synth {

// ---- Delay ----

struct DelaySettings {
  float beats = 0.75f;      // delay time in beats of the song's tempo
  float feedback = 0.4f;    // 0 .. 0.95
  bool pingPong = true;     // echoes alternate between left and right
  float lowCut = 250.0f;    // Hz, in the feedback path
  float highCut = 6000.0f;  // Hz, in the feedback path
  float level = 1.0f;       // return gain (linear)
};

class StereoDelay {
 public:
  void configure(const DelaySettings& settings, double samplesPerBeat);
  void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n);

 private:
  std::vector<float> left_, right_;
  size_t mask_ = 0, write_ = 0, delay_ = 1;
  float feedback_ = 0.0f, level_ = 1.0f;
  bool pingPong_ = true;
  OnePole lowCutLeft_, lowCutRight_, highCutLeft_, highCutRight_;
};

// ---- Reverb ----

struct ReverbSettings {
  float size = 0.75f;      // 0 (small room) .. 1 (long hall)
  float damping = 0.45f;   // 0 (bright) .. 1 (dark)
  float predelay = 0.02f;  // s
  float lowCut = 180.0f;   // Hz, before the reverb
  float width = 1.0f;      // 0 (mono) .. 1 (wide)
  float level = 1.0f;      // return gain (linear)
};

class Reverb {
 public:
  void configure(const ReverbSettings& settings);
  void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n);

  // The same in parts, for a renderer that runs the two channels on two threads:
  // processChannel writes one channel's wet signal (0 left, 1 right) for n frames of the
  // send; mix then adds both wet signals to the return bus as process does.
  void processChannel(int channel, const float* inLeft, const float* inRight, float* wet, int n);
  void mix(const float* wetLeft, const float* wetRight, float* outLeft, float* outRight,
           int n) const;

 private:
  struct Comb {
    std::vector<float> buffer;
    size_t index = 0;
    float store = 0.0f;
  };
  struct AllPass {
    std::vector<float> buffer;
    size_t index = 0;
  };
  static constexpr int kCombs = 8;
  static constexpr int kAllPasses = 4;
  // One channel: its combs and all-passes, and its own copy of the shared input stage (the
  // pre-delay and the low cut of the mono sum), so the channels depend on nothing of each
  // other. Both copies see the same input and hold the same values.
  struct Channel {
    std::array<Comb, kCombs> combs;
    std::array<AllPass, kAllPasses> allPasses;
    std::vector<float> predelay;
    size_t predelayIndex = 0;
    OnePole lowCut;
  };
  void runChannel(Channel& channel, const float* in, float* out, int n);
  void feedChannel(Channel& channel, const float* inLeft, const float* inRight, float* input,
                   int n);

  std::array<Channel, 2> channels_;
  float feedback_ = 0.8f, damping_ = 0.2f, wet1_ = 1.0f, wet2_ = 0.0f;
};

}  // namespace halvik::synth
