// An instrument as it plays through the song: its notes in order, its voices (allocated
// once; a new note takes a silent voice, else the oldest released one, else the oldest),
// its automation, ducking and choke group. Each block it renders its voices, applies gain,
// ducking and pan, and adds the result to the dry bus and its sends.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "synth/automation.h"
#include "synth/mixer.h"
#include "synth/score.h"
#include "synth/voices.h"

namespace halvik::synth {

// What happens to an instrument at a frame: a note starts, or its choke group silences it.
struct InstrumentEvent {
  int64_t frame = 0;
  bool choke = false;
  int key = -1;
  float velocity = 1.0f;
  int64_t gate = 0;
};

// Where an instrument's output goes, for one block.
// The buses an instrument writes in a block, as bits of InstrumentPlayer::render's result.
constexpr int kDryBus = 1, kDelayBus = 2, kReverbBus = 4;

struct MixBuses {
  float* dryLeft;
  float* dryRight;
  float* delayLeft;
  float* delayRight;
  float* reverbLeft;
  float* reverbRight;
};

struct InstrumentLevels {
  float peak = 0.0f;           // largest sample after gain, ducking and pan
  double sumOfSquares = 0.0;   // of both channels
  int64_t soundingFrames = 0;  // frames of the blocks in which a voice sounded
  int notes = 0;
};

class InstrumentPlayer {
 public:
  // events and duckTriggers sorted by frame.
  InstrumentPlayer(const Score& score, int index, std::vector<InstrumentEvent> events,
                   std::vector<int64_t> duckTriggers);
  // Renders frames [frame, frame + n), n at most kControlBlock, and writes them into the
  // buses; returns the buses it wrote (kDryBus, kDelayBus, kReverbBus), 0 when silent. The
  // buses it did not write keep what they held, so nobody needs to clear them first.
  int render(int64_t frame, int n, const MixBuses& buses);
  const InstrumentLevels& levels() const { return levels_; }

 private:
  // No voice sounds.
  bool idle() const;
  // The automated value of a target at a frame, or the patch's own.
  float valueAt(AutomationTarget target, int64_t frame, float own);
  void startNote(const InstrumentEvent& event);
  void chokeAll();
  // False when no voice sounded.
  bool renderVoices(int64_t frame, int n, float* left, float* right);
  // Moves the ducking on by n frames, multiplying its gains into gains (when not null).
  void duck(int64_t frame, int n, float* gains);

  const Instrument& patch_;
  int index_;
  std::vector<InstrumentEvent> events_;
  size_t nextEvent_ = 0;
  std::vector<int64_t> duckTriggers_;
  size_t nextTrigger_ = 0;
  Ducker ducker_;
  // The filter of the voices' sum, when the instrument's voices share it.
  bool sharedFilter_ = false;
  SvfState sharedLeft_, sharedRight_;
  std::vector<SynthVoice> synthVoices_;
  std::vector<DrumHitVoice> drumVoices_;
  int64_t noteCount_ = 0;
  float lastPitch_ = -1.0f;
  // The automation of each target (an empty curve leaves the patch's value).
  std::array<AutomationCurve, kAutomationTargets> automation_;
  InstrumentLevels levels_;
};

}  // namespace halvik::synth
