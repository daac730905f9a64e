// The send effects, measured from what they return: the delay's echoes arrive on the frames
// its beats give at the song's tempo, on alternating sides when it ping-pongs, and each one
// is the last times the feedback and the one-pole response of the feedback path's cuts; the
// reverb's tail falls 60 dB in the time its comb filters' loop gain gives, and damping
// shortens the high frequencies' tail.
#include "synth/effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/case_name.h"
#include "synth/filter.h"
#include "synth/renderer.h"
#include "synth/sample_rate.h"
#include "synth/score_fixtures.h"
#include "synth/signal_analysis.h"

namespace halvik::synth {
namespace {

struct Stereo {
  std::vector<float> left, right;
};

// Runs a mono input (fed to both sides) through an effect in blocks of the renderer's size,
// then silence until frames; the effect's return bus.
template <class Effect>
Stereo returnOf(Effect& effect, const std::vector<float>& input, size_t frames) {
  Stereo out{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
  std::vector<float> in(frames, 0.0f);
  std::copy_n(input.begin(), std::min(input.size(), frames), in.begin());
  for (size_t start = 0; start < frames; start += kControlBlock) {
    const int n = int(std::min<size_t>(kControlBlock, frames - start));
    effect.process(in.data() + start, in.data() + start, out.left.data() + start,
                   out.right.data() + start, n);
  }
  return out;
}

std::vector<float> impulse() {
  return {1.0f};
}

// A Hann-windowed sine burst: its spectrum is narrow around hz, and it starts and ends at 0.
std::vector<float> toneBurst(double hz, size_t length) {
  std::vector<float> burst(length);
  for (size_t i = 0; i < length; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(length - 1));
    burst[i] = float(window * std::sin(2.0 * M_PI * hz * double(i) / kSampleRate));
  }
  return burst;
}

// ---- Delay: echo times ----

struct EchoCase {
  const char* name;
  double tempo;  // beats a minute
  float beats;
  bool pingPong;
  size_t expectedFrames;  // between echoes: beats * 60 / tempo * 44100, to the nearest frame
};

class DelayEchoes : public testing::TestWithParam<EchoCase> {};

TEST_P(DelayEchoes, ArriveEveryDelayTimeOnTheSidesTheModeGives) {
  const EchoCase& c = GetParam();
  DelaySettings settings;
  settings.beats = c.beats;
  settings.pingPong = c.pingPong;
  settings.feedback = 0.6f;
  StereoDelay delay;
  delay.configure(settings, 60.0 / c.tempo * kSampleRate);
  const size_t d = c.expectedFrames;
  const Stereo out = returnOf(delay, impulse(), 5 * d);

  EXPECT_EQ(test::onset(out.left.data(), out.left.size(), 1e-9f), d) << "the first echo";
  EXPECT_EQ(test::peak(out.right.data(), d), 0.0f) << "nothing on the right before it";
  for (size_t k = 1; k <= 4; ++k) {
    const size_t from = k * d - d / 2, to = std::min(k * d + d / 2, out.left.size());
    // Ping-pong: the input enters on the left, and every echo crosses to the other side.
    const bool onLeft = !c.pingPong || k % 2 == 1;
    const bool onRight = !c.pingPong || k % 2 == 0;
    const float* heard = (onLeft ? out.left : out.right).data() + from;
    const float level = test::peak(heard, to - from);
    EXPECT_GT(level, 1e-3f) << "echo " << k;
    EXPECT_EQ(from + test::onset(heard, to - from, 1e-3f * level), k * d) << "echo " << k;
    // The other side holds at most what is left of the feedback filters' ringing.
    const float* other = (onLeft ? out.right : out.left).data() + from;
    if (!(onLeft && onRight)) {
      EXPECT_LT(test::peak(other, to - from), 1e-6f * level) << "echo " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Times, DelayEchoes,
                         testing::Values(EchoCase{"DottedEighthAt120", 120, 0.75f, true, 16538},
                                         EchoCase{"QuarterAt140", 140, 1.0f, true, 18900},
                                         EchoCase{"EighthAt90Straight", 90, 0.5f, false, 14700},
                                         EchoCase{"TripletEighthAt128Straight", 128, 1.0f / 3.0f,
                                                  false, 6891}),
                         test::CaseName());

// Through the renderer: the score's delay in beats at the score's tempo (100 beats a minute,
// half a beat: 0.3 s), the echo a copy of the note it repeats.
TEST(DelayEchoes, FollowTheScoresTempo) {
  const Rendering r = renderScore(test::parsedScore(R"(
bars: 2
tempo: 100
delay: {beats: 0.5, feedback: 0, pingPong: false, level: 0}
instruments:
  blip:
    oscillators: [{wave: sine}]
    amp: {attack: 0, decay: 0.03, sustain: 0, release: 0.01}
    gain: -12
    delay: 1
patterns: {ping: {blip: "A5 . . . . . . . . . . . . . . ."}}
arrangement: [{bar: 1, pattern: ping}]
)"));
  const size_t note = test::onset(r.left.data(), r.left.size(), 1e-3f);
  ASSERT_LT(note, 441u);
  const size_t after = 4410;  // the note is over by 0.1 s
  ASSERT_LT(test::peak(r.left.data() + after, 4410), 1e-4f) << "the note is over";
  const size_t echo = after + test::onset(r.left.data() + after, r.left.size() - after, 1e-3f);
  ASSERT_LT(echo + 4410, r.left.size()) << "no echo";
  EXPECT_EQ(echo - note, 13230u);
  EXPECT_NEAR(test::peak(r.left.data() + echo, 4410), test::peak(r.left.data() + note, 4410),
              1e-4f);
}

// ---- Delay: feedback ----

// A 1 kHz burst, echoed every beat (120 beats a minute); the cuts of the feedback path are
// moved out of its way (their effect is measured below), so each echo is the last times the
// feedback.
struct FeedbackCase {
  const char* name;
  float feedback;
  bool pingPong;
  double expectedRatio;  // of one echo's level to the one before
};

class DelayFeedback : public testing::TestWithParam<FeedbackCase> {};

constexpr size_t kBeat = 22050;
constexpr size_t kBurst = 4096;

// The level at hz of echo k (1 the first) of a burst on both sides, over both channels.
double echoLevel(const Stereo& out, size_t k, double hz) {
  const size_t from = k * kBeat - 1000, n = kBurst + 8000;
  const double l = test::toneAmplitude(out.left.data() + from, n, hz);
  const double r = test::toneAmplitude(out.right.data() + from, n, hz);
  return std::hypot(l, r);
}

TEST_P(DelayFeedback, EachEchoIsTheLastTimesTheFeedback) {
  const FeedbackCase& c = GetParam();
  DelaySettings settings;
  settings.beats = 1.0f;
  settings.feedback = c.feedback;
  settings.pingPong = c.pingPong;
  settings.lowCut = 20.0f;
  settings.highCut = 20000.0f;
  StereoDelay delay;
  delay.configure(settings, double(kBeat));
  const Stereo out = returnOf(delay, toneBurst(1000.0, kBurst), 7 * kBeat);
  for (size_t k = 1; k <= 5; ++k) {
    const double ratio = echoLevel(out, k + 1, 1000.0) / echoLevel(out, k, 1000.0);
    EXPECT_NEAR(ratio, c.expectedRatio, 0.01 * c.expectedRatio) << "echo " << k + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, DelayFeedback,
                         testing::Values(FeedbackCase{"Light", 0.2f, true, 0.2},
                                         FeedbackCase{"Even", 0.5f, true, 0.5},
                                         FeedbackCase{"LongStraight", 0.9f, false, 0.9},
                                         // A feedback of 1 or more would never die away.
                                         FeedbackCase{"HeldUnderOne", 1.5f, true, 0.95}),
                         test::CaseName());

// The default cuts (250 Hz and 6 kHz, one pole each): every pass through the feedback loses
// what a first-order high and low pass lose at that frequency. The reference is the analog
// one-pole; the digital one departs from it by up to a quarter dB at the cut-offs.
struct BandCase {
  const char* name;
  double hz;
  double expectedPassDb;  // 20 log10 of |H_high(250 Hz)| * |H_low(6 kHz)| at hz
};

class DelayFeedbackBand : public testing::TestWithParam<BandCase> {};

double onePoleDb(double hz, double lowCut, double highCut) {
  const double h = hz / lowCut, l = hz / highCut;
  return test::decibels(h / std::sqrt(1.0 + h * h) / std::sqrt(1.0 + l * l));
}

TEST_P(DelayFeedbackBand, EachPassLosesWhatTheCutsTakeAtItsFrequency) {
  const BandCase& c = GetParam();
  EXPECT_NEAR(onePoleDb(c.hz, 250.0, 6000.0), c.expectedPassDb, 0.01) << "the case's arithmetic";
  DelaySettings settings;
  settings.beats = 1.0f;
  settings.feedback = 0.5f;
  StereoDelay delay;
  delay.configure(settings, double(kBeat));
  // Long enough to hold a few cycles of the lowest case.
  const Stereo out = returnOf(delay, toneBurst(c.hz, kBurst), 4 * kBeat);
  for (size_t k = 1; k <= 2; ++k) {
    const double passDb = test::decibels(echoLevel(out, k + 1, c.hz) / echoLevel(out, k, c.hz) /
                                         double(settings.feedback));
    EXPECT_NEAR(passDb, c.expectedPassDb, 0.4) << "echo " << k + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Cuts, DelayFeedbackBand,
                         testing::Values(BandCase{"FarUnderTheLowCut", 60, -12.64},
                                         BandCase{"AtTheLowCut", 250, -3.02},
                                         BandCase{"BetweenTheCuts", 1000, -0.38},
                                         BandCase{"AtTheHighCut", 6000, -3.02}),
                         test::CaseName());

// ---- Reverb ----

// The energy decay curve (backward-integrated energy of both channels, Schroeder's method)
// in dB under its start.
std::vector<double> energyDecayDb(const Stereo& response) {
  const size_t n = response.left.size();
  std::vector<double> curve(n);
  double sum = 0.0;
  for (size_t i = n; i-- > 0;) {
    sum +=
        double(response.left[i]) * response.left[i] + double(response.right[i]) * response.right[i];
    curve[i] = sum;
  }
  const double total = curve[0];
  for (double& v : curve) v = 10.0 * std::log10(std::max(v / total, 1e-30));
  return curve;
}

// The first frame where the curve is at or under db, or the curve's size.
size_t frameUnder(const std::vector<double>& curve, double db) {
  const auto it = std::find_if(curve.begin(), curve.end(), [db](double v) { return v <= db; });
  return size_t(it - curve.begin());
}

// The reverberation time in seconds: the time of the fall from -5 to -35 dB, doubled (T30).
// Infinite when the tail never falls that far.
double reverberationSeconds(const Stereo& response) {
  const std::vector<double> curve = energyDecayDb(response);
  const size_t a = frameUnder(curve, -5.0), b = frameUnder(curve, -35.0);
  if (b >= curve.size()) return INFINITY;
  return 2.0 * double(b - a) / kSampleRate;
}

Stereo reverbImpulseResponse(const ReverbSettings& settings, double seconds) {
  Reverb reverb;
  reverb.configure(settings);
  return returnOf(reverb, impulse(), size_t(seconds * kSampleRate));
}

// Each comb filter of the reverb loses 20 log10(g) dB a pass through its delay line, with
// the loop gain g = 0.7 + 0.28 size, so it falls by 60 dB in 60 / -20 log10(g) passes. The
// lines are 1116 to 1640 frames long, so the whole tail's time lies between the shortest
// line's (below) and the longest one's (above). Damping 0 keeps every frequency at g.
struct ReverbCase {
  const char* name;
  float size;
  double shortestLineSeconds, longestLineSeconds;
};

class ReverbTail : public testing::TestWithParam<ReverbCase> {};

TEST_P(ReverbTail, FallsSixtyDecibelsInTheTimeItsLoopGainGives) {
  const ReverbCase& c = GetParam();
  ReverbSettings settings;
  settings.size = c.size;
  settings.damping = 0.0f;
  const Stereo response = reverbImpulseResponse(settings, 2.0 * c.longestLineSeconds + 0.5);

  const double seconds = reverberationSeconds(response);
  EXPECT_GE(seconds, c.shortestLineSeconds);
  EXPECT_LE(seconds, c.longestLineSeconds);
  // By the longest line's time (after the pre-delay, and the all-pass filters' smear of a few
  // tens of ms), less than a millionth of the energy is left.
  const std::vector<double> curve = energyDecayDb(response);
  const double by = settings.predelay + c.longestLineSeconds + 0.05;
  EXPECT_LE(curve[size_t(by * kSampleRate)], -60.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReverbTail,
                         testing::Values(ReverbCase{"SmallRoom", 0.0f, 0.490, 0.720},
                                         ReverbCase{"Room", 0.5f, 1.003, 1.473},
                                         ReverbCase{"Hall", 0.75f, 1.853, 2.724},
                                         ReverbCase{"LongHall", 1.0f, 8.653, 12.716}),
                         test::CaseName());

// The pre-delay holds the whole tail back by its time.
TEST(ReverbTail, StartsThePreDelayLater) {
  ReverbSettings soon, late;
  soon.predelay = 0.01f;
  late.predelay = 0.11f;
  const Stereo a = reverbImpulseResponse(soon, 0.5), b = reverbImpulseResponse(late, 0.5);
  const size_t onsetA = test::onset(a.left.data(), a.left.size(), 1e-9f);
  const size_t onsetB = test::onset(b.left.data(), b.left.size(), 1e-9f);
  ASSERT_LT(onsetA, a.left.size());
  ASSERT_LT(onsetB, b.left.size());
  EXPECT_EQ(onsetB - onsetA, 4410u);
  EXPECT_EQ(b.left[onsetB], a.left[onsetA]) << "the same tail, later";
}

// The reverberation time of the response under or over a frequency (two 12 dB an octave
// filters in a row, so little of the other side of the frequency is left).
double bandReverberationSeconds(const Stereo& response, FilterMode mode, float hz) {
  const SvfCoefficients band = svfCoefficients(mode, hz, 0.0f);
  Stereo filtered = response;
  for (std::vector<float>* channel : {&filtered.left, &filtered.right}) {
    for (int pass = 0; pass < 2; ++pass) {
      SvfState state;
      state.process(band, channel->data(), int(channel->size()));
    }
  }
  return reverberationSeconds(filtered);
}

// Damping filters the loop, so a dark reverb's highs die away faster than its lows; a bright
// one keeps them equally long.
TEST(ReverbTail, DampingShortensTheHighsOnly) {
  ReverbSettings bright;
  bright.damping = 0.0f;
  ReverbSettings dark = bright;
  dark.damping = 1.0f;
  const Stereo brightResponse = reverbImpulseResponse(bright, 6.0);
  const Stereo darkResponse = reverbImpulseResponse(dark, 6.0);
  const double brightLows = bandReverberationSeconds(brightResponse, FilterMode::LowPass, 500);
  const double brightHighs = bandReverberationSeconds(brightResponse, FilterMode::HighPass, 4000);
  const double darkLows = bandReverberationSeconds(darkResponse, FilterMode::LowPass, 500);
  const double darkHighs = bandReverberationSeconds(darkResponse, FilterMode::HighPass, 4000);
  EXPECT_NEAR(brightHighs / brightLows, 1.0, 0.1);
  EXPECT_LT(darkHighs / darkLows, 0.5);
  EXPECT_NEAR(darkLows / brightLows, 1.0, 0.1) << "the lows keep their time";
}

}  // namespace
}  // namespace halvik::synth
