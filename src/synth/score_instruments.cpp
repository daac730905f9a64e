// The score's instruments: oscillators, envelopes, filter, drums and sends, read from their
// mappings (see score_reading.h).
#include <cstdint>

#include "synth/score_reading.h"

namespace halvik::synth::score_reading {

namespace {

// ---- Instruments ----

constexpr double kLongest = 30.0;  // s, for envelope stages and decays

// The shape arrives holding the caller's defaults, and the stages are written straight into it.
// The stages are in seconds, up to kLongest, while sustain is a level from 0 to 1.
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
  // A FilterPatch starts as Off, so an instrument without a filter mapping has none. Writing the
  // mapping at all switches it to low pass, which must happen before the mode is read so that an
  // explicit mode, even "off", still wins.
  filter.mode = FilterMode::LowPass;
  if (auto mode = f.take("mode")) filter.mode = choiceOf(*mode, kFilterModes, "a filter mode");
  f.number("cutoff", filter.cutoff, kMinCutoff, kMaxCutoff, "cutoff in Hz")
      .number("resonance", filter.resonance, 0.0, 1.0)
      .number("keyTrack", filter.keyTrack, 0.0, 1.0);
  // The envelope mapping fills two places: its amount, in octaves, goes to filter.envelope and its
  // stages go to filter.shape. The extra amount key is why the stages are read here and not
  // through readAdsr, which opens and finishes its own Fields for the four stages alone.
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

// "square" and "pulse" share one Waveform, so the enum cannot tell which word the score used;
// readOscillator looks at the text for that.
const std::vector<std::pair<std::string, Waveform>> kWaves = {
    {"sine", Waveform::Sine},   {"saw", Waveform::Saw},           {"square", Waveform::Pulse},
    {"pulse", Waveform::Pulse}, {"triangle", Waveform::Triangle}, {"noise", Waveform::Noise}};

OscillatorPatch readOscillator(const YAML::Node& node) {
  OscillatorPatch o;
  Fields f(node, "an oscillator");
  // Stays false when no wave is given, so a width without an explicit "wave: pulse" is refused
  // whatever the default shape is. The wave is taken before the width, so the order of the two
  // keys in the text does not matter.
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

// Built once, on the first call, from drumKindName, so the words accepted here are the names the
// drum code itself uses. A new DrumKind has to be added to this list before a score can name it;
// the error text in readDrum follows from the same list.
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

// Accepts two forms: a plain word, which takes that drum's default settings unchanged, or a
// mapping with a required kind and adjustments to the defaults.
void readDrum(const YAML::Node& node, Instrument& instrument) {
  if (node.IsScalar()) {
    instrument.drum = choiceOf(node, drumKinds(), "a drum");
    instrument.drumSettings = drumDefaults(*instrument.drum);
    return;
  }
  Fields f(node, "a drum");
  const auto kind = f.take("kind");
  // The kind cannot be left out of the mapping because it selects the defaults that the other keys
  // adjust.
  if (!kind)
    fail(node, "expected the drum's kind (" + joined([] {
                 std::vector<std::string> names;
                 for (const auto& [name, k] : drumKinds()) names.push_back(name);
                 return names;
               }()) +
                   ")");
  instrument.drum = choiceOf(*kind, drumKinds(), "a drum");
  DrumSettings& s = instrument.drumSettings;
  // Replaces the whole settings struct, so it has to come before the numbers are read; afterwards
  // it would wipe them out.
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

}  // namespace

// The index is the position this instrument will get in score.instruments once the caller appends
// it. The drum key is read first because it decides which of the other keys are taken:
// oscillators, noise, amp, pitch, lfo and glide belong to synth voices alone.
Instrument readInstrument(const std::string& name, const YAML::Node& node,
                          std::vector<PendingDuck>& ducks, int index) {
  Instrument in;
  in.name = name;
  Fields f(node, "instrument '" + name + "'");
  if (auto drum = f.take("drum")) readDrum(*drum, in);
  if (in.drum) {
    // Drums start from 4 voices instead of the struct's 8. This is set ahead of the "voices" key
    // below, so a score can still choose its own number.
    in.voices = 4;
  } else {
    if (auto list = f.take("oscillators")) {
      const auto items = listOf(*list, "oscillators");
      if (items.empty() || items.size() > 4) {
        fail(*list, "expected 1 to 4 oscillators, found " + std::to_string(items.size()));
      }
      for (const YAML::Node& item : items) in.oscillators.push_back(readOscillator(item));
    } else {
      // Leaving the key out gives one default oscillator, whereas an empty list is an error.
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
  // From here on the keys apply to drums and synth voices alike.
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
    // The ducking sources are kept as YAML nodes, not indices, because they may name instruments
    // that come later in the score. readScore resolves them when every instrument is known, and
    // the nodes let an unknown name be reported at its own place.
    PendingDuck pending{index, {}};
    if (auto by = d.take("by")) {
      // A single name is wrapped into a list of one, so "by" may be one instrument or several.
      pending.sources = by->IsSequence() ? listOf(*by, "instruments") : std::vector{*by};
    }
    // Catches both a missing "by" and an empty list.
    if (pending.sources.empty()) fail(*duck, "expected 'by': the instruments whose hits duck it");
    d.number("amount", in.duck.amount, 0.0, 1.0)
        .number("attack", in.duck.attack, 0.0, 1.0)
        .number("release", in.duck.release, 0.001, 10.0)
        .finish();
    ducks.push_back(std::move(pending));
  }
  // Choke groups are not declared anywhere: instruments that give the same text here form a group,
  // and the empty default means no group.
  if (auto choke = f.take("choke")) in.choke = nameOf(*choke, "a choke group");
  f.finish();
  return in;
}

}  // namespace halvik::synth::score_reading
