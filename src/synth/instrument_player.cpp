// An instrument playing through the song (see instrument_player.h).
#include "synth/instrument_player.h"

#include <algorithm>
#include <cmath>

#include "synth/sample_rate.h"

namespace halvik::synth {

namespace {

// A well-mixed seed for the n-th note of an instrument, so every note's noise and unison
// phases differ and every run gives the same ones.
uint32_t noteSeed(int instrument, int64_t note) {
  // The + 1 matters for the first note of instrument 0: without it h would start at 0, and the
  // shifts and multiplications below all leave 0 as it is.
  uint32_t h = uint32_t(instrument + 1) * 0x9E3779B1u ^ uint32_t(note) * 0x85EBCA6Bu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// The voice a new note takes: a silent one, else the oldest released, else the oldest.
template <class Voice, class Released>
Voice& pickVoice(std::vector<Voice>& voices, Released released) {
  // Needs at least one voice, since the last resort starts from voices.front(). Order numbers grow
  // with each note, so the smallest one marks the voice that started longest ago.
  Voice* best = nullptr;
  for (Voice& v : voices) {
    if (!v.active()) return v;
  }
  for (Voice& v : voices) {
    if (released(v) && (best == nullptr || v.order() < best->order())) best = &v;
  }
  if (best != nullptr) return *best;
  best = &voices.front();
  for (Voice& v : voices) {
    if (v.order() < best->order()) best = &v;
  }
  return *best;
}

}  // namespace

// patch_ refers into score, so the score has to outlive the player and its instruments must stay
// where they are in memory.
InstrumentPlayer::InstrumentPlayer(const Score& score, int index,
                                   std::vector<InstrumentEvent> events,
                                   std::vector<int64_t> duckTriggers)
    : patch_(score.instruments[size_t(index)]),
      index_(index),
      events_(std::move(events)),
      duckTriggers_(std::move(duckTriggers)) {
  ducker_.configure(patch_.duck);
  sharedFilter_ = filterIsShared(patch_);
  // Only one of the two voice lists is ever filled. The other stays empty, which lets renderVoices
  // and chokeAll loop over both and lets renderVoices tell a drum by its list.
  if (patch_.drum) {
    drumVoices_.resize(size_t(patch_.voices));
  } else {
    synthVoices_.resize(size_t(patch_.voices));
  }
  for (const Automation& a : score.automation) {
    if (a.instrument == index) automation_[size_t(a.target)] = AutomationCurve(a, score);
  }
}

void InstrumentPlayer::startNote(const InstrumentEvent& event) {
  const uint32_t seed = noteSeed(index_, noteCount_);
  const int64_t order = noteCount_++;
  ++levels_.notes;
  if (patch_.drum) {
    // No drum voice counts as released here, so when all are active the hit takes the oldest one.
    DrumHitVoice& voice = pickVoice(drumVoices_, [](const DrumHitVoice&) { return false; });
    voice.start(patch_, event.velocity, seed);
    voice.setOrder(order);
    return;
  }
  SynthVoice& voice = pickVoice(synthVoices_, [](const SynthVoice& v) { return v.released(); });
  // Only an instrument with a single voice glides. lastPitch_ starts at -1, so its first note gets
  // the same value as a note of an instrument with several voices.
  const float glideFrom = synthVoices_.size() == 1 ? lastPitch_ : -1.0f;
  voice.start(patch_, event.key, event.velocity, event.gate, seed, glideFrom);
  voice.setOrder(order);
  lastPitch_ = float(event.key);
}

void InstrumentPlayer::chokeAll() {
  for (SynthVoice& v : synthVoices_) v.release();
  for (DrumHitVoice& v : drumVoices_) v.choke();
}

bool InstrumentPlayer::renderVoices(int64_t frame, int n, float* left, float* right) {
  // The automation is read once, at the first frame of the run, and holds for all n samples.
  // render splits its block at events, so these three values are read anew after each event.
  VoiceControl control;
  control.cutoff = valueAt(AutomationTarget::Cutoff, frame, patch_.filter.cutoff);
  control.resonance = valueAt(AutomationTarget::Resonance, frame, patch_.filter.resonance);
  control.transpose = valueAt(AutomationTarget::Transpose, frame, 0.0f);
  bool sounded = false;
  for (SynthVoice& v : synthVoices_) {
    if (!v.active()) continue;
    v.render(patch_, control, left, right, n);
    sounded = true;
  }
  float mono[kControlBlock] = {};
  for (DrumHitVoice& v : drumVoices_) {
    if (!v.active()) continue;
    v.render(patch_, control, mono, n);
    sounded = true;
  }
  if (!sounded) {
    // Nothing left ringing in the shared filter either.
    sharedLeft_.reset();
    sharedRight_.reset();
    return false;
  }
  const SvfCoefficients shared =
      sharedFilter_ ? svfCoefficients(patch_.filter.mode, control.cutoff, control.resonance)
                    : SvfCoefficients{};
  // Drum voices share one mono sum, so one filter state is enough and both sides receive the same
  // signal. The filter runs before the sum is added, on these n samples only.
  if (!drumVoices_.empty()) {
    if (sharedFilter_) sharedLeft_.process(shared, mono, n);
    for (int i = 0; i < n; ++i) {
      left[i] += mono[i];
      right[i] += mono[i];
    }
  } else if (sharedFilter_) {
    // Filters in place. render passes a fresh stretch of its buffers each time, so every sample
    // meets the filter once while the state carries on from piece to piece.
    SvfState::processPair(shared, sharedLeft_, sharedRight_, left, right, n);
  }
  return true;
}

float InstrumentPlayer::valueAt(AutomationTarget target, int64_t frame, float own) {
  AutomationCurve& curve = automation_[size_t(target)];
  return curve.empty() ? own : curve.valueAt(frame);
}

bool InstrumentPlayer::idle() const {
  for (const SynthVoice& v : synthVoices_) {
    if (v.active()) return false;
  }
  for (const DrumHitVoice& v : drumVoices_) {
    if (v.active()) return false;
  }
  return true;
}

int InstrumentPlayer::render(int64_t frame, int n, const MixBuses& buses) {
  // Most instruments rest most of the time: nothing to play, nothing to start.
  const bool noEvent = nextEvent_ >= events_.size() || events_[nextEvent_].frame >= frame + n;
  if (noEvent && idle()) {
    // The ducking has to move on through silence too, or its triggers would pile up and its
    // envelope would be late when the next note starts.
    if (ducker_.enabled()) duck(frame, n, nullptr);
    sharedLeft_.reset();
    sharedRight_.reset();
    return 0;
  }
  float left[kControlBlock] = {}, right[kControlBlock] = {};
  bool sounded = false;
  for (int done = 0; done < n;) {
    const int64_t at = frame + done;
    // Takes all events due at this frame, in their stored order: a choke stored after a note of
    // the same frame reaches that note as well.
    while (nextEvent_ < events_.size() && events_[nextEvent_].frame <= at) {
      const InstrumentEvent& e = events_[nextEvent_++];
      if (e.choke) {
        chokeAll();
      } else {
        startNote(e);
      }
    }
    int64_t m = n - done;
    // The loop above leaves only events later than at, so the piece is at least one sample long
    // and the loop advances. With n = 64 and an event at frame + 20, the pieces are 20 and 44
    // samples.
    if (nextEvent_ < events_.size()) m = std::min(m, events_[nextEvent_].frame - at);
    // The call stands left of the || on purpose: the other way round, a piece that sounded would
    // keep the later pieces of the block from being rendered.
    sounded = renderVoices(at, int(m), left + done, right + done) || sounded;
    done += int(m);
  }
  if (!sounded) {
    // Silence: only the ducking envelope moves on.
    if (ducker_.enabled()) duck(frame, n, nullptr);
    return 0;
  }

  // Gain, pan and sends are read once for the whole block, at its first frame, even when events
  // split the rendering.
  const float gain = gainOfDecibels(valueAt(AutomationTarget::Gain, frame, patch_.gain));
  const PanGains pan = panGains(valueAt(AutomationTarget::Pan, frame, patch_.pan));
  const float delaySend = valueAt(AutomationTarget::Delay, frame, patch_.delaySend);
  const float reverbSend = valueAt(AutomationTarget::Reverb, frame, patch_.reverbSend);
  float gains[kControlBlock];
  std::fill(gains, gains + n, gain);
  // duck multiplies into gains, so they must be filled first.
  if (ducker_.enabled()) duck(frame, n, gains);
  for (int i = 0; i < n; ++i) {
    left[i] *= gains[i] * pan.left;
    right[i] *= gains[i] * pan.right;
    buses.dryLeft[i] = left[i];
    buses.dryRight[i] = right[i];
  }
  // The levels, with four running sums and peaks so the loop does not wait on one.
  float peak[4] = {levels_.peak, 0.0f, 0.0f, 0.0f}, squares[4] = {};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    for (int k = 0; k < 4; ++k) {
      const float l = left[i + k], r = right[i + k];
      peak[k] = std::max(peak[k], std::max(std::fabs(l), std::fabs(r)));
      squares[k] += l * l + r * r;
    }
  }
  // The samples left over when n is no multiple of 4 go to the first slot: with n = 10, samples 8
  // and 9.
  for (; i < n; ++i) {
    peak[0] = std::max(peak[0], std::max(std::fabs(left[i]), std::fabs(right[i])));
    squares[0] += left[i] * left[i] + right[i] * right[i];
  }
  levels_.peak = std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3]));
  levels_.sumOfSquares += double(squares[0] + squares[1] + squares[2] + squares[3]);
  levels_.soundingFrames += n;
  int written = kDryBus;
  // The sends are taken after gain, ducking and pan. A send at 0 leaves its bus untouched and its
  // bit clear, so the caller must check the bits before reading: dry and reverb alone give 1 | 4 =
  // 5.
  if (delaySend > 0.0f) {
    for (int j = 0; j < n; ++j) {
      buses.delayLeft[j] = left[j] * delaySend;
      buses.delayRight[j] = right[j] * delaySend;
    }
    written |= kDelayBus;
  }
  if (reverbSend > 0.0f) {
    for (int j = 0; j < n; ++j) {
      buses.reverbLeft[j] = left[j] * reverbSend;
      buses.reverbRight[j] = right[j] * reverbSend;
    }
    written |= kReverbBus;
  }
  return written;
}

// render calls this once per block on each of its paths, as nextTrigger_ and the envelope rely on
// consecutive frames.
void InstrumentPlayer::duck(int64_t frame, int n, float* gains) {
  for (int i = 0; i < n;) {
    while (nextTrigger_ < duckTriggers_.size() && duckTriggers_[nextTrigger_] <= frame + i) {
      ducker_.trigger();
      ++nextTrigger_;
    }
    // The samples up to the next hit in one run.
    int end = n;
    if (nextTrigger_ < duckTriggers_.size()) {
      // Triggers up to frame + i are used up by now, so end lies beyond i and each run has at
      // least one sample. A hit at frame + 10 in a block of 64 gives runs of 10 and 54.
      end = int(std::min<int64_t>(n, duckTriggers_[nextTrigger_] - frame));
    }
    ducker_.run(gains != nullptr ? gains + i : nullptr, end - i);
    i = end;
  }
}

}  // namespace halvik::synth
