// Oscillators: pitch (zero crossings and the energy at the note's frequency), the aliasing
// of the band-limited waves, the sine's accuracy and the noise's determinism.
#include "synth/oscillators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/case_name.h"
#include "synth/signal_analysis.h"

namespace halvik::synth {
namespace {

// Renders oscillators into zero-filled float buffers and judges them by measurement: counted
// crossings, energy at chosen frequencies, or a byte comparison of two render paths. The pitch and
// aliasing tests take the left channel of one fresh oscillator from renderTone, while the path and
// stereo tests drive UnisonOscillator themselves. Either way the order is start, setFrequency,
// then render in blocks of at most 32 samples, each block going on from the state the one before
// it left.
std::vector<float> renderTone(Waveform wave, float hz, size_t frames, float width = 0.5f) {
  OscillatorShape shape;
  shape.wave = wave;
  shape.width = width;
  UnisonOscillator osc;
  osc.start(shape, 1);
  osc.setFrequency(hz);
  std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
  // The last block is cut to what is left: 44100 frames are 1378 blocks of 32 and one of 4.
  for (size_t at = 0; at < frames; at += 32) {
    osc.render(left.data() + at, right.data() + at, int(std::min<size_t>(32, frames - at)), 1.0f,
               false);
  }
  return left;
}

struct WaveCase {
  const char* name;
  Waveform wave;
};

class OscillatorPitch : public testing::TestWithParam<WaveCase> {};

TEST_P(OscillatorPitch, AnA4CrossesZero440TimesASecondWithItsEnergyAt440Hz) {
  // 44100 frames are one second, so the number of crossings is the pitch in Hz; the tolerance of 1
  // allows for a crossing at either edge.
  const std::vector<float> tone = renderTone(GetParam().wave, 440.0f, 44100);
  EXPECT_NEAR(test::risingCrossings(tone.data(), tone.size()), 440, 1);
  const double at = test::toneAmplitude(tone.data(), tone.size(), 440.0);
  // For waves of peak 1 the fundamental is 1 for a sine, 0.64 (2/pi) for a saw, 0.81 for a
  // triangle and 1.27 for a square, so 0.5 lies below the weakest.
  EXPECT_GT(at, 0.5);
  // A tone a quarter tone away holds almost nothing.
  EXPECT_LT(test::toneAmplitude(tone.data(), tone.size(), 427.5), at / 20.0);
  // 440 * 2^(1/24) = 452.9, as 440 / 2^(1/24) = 427.5 on the other side.
  EXPECT_LT(test::toneAmplitude(tone.data(), tone.size(), 452.9), at / 20.0);
}

// Square is Waveform::Pulse at renderTone's default width of 0.5.
INSTANTIATE_TEST_SUITE_P(Waves, OscillatorPitch,
                         testing::Values(WaveCase{"Sine", Waveform::Sine},
                                         WaveCase{"Saw", Waveform::Saw},
                                         WaveCase{"Square", Waveform::Pulse},
                                         WaveCase{"Triangle", Waveform::Triangle}),
                         test::CaseName());

// A high note whose harmonics fold back between them: f0 = 44100 * 7 / 80, so 8000 frames
// hold exactly 700 periods and every harmonic sits on a bin, while the folded ones do not.
class OscillatorAliasing : public testing::TestWithParam<WaveCase> {};

TEST_P(OscillatorAliasing, FoldedEnergyStaysFarBelowTheHarmonics) {
  constexpr double kF0 = 44100.0 * 7.0 / 80.0;
  constexpr size_t kFrames = 8000;
  // At width 0.3 the pulse has even harmonics too, which a square lacks.
  const std::vector<float> all = renderTone(GetParam().wave, float(kF0), kFrames + 800, 0.3f);
  const float* x = all.data() + 800;  // past the start
  // A pulse that is not square has a constant offset, which is neither harmonic nor folded; left
  // in, it would count as aliasing.
  double mean = 0.0;
  for (size_t i = 0; i < kFrames; ++i) mean += x[i];
  mean /= kFrames;
  double total = 0.0;
  for (size_t i = 0; i < kFrames; ++i) total += (x[i] - mean) * (x[i] - mean);
  total /= kFrames;
  double harmonic = 0.0;
  // f0 is 3858.75 Hz, so k runs from 1 to 5. The sixth harmonic, at 23152.5 Hz, would fold to
  // 20947.5 Hz, which no k reaches, so its power stays in the remainder.
  for (int k = 1; k * kF0 < 22050.0; ++k) {
    const double a = test::toneAmplitude(x, kFrames, k * kF0);
    // A sine of amplitude a has a mean power of a * a / 2, the same measure as total.
    harmonic += a * a / 2.0;
  }
  // What the harmonics do not explain is taken as aliasing, and -20 dB allows it a hundredth of
  // their power.
  const double aliasDb = 10.0 * std::log10((total - harmonic) / harmonic);
  EXPECT_LT(aliasDb, -20.0);
}

INSTANTIATE_TEST_SUITE_P(Waves, OscillatorAliasing,
                         testing::Values(WaveCase{"Saw", Waveform::Saw},
                                         WaveCase{"Pulse", Waveform::Pulse}),
                         test::CaseName());

// The four-at-a-time path against the plain one, on blocks of every length and random
// shapes and pitches: the same samples.
class OscillatorPaths : public testing::TestWithParam<WaveCase> {};

TEST_P(OscillatorPaths, VectorAndPlainPathsGiveTheSameSamples) {
  for (const OscillatorLoop loop : {OscillatorLoop::Four, OscillatorLoop::Eight}) {
    if (!oscillatorLoopAvailable(loop)) continue;  // no AVX2 on this processor
    SCOPED_TRACE(loop == OscillatorLoop::Four ? "four lanes" : "eight lanes");
    // Seeded anew for each loop, so both vector widths meet the same 200 trials and a failing
    // trial number can be repeated.
    NoiseSource random(99);
    for (int trial = 0; trial < 200; ++trial) {
      OscillatorShape shape;
      shape.wave = GetParam().wave;
      shape.width = 0.05f + 0.9f * random.nextUnit();
      shape.unison = 1 + int(random.nextUnit() * kMaxUnison);
      shape.detune = 40.0f * random.nextUnit();
      shape.spread = random.nextUnit();
      // Pitches spread evenly over ten octaves from 20 Hz, up to about 20 kHz.
      const float hz = 20.0f * std::exp2(10.0f * random.nextUnit());
      const int n = 1 + int(random.nextUnit() * 32);
      UnisonOscillator vector, plain;
      vector.start(shape, uint32_t(trial));
      plain.start(shape, uint32_t(trial));
      std::vector<float> vl(64, 0.0f), vr(64, 0.0f), pl(64, 0.0f), pr(64, 0.0f);
      // The second block starts from the state the first one left, so a path that advances its
      // phases wrongly fails here. Each block has 32 slots even when n is smaller, and comparing
      // all 64 also shows a path writing past n.
      for (int block = 0; block < 2; ++block) {
        vector.setFrequency(hz);
        plain.setFrequency(hz);
        vector.render(vl.data() + block * 32, vr.data() + block * 32, n, 0.7f, true, loop);
        plain.render(pl.data() + block * 32, pr.data() + block * 32, n, 0.7f, true,
                     OscillatorLoop::Plain);
      }
      // Bit for bit, signed zeros included.
      ASSERT_EQ(0, std::memcmp(vl.data(), pl.data(), vl.size() * sizeof(float)))
          << "trial " << trial << ", " << hz << " Hz, " << n << " samples";
      ASSERT_EQ(0, std::memcmp(vr.data(), pr.data(), vr.size() * sizeof(float)))
          << "trial " << trial;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Waves, OscillatorPaths,
                         testing::Values(WaveCase{"Sine", Waveform::Sine},
                                         WaveCase{"Saw", Waveform::Saw},
                                         WaveCase{"Pulse", Waveform::Pulse},
                                         WaveCase{"Triangle", Waveform::Triangle}),
                         test::CaseName());

TEST(SineOfTurns, StaysWithin4e6OfTheExactSine) {
  double worst = 0.0;
  for (int i = 0; i < 100000; ++i) {
    const float phase = float(i) / 100000.0f;
    // Both sides take the same rounded phase and the reference is computed in double, so the
    // difference is the approximation's own error.
    worst = std::max(worst, std::fabs(sineOfTurns(phase) - std::sin(2.0 * M_PI * phase)));
  }
  EXPECT_LT(worst, 4e-6);
}

TEST(NoiseSource, IsTheSameForASeedAndCentredWithinFullScale) {
  NoiseSource a(42), b(42), c(43);
  double sum = 0.0;
  bool differs = false;
  for (int i = 0; i < 100000; ++i) {
    const float x = a.next();
    ASSERT_EQ(x, b.next());
    // One difference is enough: once it is found, c is no longer drawn from.
    differs = differs || x != c.next();
    ASSERT_GE(x, -1.0f);
    ASSERT_LT(x, 1.0f);
    sum += x;
  }
  EXPECT_TRUE(differs);
  // For even noise in -1 .. 1 the mean of 100000 samples strays by about 0.0018, so 0.01 leaves
  // more than five times that.
  EXPECT_NEAR(sum / 100000.0, 0.0, 0.01);
}

TEST(UnisonOscillator, SpreadCopiesMakeTheChannelsDifferAndNoSpreadIsMono) {
  OscillatorShape shape;
  shape.unison = 5;
  shape.detune = 30.0f;
  for (float spread : {0.0f, 1.0f}) {
    shape.spread = spread;
    UnisonOscillator osc;
    osc.start(shape, 7);
    osc.setFrequency(220.0f);
    std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
    for (size_t at = 0; at < left.size(); at += 32) {
      osc.render(left.data() + at, right.data() + at, 32, 1.0f, true);
    }
    EXPECT_EQ(osc.mono(), spread == 0.0f);
    // The flag and the samples must agree: the channels are exactly equal without spread, and
    // differ with it.
    EXPECT_EQ(left == right, spread == 0.0f) << "spread " << spread;
  }
}

}  // namespace
}  // namespace halvik::synth
