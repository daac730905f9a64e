// The send effects (see effects.h).
#include "synth/effects.h"

#include <algorithm>
#include <cmath>

#include "synth/sample_rate.h"

namespace halvik::synth {

// ---- Delay ----

void StereoDelay::configure(const DelaySettings& s, double samplesPerBeat) {
  // At least one sample, because with a delay of zero the read would fall on the slot about to be
  // written.
  delay_ = std::max<size_t>(1, size_t(std::llround(double(s.beats) * samplesPerBeat)));
  size_t size = 1;
  while (size < delay_ + 1) size <<= 1;
  // Refilling the lines with zeros drops echoes still under way from earlier settings.
  left_.assign(size, 0.0f);
  right_.assign(size, 0.0f);
  mask_ = size - 1;
  write_ = 0;
  // Staying below 1 makes each round of the loop quieter, so the echoes die away.
  feedback_ = std::clamp(s.feedback, 0.0f, 0.95f);
  level_ = s.level;
  pingPong_ = s.pingPong;
  lowCutLeft_.setHighPass(s.lowCut);
  lowCutRight_.setHighPass(s.lowCut);
  highCutLeft_.setLowPass(s.highCut);
  highCutRight_.setLowPass(s.highCut);
}

void StereoDelay::process(const float* inLeft, const float* inRight, float* outLeft,
                          float* outRight, int n) {
  // The loop runs on locals: stores through the buses could otherwise alias the members
  // and make every sample reload them.
  float* lineLeft = left_.data();
  float* lineRight = right_.data();
  size_t write = write_;
  const size_t delay = delay_, mask = mask_;
  const float feedback = feedback_, level = level_;
  const bool pingPong = pingPong_;
  // The filters carry memory from sample to sample, so these copies must be stored back after the
  // loop or each block would start from stale state.
  OnePole lowCutLeft = lowCutLeft_, lowCutRight = lowCutRight_;
  OnePole highCutLeft = highCutLeft_, highCutRight = highCutRight_;
  for (int i = 0; i < n; ++i) {
    // The power-of-two size lets the mask wrap an unsigned difference that went below zero: write
    // 0, delay 11025 and size 16384 read slot 5359.
    const size_t read = (write - delay) & mask;
    const float echoLeft = lineLeft[read];
    const float echoRight = lineRight[read];
    const float backLeft = highCutLeft.process(lowCutLeft.process(echoLeft)) * feedback;
    const float backRight = highCutRight.process(lowCutRight.process(echoRight)) * feedback;
    if (pingPong) {
      // The input enters on the left; each echo crosses to the other side.
      lineLeft[write] = 0.5f * (inLeft[i] + inRight[i]) + backRight;
      lineRight[write] = backLeft;
    } else {
      lineLeft[write] = inLeft[i] + backLeft;
      lineRight[write] = inRight[i] + backRight;
    }
    write = (write + 1) & mask;
    // The output takes the echo before the filters and feedback, so the first repeat is uncoloured
    // and each later one has passed through them once more.
    outLeft[i] += echoLeft * level;
    outRight[i] += echoRight * level;
  }
  write_ = write;
  lowCutLeft_ = lowCutLeft;
  lowCutRight_ = lowCutRight;
  highCutLeft_ = highCutLeft;
  highCutRight_ = highCutRight;
}

// ---- Reverb ----

namespace {

// Delay lengths in samples at 44.1 kHz; the right channel's are longer by kStereoSpread.
constexpr std::array<int, 8> kCombLengths = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kAllPassLengths = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kInputGain = 0.015f;
constexpr float kAllPassFeedback = 0.5f;

}  // namespace

void Reverb::configure(const ReverbSettings& s) {
  for (int c = 0; c < 2; ++c) {
    Channel& channel = channels_[size_t(c)];
    // The right channel's lines are longer, 1139 samples against 1116 for the first comb, so the
    // two sides ring differently even though both are fed the same mono sum.
    const size_t spread = c == 0 ? 0 : size_t(kStereoSpread);
    for (int i = 0; i < kCombs; ++i) {
      channel.combs[size_t(i)] = Comb{std::vector<float>(size_t(kCombLengths[size_t(i)]) + spread)};
    }
    for (int i = 0; i < kAllPasses; ++i) {
      channel.allPasses[size_t(i)] =
          AllPass{std::vector<float>(size_t(kAllPassLengths[size_t(i)]) + spread)};
    }
    // One sample is the minimum, since feedChannel reads a slot before it wraps the index.
    channel.predelay.assign(size_t(std::max<int64_t>(1, framesOf(s.predelay))), 0.0f);
    channel.predelayIndex = 0;
    channel.lowCut.setHighPass(s.lowCut);
  }
  // Size 0 to 1 maps to a feedback of 0.7 to 0.98, with 0.5 giving 0.84; it stays below 1 so that
  // the tail decays.
  feedback_ = 0.7f + 0.28f * std::clamp(s.size, 0.0f, 1.0f);
  damping_ = 0.4f * std::clamp(s.damping, 0.0f, 1.0f);
  const float width = std::clamp(s.width, 0.0f, 1.0f);
  // The two gains always add up to the level. Width 1 gives level and 0, keeping the sides apart;
  // width 0 gives half the level to each, so both outputs get the same signal.
  wet1_ = s.level * (0.5f + 0.5f * width);
  wet2_ = s.level * (0.5f - 0.5f * width);
}

void Reverb::feedChannel(Channel& channel, const float* inLeft, const float* inRight, float* input,
                         int n) {
  // Pre-delay, then the low cut, on the mono sum.
  float* predelay = channel.predelay.data();
  const size_t size = channel.predelay.size();
  size_t index = channel.predelayIndex;
  OnePole lowCut = channel.lowCut;  // a local, which stores through input cannot alias
  for (int i = 0; i < n; ++i) {
    // Reading the slot before overwriting it makes the delay exactly the length of the line.
    const float delayed = predelay[index];
    predelay[index] = (inLeft[i] + inRight[i]) * kInputGain;
    if (++index == size) index = 0;
    input[i] = lowCut.process(delayed);
  }
  channel.predelayIndex = index;
  channel.lowCut = lowCut;
}

// Sums the combs in parallel, then sends that sum through the all-passes one after another. The
// output is cleared first and the input read again for each group of combs, so in and out must not
// overlap.
void Reverb::runChannel(Channel& channel, const float* in, float* out, int n) {
  std::fill(out, out + n, 0.0f);
  const float feedback = feedback_, damping = damping_;
  // Four combs side by side: each one's damping waits on its previous sample, so running
  // them together lets the processor overlap them.
  constexpr int kTogether = 4;
  // Each round takes a full group, so kCombs has to be a multiple of kTogether or the last round
  // would index past the combs.
  for (int first = 0; first < kCombs; first += kTogether) {
    float* buffer[kTogether];
    size_t size[kTogether], index[kTogether];
    float store[kTogether];
    for (int k = 0; k < kTogether; ++k) {
      Comb& comb = channel.combs[size_t(first + k)];
      buffer[k] = comb.buffer.data();
      size[k] = comb.buffer.size();
      index[k] = comb.index;
      store[k] = comb.store;
    }
    for (int i = 0; i < n; ++i) {
      float sum = 0.0f;
      for (int k = 0; k < kTogether; ++k) {
        const float y = buffer[k][index[k]];
        // A one-pole low pass inside the loop: at damping 0 the sample passes unchanged, at 0.4 it
        // keeps 40% of the previous value, so high notes fade faster than low ones.
        store[k] = y + (store[k] - y) * damping;
        buffer[k][index[k]] = in[i] + store[k] * feedback;
        if (++index[k] == size[k]) index[k] = 0;
        sum += y;
      }
      out[i] += sum;
    }
    for (int k = 0; k < kTogether; ++k) {
      channel.combs[size_t(first + k)].index = index[k];
      channel.combs[size_t(first + k)].store = store[k];
    }
  }
  for (AllPass& pass : channel.allPasses) {
    float* buffer = pass.buffer.data();
    const size_t size = pass.buffer.size();
    size_t index = pass.index;
    for (int i = 0; i < n; ++i) {
      const float delayed = buffer[index];
      // The line must take its input before the next statement overwrites out[i], as the pass
      // works in place.
      buffer[index] = out[i] + delayed * kAllPassFeedback;
      out[i] = delayed - out[i];
      if (++index == size) index = 0;
    }
    pass.index = index;
  }
}

void Reverb::processChannel(int channel, const float* inLeft, const float* inRight, float* wet,
                            int n) {
  Channel& c = channels_[size_t(channel)];
  // A fixed stack buffer avoids allocating here. Indices and filter memory live in the channel, so
  // cutting a long block into pieces does not change the sound.
  float input[256];
  for (int start = 0; start < n; start += 256) {
    const int m = std::min(256, n - start);
    feedChannel(c, inLeft + start, inRight + start, input, m);
    runChannel(c, input, wet + start, m);
  }
}

void Reverb::mix(const float* wetLeft, const float* wetRight, float* outLeft, float* outRight,
                 int n) const {
  const float wet1 = wet1_, wet2 = wet2_;
  for (int i = 0; i < n; ++i) {
    outLeft[i] += wetLeft[i] * wet1 + wetRight[i] * wet2;
    outRight[i] += wetRight[i] * wet1 + wetLeft[i] * wet2;
  }
}

void Reverb::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                     int n) {
  // Both channels finish a piece before mix runs, because each output side needs both wet signals.
  float wetLeft[64], wetRight[64];
  for (int start = 0; start < n; start += 64) {
    const int m = std::min(64, n - start);
    processChannel(0, inLeft + start, inRight + start, wetLeft, m);
    processChannel(1, inLeft + start, inRight + start, wetRight, m);
    mix(wetLeft, wetRight, outLeft + start, outRight + start, m);
  }
}

}  // namespace halvik::synth
