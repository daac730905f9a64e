// The score: what the synthesizer plays. Tempo and meter, the instruments (synth patches
// and drums) with their parameters, patterns of notes and hits on a step grid, the
// arrangement that places patterns on bars, automation curves along the song, the send
// effects and the master bus. Parsed from text by score_parser.h; played by renderer.h.
//
// Bars and beats are counted from 1, as musicians count them: bar 1 beat 1 is frame 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "synth/drums.h"
#include "synth/effects.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/limiter.h"
#include "synth/mixer.h"
#include "synth/oscillators.h"

namespace halvik::synth {

// ---- Instruments ----

struct OscillatorPatch {
  OscillatorShape shape;
  float level = 1.0f;
  int octave = 0;          // -4 .. 4
  float semitones = 0.0f;  // -24 .. 24
  float cents = 0.0f;      // -100 .. 100
};

struct FilterPatch {
  FilterMode mode = FilterMode::Off;
  float cutoff = 2000.0f;  // Hz
  float resonance = 0.0f;  // 0 .. 1
  float envelope = 0.0f;   // octaves the envelope adds at its peak (negative: closes)
  AdsrShape shape{0.002f, 0.3f, 0.0f, 0.2f};
  float keyTrack = 0.0f;  // 0 .. 1: 1 moves the cutoff an octave per octave of the note
};

struct PitchSweep {
  float amount = 0.0f;  // semitones at the start of the note
  float decay = 0.1f;   // s, down to 1/1000 of the amount
};

struct Lfo {
  float rate = 5.0f;    // Hz
  float pitch = 0.0f;   // cents of vibrato
  float cutoff = 0.0f;  // octaves of filter movement
  float delay = 0.0f;   // s before it has faded fully in
};

struct Instrument {
  std::string name;
  std::optional<DrumKind> drum;  // a drum, or a synth voice when empty
  DrumSettings drumSettings;
  std::vector<OscillatorPatch> oscillators;  // synth: 1 .. 4
  float noise = 0.0f;                        // synth: level of white noise
  AdsrShape amp{0.002f, 0.1f, 1.0f, 0.05f};
  FilterPatch filter;
  PitchSweep pitchSweep;
  Lfo lfo;
  float glide = 0.0f;  // s (one voice: slides from the previous note)
  int voices = 8;
  float transpose = 0.0f;  // semitones
  float drive = 0.0f;
  float pan = 0.0f;
  float gain = 0.0f;  // dB
  float delaySend = 0.0f;
  float reverbSend = 0.0f;
  DuckShape duck;
  std::vector<int> duckBy;  // the instruments whose hits duck this one
  std::string choke;        // instruments of one choke group silence each other
};

// ---- Patterns and arrangement ----

struct PatternNote {
  int step = 0;
  int length = 1;         // steps until the note is released
  std::vector<int> keys;  // MIDI note numbers (A4 = 69); empty for a drum hit
  float velocity = 1.0f;
};

struct PatternLane {
  int instrument = 0;
  std::vector<PatternNote> notes;
};

struct Pattern {
  std::string name;
  int bars = 1;
  int stepsPerBeat = 4;
  std::vector<PatternLane> lanes;
};

struct Placement {
  int pattern = 0;
  int bar = 1;
  double beat = 1.0;
  int repeat = 1;
  int transpose = 0;
  int instrument = -1;  // every lane plays this instrument instead of its own
  float velocity = 1.0f;
};

enum class AutomationTarget { Gain, Pan, Delay, Reverb, Cutoff, Resonance, Transpose };
constexpr int kAutomationTargets = 7;

struct AutomationPoint {
  double bar = 1.0;  // 1 is the start of the song, 9.5 the middle of bar 9
  float value = 0.0f;
};

struct Automation {
  int instrument = 0;
  AutomationTarget target = AutomationTarget::Gain;
  std::vector<AutomationPoint> points;  // in order of bars
};

struct Section {
  std::string name;
  int bar = 1;
};

// ---- Master ----

struct MasterSettings {
  float gain = 0.0f;              // dB, before the limiter (when no loudness is asked)
  std::optional<float> loudness;  // LUFS the song is brought to
  float ceiling = -1.5f;          // dBFS, the limiter's
  float fadeOut = 0.0f;           // s at the end of the song
};

struct Score {
  std::string title;
  double tempo = 120.0;  // beats a minute
  int beatsPerBar = 4;
  int beatUnit = 4;
  int stepsPerBeat = 4;
  int bars = 1;  // the length of the song
  std::vector<Instrument> instruments;
  std::vector<Pattern> patterns;
  std::vector<Placement> arrangement;
  std::vector<Automation> automation;
  std::vector<Section> sections;
  DelaySettings delay;
  ReverbSettings reverb;
  MasterSettings master;

  double framesPerBeat() const { return 60.0 / tempo * 44100.0; }
  double framesPerBar() const { return framesPerBeat() * beatsPerBar; }
  // The frame at a position in bars counted from 1 (fractions within the bar).
  int64_t frameOfBar(double bar) const;
  int64_t frames() const { return frameOfBar(bars + 1.0); }
  double seconds() const { return double(frames()) / 44100.0; }
  // The instrument's index, or -1.
  int findInstrument(const std::string& name) const;
};

}  // namespace halvik::synth
