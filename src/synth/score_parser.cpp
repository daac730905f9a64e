// The score's text form (see score_parser.h). yaml-cpp reads the YAML; this file checks
// every key and value and builds the Score, failing at the first problem with the node's
// line and column.
#include "synth/score_parser.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "yaml_support/yaml_support.h"

namespace halvik::synth {

namespace {

using yaml_support::describeNode;
using yaml_support::fail;
using yaml_support::scalarOf;
using ScoreError = yaml_support::NodeError;

std::string numberText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    text += i == 0 ? "" : (i + 1 == words.size() ? " or " : ", ");
    text += words[i];
  }
  return text;
}

// ---- Scalars ----

double numberOf(const YAML::Node& node, double low, double high, const std::string& what) {
  const std::string& text = scalarOf(node, what + " (a number)");
  double value = 0.0;
  const char* end = text.data() + text.size();
  const char* begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
  const auto [stop, problem] = std::from_chars(begin, end, value);
  if (problem != std::errc() || stop != end || !std::isfinite(value)) {
    fail(node, "expected " + what + " (a number), found " + describeNode(node));
  }
  if (value < low || value > high) {
    fail(node, "expected " + what + " from " + numberText(low) + " to " + numberText(high) +
                   ", found " + text);
  }
  return value;
}

int integerOf(const YAML::Node& node, int low, int high, const std::string& what) {
  const double value = numberOf(node, low, high, what);
  if (value != std::floor(value)) {
    fail(node, "expected " + what + " (a whole number), found " + node.Scalar());
  }
  return int(value);
}

bool flagOf(const YAML::Node& node, const std::string& what) {
  const std::string& text = scalarOf(node, what + " (true or false)");
  if (text == "true") return true;
  if (text == "false") return false;
  fail(node, "expected " + what + " (true or false), found " + describeNode(node));
}

// A name of instruments, patterns and sections' keys: a letter or '_', then letters,
// digits, '_' and '-'.
std::string nameOf(const YAML::Node& node, const std::string& what) {
  const std::string& text = scalarOf(node, what);
  bool good = !text.empty() && (std::isalpha(uint8_t(text[0])) || text[0] == '_');
  for (char c : text) good = good && (std::isalnum(uint8_t(c)) || c == '_' || c == '-');
  if (!good) {
    fail(node, "expected " + what + " (a letter or '_', then letters, digits, '_' or '-'), found " +
                   describeNode(node));
  }
  return text;
}

template <class T>
T choiceOf(const YAML::Node& node, const std::vector<std::pair<std::string, T>>& choices,
           const std::string& what) {
  std::vector<std::string> names;
  for (const auto& [name, value] : choices) names.push_back(name);
  const std::string expected = what + " (" + joined(names) + ")";
  const std::string& text = scalarOf(node, expected);
  for (const auto& [name, value] : choices) {
    if (name == text) return value;
  }
  fail(node, "expected " + expected + ", found " + describeNode(node));
}

// ---- Mappings ----

// The entries of one mapping, each key taken at most once by the reader; finish() rejects
// keys nobody took and names the ones that were expected.
class Fields {
 public:
  Fields(const YAML::Node& node, std::string what) : node_(node), what_(std::move(what)) {
    if (node.IsNull()) return;
    if (!node.IsMap())
      fail(node, "expected " + what_ + " (a mapping), found " + describeNode(node));
    for (const auto& entry : node) {
      const std::string& key = scalarOf(entry.first, "a key");
      for (const Entry& e : entries_) {
        if (e.key == key) fail(entry.first, "expected each key once, found '" + key + "' twice");
      }
      entries_.push_back(Entry{key, entry.first, entry.second, false});
    }
  }

  // The value of key, or null when it is not there.
  std::optional<YAML::Node> take(const std::string& key) {
    known_.push_back(key);
    for (Entry& e : entries_) {
      if (e.key == key) {
        e.taken = true;
        return e.value;
      }
    }
    return std::nullopt;
  }

  template <class T>
  Fields& number(const std::string& key, T& out, double low, double high,
                 const std::string& what = "") {
    if (auto v = take(key)) out = T(numberOf(*v, low, high, what.empty() ? key : what));
    return *this;
  }
  Fields& integer(const std::string& key, int& out, int low, int high) {
    if (auto v = take(key)) out = integerOf(*v, low, high, key);
    return *this;
  }
  Fields& flag(const std::string& key, bool& out) {
    if (auto v = take(key)) out = flagOf(*v, key);
    return *this;
  }
  // A level given in dB, stored as a linear gain.
  Fields& decibels(const std::string& key, float& out, double low, double high) {
    if (auto v = take(key)) out = gainOfDecibels(float(numberOf(*v, low, high, key + " in dB")));
    return *this;
  }

  // The entries nobody took.
  void finish() const {
    for (const Entry& e : entries_) {
      if (!e.taken) {
        fail(e.keyNode,
             "expected " + joined(quoted(known_)) + " in " + what_ + ", found '" + e.key + "'");
      }
    }
  }

  // The entries in order (for mappings whose keys are names).
  struct Entry {
    std::string key;
    YAML::Node keyNode, value;
    bool taken;
  };
  std::vector<Entry>& entries() { return entries_; }
  const YAML::Node& node() const { return node_; }

 private:
  static std::vector<std::string> quoted(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (const std::string& w : words) out.push_back("'" + w + "'");
    return out;
  }

  YAML::Node node_;
  std::string what_;
  std::vector<Entry> entries_;
  std::vector<std::string> known_;
};

std::vector<YAML::Node> listOf(const YAML::Node& node, const std::string& what) {
  if (!node.IsSequence()) fail(node, "expected " + what + " (a list), found " + describeNode(node));
  std::vector<YAML::Node> items;
  for (const auto& item : node) items.push_back(item);
  return items;
}

// ---- Instruments ----

constexpr double kLongest = 30.0;  // s, for envelope stages and decays

void readAdsr(const YAML::Node& node, AdsrShape& shape, const std::string& what) {
  Fields(node, what)
      .number("attack", shape.attack, 0.0, kLongest)
      .number("decay", shape.decay, 0.0, kLongest)
      .number("sustain", shape.sustain, 0.0, 1.0)
      .number("release", shape.release, 0.0, kLongest)
      .finish();
}

const std::vector<std::pair<std::string, FilterMode>> kFilterModes = {
    {"low", FilterMode::LowPass},
    {"high", FilterMode::HighPass},
    {"band", FilterMode::BandPass},
    {"off", FilterMode::Off}};

void readFilter(const YAML::Node& node, FilterPatch& filter) {
  Fields f(node, "a filter");
  filter.mode = FilterMode::LowPass;
  if (auto mode = f.take("mode")) filter.mode = choiceOf(*mode, kFilterModes, "a filter mode");
  f.number("cutoff", filter.cutoff, kMinCutoff, kMaxCutoff, "cutoff in Hz")
      .number("resonance", filter.resonance, 0.0, 1.0)
      .number("keyTrack", filter.keyTrack, 0.0, 1.0);
  if (auto envelope = f.take("envelope")) {
    Fields e(*envelope, "a filter envelope");
    e.number("amount", filter.envelope, -10.0, 10.0, "amount in octaves")
        .number("attack", filter.shape.attack, 0.0, kLongest)
        .number("decay", filter.shape.decay, 0.0, kLongest)
        .number("sustain", filter.shape.sustain, 0.0, 1.0)
        .number("release", filter.shape.release, 0.0, kLongest)
        .finish();
  }
  f.finish();
}

const std::vector<std::pair<std::string, Waveform>> kWaves = {
    {"sine", Waveform::Sine},   {"saw", Waveform::Saw},           {"square", Waveform::Pulse},
    {"pulse", Waveform::Pulse}, {"triangle", Waveform::Triangle}, {"noise", Waveform::Noise}};

OscillatorPatch readOscillator(const YAML::Node& node) {
  OscillatorPatch o;
  Fields f(node, "an oscillator");
  bool pulse = false;
  if (auto wave = f.take("wave")) {
    o.shape.wave = choiceOf(*wave, kWaves, "a wave");
    pulse = wave->Scalar() == "pulse";
  }
  // A square is a pulse of half width; only a pulse takes another width.
  if (auto width = f.take("width")) {
    if (!pulse) {
      fail(*width, "expected 'wave: pulse' for a width (a square is a pulse of width 0.5)");
    }
    o.shape.width = float(numberOf(*width, 0.05, 0.95, "width"));
  }
  f.number("level", o.level, 0.0, 4.0)
      .integer("octave", o.octave, -4, 4)
      .number("semitones", o.semitones, -24.0, 24.0)
      .number("cents", o.cents, -100.0, 100.0)
      .integer("unison", o.shape.unison, 1, kMaxUnison)
      .number("detune", o.shape.detune, 0.0, 100.0, "detune in cents")
      .number("spread", o.shape.spread, 0.0, 1.0)
      .finish();
  return o;
}

const std::vector<std::pair<std::string, DrumKind>>& drumKinds() {
  static const std::vector<std::pair<std::string, DrumKind>> kinds = [] {
    std::vector<std::pair<std::string, DrumKind>> list;
    for (DrumKind k : {DrumKind::Kick, DrumKind::Snare, DrumKind::Clap, DrumKind::ClosedHat,
                       DrumKind::OpenHat, DrumKind::Crash}) {
      list.emplace_back(std::string(drumKindName(k)), k);
    }
    return list;
  }();
  return kinds;
}

void readDrum(const YAML::Node& node, Instrument& instrument) {
  if (node.IsScalar()) {
    instrument.drum = choiceOf(node, drumKinds(), "a drum");
    instrument.drumSettings = drumDefaults(*instrument.drum);
    return;
  }
  Fields f(node, "a drum");
  const auto kind = f.take("kind");
  if (!kind)
    fail(node, "expected the drum's kind (" + joined([] {
                 std::vector<std::string> names;
                 for (const auto& [name, k] : drumKinds()) names.push_back(name);
                 return names;
               }()) +
                   ")");
  instrument.drum = choiceOf(*kind, drumKinds(), "a drum");
  DrumSettings& s = instrument.drumSettings;
  s = drumDefaults(*instrument.drum);
  f.number("tune", s.tune, 20.0, 5000.0, "tune in Hz")
      .number("sweep", s.sweep, 20.0, 5000.0, "sweep in Hz")
      .number("pitchDecay", s.pitchDecay, 0.001, kLongest)
      .number("decay", s.decay, 0.005, kLongest)
      .number("tone", s.tone, 0.0, 2.0)
      .number("noise", s.noise, 0.0, 2.0)
      .number("noiseDecay", s.noiseDecay, 0.005, kLongest)
      .number("cutoff", s.cutoff, kMinCutoff, kMaxCutoff, "cutoff in Hz")
      .number("click", s.click, 0.0, 2.0)
      .number("spread", s.spread, 0.001, 0.1, "spread in seconds")
      .finish();
}

// Names the instrument ducks under, resolved once every instrument is known.
struct PendingDuck {
  int instrument;
  std::vector<YAML::Node> sources;
};

Instrument readInstrument(const std::string& name, const YAML::Node& node,
                          std::vector<PendingDuck>& ducks, int index) {
  Instrument in;
  in.name = name;
  Fields f(node, "instrument '" + name + "'");
  if (auto drum = f.take("drum")) readDrum(*drum, in);
  if (in.drum) {
    in.voices = 4;
  } else {
    if (auto list = f.take("oscillators")) {
      const auto items = listOf(*list, "oscillators");
      if (items.empty() || items.size() > 4) {
        fail(*list, "expected 1 to 4 oscillators, found " + std::to_string(items.size()));
      }
      for (const YAML::Node& item : items) in.oscillators.push_back(readOscillator(item));
    } else {
      in.oscillators.push_back(OscillatorPatch{});
    }
    f.number("noise", in.noise, 0.0, 4.0);
    if (auto amp = f.take("amp")) readAdsr(*amp, in.amp, "an amplitude envelope");
    if (auto pitch = f.take("pitch")) {
      Fields(*pitch, "a pitch sweep")
          .number("amount", in.pitchSweep.amount, -48.0, 48.0, "amount in semitones")
          .number("decay", in.pitchSweep.decay, 0.001, kLongest)
          .finish();
    }
    if (auto lfo = f.take("lfo")) {
      Fields(*lfo, "an LFO")
          .number("rate", in.lfo.rate, 0.01, 50.0, "rate in Hz")
          .number("pitch", in.lfo.pitch, 0.0, 1200.0, "pitch in cents")
          .number("cutoff", in.lfo.cutoff, -4.0, 4.0, "cutoff in octaves")
          .number("delay", in.lfo.delay, 0.0, kLongest)
          .finish();
    }
    f.number("glide", in.glide, 0.0, 5.0);
  }
  if (auto filter = f.take("filter")) readFilter(*filter, in.filter);
  f.integer("voices", in.voices, 1, 32)
      .number("transpose", in.transpose, -48.0, 48.0)
      .number("drive", in.drive, 0.0, 1.0)
      .number("pan", in.pan, -1.0, 1.0)
      .number("gain", in.gain, -60.0, 24.0, "gain in dB")
      .number("delay", in.delaySend, 0.0, 1.0, "a delay send")
      .number("reverb", in.reverbSend, 0.0, 1.0, "a reverb send");
  if (auto duck = f.take("duck")) {
    Fields d(*duck, "a ducking");
    PendingDuck pending{index, {}};
    if (auto by = d.take("by")) {
      pending.sources = by->IsSequence() ? listOf(*by, "instruments") : std::vector{*by};
    }
    if (pending.sources.empty()) fail(*duck, "expected 'by': the instruments whose hits duck it");
    d.number("amount", in.duck.amount, 0.0, 1.0)
        .number("attack", in.duck.attack, 0.0, 1.0)
        .number("release", in.duck.release, 0.001, 10.0)
        .finish();
    ducks.push_back(std::move(pending));
  }
  if (auto choke = f.take("choke")) in.choke = nameOf(*choke, "a choke group");
  f.finish();
  return in;
}

// ---- Patterns ----

// A note name: C4, F#3, Bb2, A-1 (MIDI 0 is C-1).
std::optional<int> keyOf(std::string_view text) {
  static constexpr int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (text.size() < 2 || text[0] < 'A' || text[0] > 'G') return std::nullopt;
  int key = kSemitones[text[0] - 'A'];
  size_t at = 1;
  if (text[at] == '#')
    ++key, ++at;
  else if (text[at] == 'b')
    --key, ++at;
  int octave = 0;
  const auto [stop, problem] = std::from_chars(text.data() + at, text.data() + text.size(), octave);
  if (problem != std::errc() || stop != text.data() + text.size() || octave < -1 || octave > 9) {
    return std::nullopt;
  }
  key += 12 * (octave + 1);
  if (key < 0 || key > 127) return std::nullopt;
  return key;
}

// The steps of a lane: a string, or a list of strings played one after another.
std::string laneText(const YAML::Node& node) {
  if (node.IsScalar()) return node.Scalar();
  if (node.IsSequence()) {
    std::string text;
    for (const YAML::Node& part : listOf(node, "a lane")) {
      text += scalarOf(part, "a lane's steps (text)") + " ";
    }
    return text;
  }
  fail(node, "expected a lane's steps (text), found " + describeNode(node));
}

// How many steps a lane must have: its pattern's bars times beats times steps a beat.
struct LaneShape {
  int bars, beatsPerBar, stepsPerBeat;
  int steps() const { return bars * beatsPerBar * stepsPerBeat; }
};

std::string plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string stepCountMessage(const LaneShape& shape, int found) {
  return "expected " + plural(shape.steps(), "step") + " (" + plural(shape.bars, "bar") + " of " +
         plural(shape.beatsPerBar, "beat") + ", " + plural(shape.stepsPerBeat, "step") +
         " a beat), found " + std::to_string(found);
}

// Drum hits: one character a step (X loud, x normal, o soft, . rest); spaces and '|' only
// make it readable.
std::vector<PatternNote> readHits(const YAML::Node& node, const LaneShape& shape) {
  const int steps = shape.steps();
  std::vector<PatternNote> notes;
  int step = 0;
  for (char c : laneText(node)) {
    if (std::isspace(uint8_t(c)) || c == '|') continue;
    float velocity = 0.0f;
    switch (c) {
      case 'X':
        velocity = 1.0f;
        break;
      case 'x':
        velocity = 0.7f;
        break;
      case 'o':
        velocity = 0.4f;
        break;
      case '.':
        break;
      default:
        fail(node, "expected a hit (X, x or o) or a rest (.), found '" + std::string(1, c) +
                       "' at step " + std::to_string(step + 1));
    }
    if (velocity > 0.0f && step < steps) notes.push_back(PatternNote{step, 1, {}, velocity});
    ++step;
  }
  if (step != steps) fail(node, stepCountMessage(shape, step));
  return notes;
}

// Notes: one word a step: a note (C4), a chord (A3+C4+E4), either with a velocity (C4:0.6);
// '-' holds the note before, '.' rests; a word of several '-' or '.' is as many steps.
std::vector<PatternNote> readNotes(const YAML::Node& node, const LaneShape& shape) {
  const int steps = shape.steps();
  std::vector<PatternNote> notes;
  std::istringstream words(laneText(node));
  std::string word;
  int step = 0;
  bool holding = false;
  auto badWord = [&](const std::string& why) {
    fail(node, "expected " + why + ", found '" + word + "' at step " + std::to_string(step + 1));
  };
  while (words >> word) {
    if (word == "|") continue;
    if (word.find_first_not_of('-') == std::string::npos) {
      if (!holding) badWord("a note before '-'");
      notes.back().length += int(word.size());
      step += int(word.size());
      continue;
    }
    if (word.find_first_not_of('.') == std::string::npos) {
      holding = false;
      step += int(word.size());
      continue;
    }
    PatternNote note;
    note.step = step;
    std::string_view keys = word;
    const size_t colon = word.find(':');
    if (colon != std::string::npos) {
      keys = std::string_view(word).substr(0, colon);
      const std::string velocity = word.substr(colon + 1);
      double v = 0.0;
      const auto [stop, problem] =
          std::from_chars(velocity.data(), velocity.data() + velocity.size(), v);
      if (problem != std::errc() || stop != velocity.data() + velocity.size() || !(v > 0.0) ||
          v > 1.0) {
        badWord("a velocity in 0 .. 1 after ':'");
      }
      note.velocity = float(v);
    }
    while (!keys.empty()) {
      const size_t plus = keys.find('+');
      const auto key = keyOf(keys.substr(0, plus));
      if (!key) badWord("a note like C4, F#3 or Bb2, a chord like A3+C4+E4, '-' or '.'");
      note.keys.push_back(*key);
      if (note.keys.size() > 16) badWord("a chord of at most 16 notes");
      keys = plus == std::string_view::npos ? std::string_view() : keys.substr(plus + 1);
    }
    notes.push_back(std::move(note));
    holding = true;
    ++step;
  }
  if (step != steps) fail(node, stepCountMessage(shape, step));
  return notes;
}

Pattern readPattern(const std::string& name, const YAML::Node& node, const Score& score) {
  Pattern p;
  p.name = name;
  p.stepsPerBeat = score.stepsPerBeat;
  Fields f(node, "pattern '" + name + "'");
  f.integer("bars", p.bars, 1, 64).integer("grid", p.stepsPerBeat, 1, 16);
  const LaneShape shape{p.bars, score.beatsPerBar, p.stepsPerBeat};
  for (auto& entry : f.entries()) {
    if (entry.taken) continue;
    const int instrument = score.findInstrument(entry.key);
    if (instrument < 0) {
      fail(entry.keyNode, "expected 'bars', 'grid' or an instrument's name in pattern '" + name +
                              "', found '" + entry.key + "'");
    }
    entry.taken = true;
    PatternLane lane;
    lane.instrument = instrument;
    lane.notes = score.instruments[size_t(instrument)].drum ? readHits(entry.value, shape)
                                                            : readNotes(entry.value, shape);
    p.lanes.push_back(std::move(lane));
  }
  f.finish();
  return p;
}

// ---- Arrangement and automation ----

Placement readPlacement(const YAML::Node& node, const Score& score) {
  Placement p;
  Fields f(node, "a placement");
  const auto bar = f.take("bar");
  const auto pattern = f.take("pattern");
  if (!bar || !pattern) fail(node, "expected a placement: {bar: N, pattern: NAME}");
  p.bar = integerOf(*bar, 1, score.bars, "a bar of the song");
  const std::string name = scalarOf(*pattern, "a pattern's name");
  auto found = std::find_if(score.patterns.begin(), score.patterns.end(),
                            [&](const Pattern& q) { return q.name == name; });
  if (found == score.patterns.end())
    fail(*pattern, "expected a pattern's name, found '" + name + "'");
  p.pattern = int(found - score.patterns.begin());
  f.number("beat", p.beat, 1.0, score.beatsPerBar + 0.999999)
      .integer("repeat", p.repeat, 1, 1000)
      .integer("transpose", p.transpose, -48, 48)
      .number("velocity", p.velocity, 0.0, 2.0);
  if (auto instrument = f.take("instrument")) {
    const std::string which = scalarOf(*instrument, "an instrument's name");
    p.instrument = score.findInstrument(which);
    if (p.instrument < 0) fail(*instrument, "expected an instrument's name, found '" + which + "'");
    const bool drum = score.instruments[size_t(p.instrument)].drum.has_value();
    for (const PatternLane& lane : found->lanes) {
      if (score.instruments[size_t(lane.instrument)].drum.has_value() != drum) {
        fail(*instrument, std::string("expected ") + (drum ? "a synth" : "a drum") +
                              " instrument for the lanes of pattern '" + name + "', found '" +
                              which + "'");
      }
    }
  }
  f.finish();
  for (const PatternLane& lane : found->lanes) {
    for (const PatternNote& note : lane.notes) {
      for (int key : note.keys) {
        if (key + p.transpose < 0 || key + p.transpose > 127) {
          fail(node, "expected notes within C-1 .. G9 after transposing by " +
                         std::to_string(p.transpose));
        }
      }
    }
  }
  return p;
}

struct TargetInfo {
  AutomationTarget target;
  double low, high;
};

const std::vector<std::pair<std::string, TargetInfo>> kTargets = {
    {"gain", {AutomationTarget::Gain, -60.0, 24.0}},
    {"pan", {AutomationTarget::Pan, -1.0, 1.0}},
    {"delay", {AutomationTarget::Delay, 0.0, 1.0}},
    {"reverb", {AutomationTarget::Reverb, 0.0, 1.0}},
    {"cutoff", {AutomationTarget::Cutoff, kMinCutoff, kMaxCutoff}},
    {"resonance", {AutomationTarget::Resonance, 0.0, 1.0}},
    {"transpose", {AutomationTarget::Transpose, -48.0, 48.0}}};

Automation readAutomation(const YAML::Node& node, const Score& score,
                          std::vector<std::pair<int, AutomationTarget>>& seen) {
  Automation a;
  Fields f(node, "an automation");
  const auto target = f.take("target");
  const auto points = f.take("points");
  if (!target || !points) {
    fail(node,
         "expected an automation: {target: INSTRUMENT.PARAMETER, points: [[BAR, VALUE], ...]}");
  }
  f.finish();
  const std::string text = scalarOf(*target, "INSTRUMENT.PARAMETER");
  const size_t dot = text.find('.');
  a.instrument = score.findInstrument(text.substr(0, dot));
  if (dot == std::string::npos || a.instrument < 0) {
    fail(*target, "expected INSTRUMENT.PARAMETER with an instrument's name, found '" + text + "'");
  }
  std::vector<std::string> names;
  for (const auto& [name, info] : kTargets) names.push_back(name);
  auto found = std::find_if(kTargets.begin(), kTargets.end(),
                            [&](const auto& t) { return t.first == text.substr(dot + 1); });
  if (found == kTargets.end()) {
    fail(*target, "expected a parameter (" + joined(names) + ") after '" + text.substr(0, dot + 1) +
                      "', found '" + text.substr(dot + 1) + "'");
  }
  const TargetInfo& info = found->second;
  a.target = info.target;
  if (a.target == AutomationTarget::Cutoff &&
      score.instruments[size_t(a.instrument)].filter.mode == FilterMode::Off) {
    fail(*target, "expected a filter on instrument '" + text.substr(0, dot) +
                      "' for its cutoff to move, found none");
  }
  if (std::find(seen.begin(), seen.end(), std::pair{a.instrument, a.target}) != seen.end()) {
    fail(*target, "expected one automation of '" + text + "', found a second");
  }
  seen.emplace_back(a.instrument, a.target);
  const auto items = listOf(*points, "points [BAR, VALUE]");
  if (items.empty()) fail(*points, "expected at least one point [BAR, VALUE]");
  for (const YAML::Node& item : items) {
    if (!item.IsSequence() || item.size() != 2) {
      fail(item, "expected a point [BAR, VALUE], found " + describeNode(item));
    }
    AutomationPoint p;
    p.bar = numberOf(item[0], 1.0, score.bars + 1.0, "a position in bars");
    p.value = float(numberOf(item[1], info.low, info.high, "a value of " + found->first));
    if (!a.points.empty() && p.bar < a.points.back().bar) {
      fail(item[0], "expected points in order of bars, found " + numberText(p.bar) + " after " +
                        numberText(a.points.back().bar));
    }
    a.points.push_back(p);
  }
  return a;
}

// The notes a placement plays (an upper bound: notes after the end of the song count too)
// and the chokes they send to the other instruments of their choke groups.
int64_t eventsOf(const Placement& placement, const Score& score) {
  const Pattern& pattern = score.patterns[size_t(placement.pattern)];
  int64_t events = 0;
  for (const PatternLane& lane : pattern.lanes) {
    const int instrument = placement.instrument >= 0 ? placement.instrument : lane.instrument;
    const std::string& group = score.instruments[size_t(instrument)].choke;
    int64_t chokes = 0;
    for (const Instrument& other : score.instruments) {
      chokes += !group.empty() && other.choke == group &&
                other.name != score.instruments[size_t(instrument)].name;
    }
    for (const PatternNote& note : lane.notes) {
      events += int64_t(std::max<size_t>(1, note.keys.size())) * (1 + chokes);
    }
  }
  return events * placement.repeat;
}

// ---- The score ----

void readMeter(const YAML::Node& node, Score& score) {
  const std::string& text = scalarOf(node, "a meter like 4/4");
  int beats = 0, unit = 0, used = 0;
  if (std::sscanf(text.c_str(), "%d/%d%n", &beats, &unit, &used) != 2 ||
      size_t(used) != text.size() || beats < 1 || beats > 32 ||
      (unit != 2 && unit != 4 && unit != 8 && unit != 16)) {
    fail(node,
         "expected a meter like 4/4 (1 to 32 beats of 2, 4, 8 or 16), found " + describeNode(node));
  }
  score.beatsPerBar = beats;
  score.beatUnit = unit;
}

// Reads a mapping of named items in order.
template <class Read>
void readNamed(const YAML::Node& node, const std::string& what, Read read) {
  Fields items(node, what);
  if (items.entries().size() > size_t(kMaxNamedItems)) {
    fail(node, "expected at most " + std::to_string(kMaxNamedItems) + " " + what);
  }
  for (auto& entry : items.entries()) {
    read(nameOf(entry.keyNode, "a name"), entry.value);
    entry.taken = true;
  }
}

Score readScore(const YAML::Node& root) {
  if (!root.IsMap()) {
    fail(root,
         "expected a score: a mapping with tempo, meter, instruments, patterns and "
         "arrangement, found " +
             describeNode(root));
  }
  Score score;
  Fields f(root, "a score");
  if (auto title = f.take("title")) score.title = scalarOf(*title, "a title");
  f.number("tempo", score.tempo, 20.0, 400.0, "tempo in beats a minute");
  if (auto meter = f.take("meter")) readMeter(*meter, score);
  f.integer("grid", score.stepsPerBeat, 1, 16);
  const auto bars = f.take("bars");
  if (!bars) fail(root, "expected 'bars': the length of the song in bars");
  score.bars = integerOf(*bars, 1, 10000, "the length of the song in bars");
  if (score.seconds() > kMaxSongSeconds) {
    fail(*bars, "expected a song of at most 20 minutes, found " + std::to_string(score.bars) +
                    " bars of " + numberText(score.framesPerBar() / 44100.0) + " s");
  }
  if (auto master = f.take("master")) {
    Fields m(*master, "the master bus");
    m.number("gain", score.master.gain, -60.0, 24.0, "gain in dB")
        .number("ceiling", score.master.ceiling, -20.0, 0.0, "ceiling in dBFS")
        .number("fade", score.master.fadeOut, 0.0, 60.0, "fade in seconds");
    if (auto loudness = m.take("loudness")) {
      score.master.loudness = float(numberOf(*loudness, -40.0, 0.0, "loudness in LUFS"));
    }
    m.finish();
  }
  if (auto delay = f.take("delay")) {
    DelaySettings& d = score.delay;
    Fields(*delay, "the delay")
        .number("beats", d.beats, 1.0 / 16.0, 8.0)
        .number("feedback", d.feedback, 0.0, 0.95)
        .flag("pingPong", d.pingPong)
        .number("lowCut", d.lowCut, kMinCutoff, kMaxCutoff, "lowCut in Hz")
        .number("highCut", d.highCut, kMinCutoff, kMaxCutoff, "highCut in Hz")
        .decibels("level", d.level, -60.0, 12.0)
        .finish();
  }
  if (auto reverb = f.take("reverb")) {
    ReverbSettings& r = score.reverb;
    Fields(*reverb, "the reverb")
        .number("size", r.size, 0.0, 1.0)
        .number("damping", r.damping, 0.0, 1.0)
        .number("predelay", r.predelay, 0.0, 0.5, "predelay in seconds")
        .number("lowCut", r.lowCut, kMinCutoff, kMaxCutoff, "lowCut in Hz")
        .number("width", r.width, 0.0, 1.0)
        .decibels("level", r.level, -60.0, 12.0)
        .finish();
  }
  std::vector<PendingDuck> ducks;
  if (auto instruments = f.take("instruments")) {
    readNamed(*instruments, "instruments", [&](const std::string& name, const YAML::Node& body) {
      if (name == "bars" || name == "grid") {
        fail(body,
             "expected an instrument name other than 'bars' and 'grid', found '" + name + "'");
      }
      if (score.findInstrument(name) >= 0) fail(body, "expected one instrument '" + name + "'");
      score.instruments.push_back(readInstrument(name, body, ducks, int(score.instruments.size())));
    });
  }
  for (const PendingDuck& duck : ducks) {
    for (const YAML::Node& source : duck.sources) {
      const std::string name = scalarOf(source, "an instrument's name");
      const int index = score.findInstrument(name);
      if (index < 0) fail(source, "expected an instrument's name, found '" + name + "'");
      score.instruments[size_t(duck.instrument)].duckBy.push_back(index);
    }
  }
  if (auto patterns = f.take("patterns")) {
    readNamed(*patterns, "patterns", [&](const std::string& name, const YAML::Node& body) {
      score.patterns.push_back(readPattern(name, body, score));
    });
  }
  if (auto arrangement = f.take("arrangement")) {
    // Every note the arrangement plays, and the chokes it sends, counted as they are read.
    int64_t events = 0;
    for (const YAML::Node& item : listOf(*arrangement, "an arrangement")) {
      score.arrangement.push_back(readPlacement(item, score));
      events += eventsOf(score.arrangement.back(), score);
      if (events > kMaxEvents) {
        fail(item, "expected at most " + std::to_string(kMaxEvents) +
                       " notes in the song, found more by this placement");
      }
    }
  }
  if (auto automation = f.take("automation")) {
    std::vector<std::pair<int, AutomationTarget>> seen;
    for (const YAML::Node& item : listOf(*automation, "automation")) {
      score.automation.push_back(readAutomation(item, score, seen));
    }
  }
  if (auto sections = f.take("sections")) {
    for (const YAML::Node& item : listOf(*sections, "sections")) {
      Section s;
      Fields fs(item, "a section");
      const auto bar = fs.take("bar");
      const auto name = fs.take("name");
      if (!bar || !name) fail(item, "expected a section: {bar: N, name: NAME}");
      fs.finish();
      s.bar = integerOf(*bar, 1, score.bars, "a bar of the song");
      s.name = scalarOf(*name, "a section's name");
      if (!score.sections.empty() && s.bar <= score.sections.back().bar) {
        fail(*bar, "expected sections in order of bars, found bar " + std::to_string(s.bar) +
                       " after bar " + std::to_string(score.sections.back().bar));
      }
      score.sections.push_back(std::move(s));
    }
  }
  f.finish();
  return score;
}

// A score's errors always have a place: one about the whole document is at its start.
std::string located(const std::string& fileName, const YAML::Mark& mark,
                    const std::string& message) {
  return yaml_support::located(fileName, mark.is_null() ? YAML::Mark() : mark, message);
}

}  // namespace

ScoreParse parseScore(std::string_view text, const std::string& fileName) {
  ScoreParse result;
  try {
    result.score = readScore(YAML::Load(std::string(text)));
  } catch (const ScoreError& e) {
    result.error = located(fileName, e.mark, e.message);
  } catch (const YAML::Exception& e) {
    result.error = located(fileName, e.mark, "expected valid YAML: " + e.msg);
  }
  return result;
}

ScoreParse readScoreFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ScoreParse result;
    result.error = path + ": cannot read: " + std::strerror(errno);
    return result;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return parseScore(text.str(), path);
}

}  // namespace halvik::synth
