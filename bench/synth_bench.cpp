// The soundtrack's cost: rendering and encoding the demo's whole score, on one thread and
// on every core (the targets: at least 50 times faster than real time on one core, so the
// build renders it in a few seconds, and under a second on two cores, so a score edited
// under --watch is heard at once), and the hot loops inside it: an oscillator block, a
// voice block, the filter. "realtime" is seconds of audio made per second of work;
// "identical" is 1 when every core gave one thread's samples, bit for bit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "synth/filter.h"
#include "synth/ogg_writer.h"
#include "synth/oscillators.h"
#include "synth/renderer.h"
#include "synth/score_parser.h"
#include "synth/voices.h"

namespace halvik::synth {
namespace {

const std::string kScorePath = std::string(HALVIK_SOURCE_PATH) + "/content/music/score.yaml";

Score demoScore(benchmark::State& state) {
  ScoreParse parsed = readScoreFile(kScorePath);
  if (!parsed.score) state.SkipWithError(parsed.error.c_str());
  return parsed.score ? *parsed.score : Score{};
}

// threads:1 renders the instruments on one thread, threads:0 on every core (the samples are
// the same); the times are wall-clock time.
RenderOptions withThreads(const benchmark::State& state) {
  RenderOptions options;
  options.threads = int(state.range(0));
  return options;
}

void BM_DemoScoreRender(benchmark::State& state) {
  const Score score = demoScore(state);
  const RenderOptions options = withThreads(state);
  Rendering last;
  for (auto _ : state) {
    last = renderScore(score, options);
    benchmark::DoNotOptimize(last.left.data());
  }
  state.counters["realtime"] =
      benchmark::Counter(score.seconds(), benchmark::Counter::kIsIterationInvariantRate);
  // On every core the samples must be one thread's, bit for bit (checked outside the time).
  if (options.threads != 1) {
    RenderOptions one;
    one.threads = 1;
    const Rendering reference = renderScore(score, one);
    const size_t bytes = last.left.size() * sizeof(float);
    const bool identical = last.left.size() == reference.left.size() &&
                           std::memcmp(last.left.data(), reference.left.data(), bytes) == 0 &&
                           std::memcmp(last.right.data(), reference.right.data(), bytes) == 0;
    state.counters["identical"] = identical ? 1 : 0;
    if (!identical) state.SkipWithError("the samples differ from one thread's");
  }
}
BENCHMARK(BM_DemoScoreRender)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the build does: render and encode.
void BM_DemoScoreRenderAndEncode(benchmark::State& state) {
  const Score score = demoScore(state);
  const RenderOptions options = withThreads(state);
  for (auto _ : state) {
    const Rendering song = renderScore(score, options);
    std::vector<uint8_t> bytes;
    std::string error;
    encodeOggVorbis(song.left.data(), song.right.data(), song.left.size(), OggSettings{}, bytes,
                    error);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["realtime"] =
      benchmark::Counter(score.seconds(), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DemoScoreRenderAndEncode)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One block of a detuned saw, by the number of copies.
void BM_UnisonSawBlock(benchmark::State& state) {
  OscillatorShape shape;
  shape.unison = int(state.range(0));
  shape.detune = 20.0f;
  shape.spread = 0.8f;
  UnisonOscillator osc;
  osc.start(shape, 1);
  osc.setFrequency(220.0f);
  float left[32] = {}, right[32] = {};
  for (auto _ : state) {
    osc.render(left, right, 32, 0.5f, true);
    benchmark::DoNotOptimize(left);
  }
  state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_UnisonSawBlock)->Arg(1)->Arg(5)->Arg(8);

// One block of a whole pad voice: two detuned oscillators, filter, envelope.
void BM_PadVoiceBlock(benchmark::State& state) {
  Instrument pad;
  pad.oscillators.resize(2);
  pad.oscillators[0].shape = {Waveform::Saw, 0.5f, 5, 24.0f, 0.9f};
  pad.oscillators[1].shape = {Waveform::Saw, 0.5f, 3, 12.0f, 0.6f};
  pad.oscillators[1].octave = 1;
  pad.filter.mode = FilterMode::LowPass;
  pad.amp = {0.3f, 1.0f, 0.8f, 1.0f};
  SynthVoice voice;
  voice.start(pad, 57, 1.0f, 1 << 30, 1, -1.0f);
  VoiceControl control;
  control.cutoff = 1200.0f;
  float left[32] = {}, right[32] = {};
  for (auto _ : state) {
    voice.render(pad, control, left, right, 32);
    benchmark::DoNotOptimize(left);
  }
  state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_PadVoiceBlock);

void BM_StateVariableFilter(benchmark::State& state) {
  const SvfCoefficients c = svfCoefficients(FilterMode::LowPass, 1000.0f, 0.3f);
  SvfState filter;
  float block[32];
  for (int i = 0; i < 32; ++i) block[i] = float(i % 7) * 0.1f - 0.3f;
  for (auto _ : state) {
    filter.process(c, block, 32);
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_StateVariableFilter);

}  // namespace
}  // namespace halvik::synth
