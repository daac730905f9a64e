// The score's patterns: drum hits and notes on a grid of steps (see score_reading.h).
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "synth/score_reading.h"

namespace halvik::synth::score_reading {

namespace {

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

}  // namespace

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

}  // namespace halvik::synth::score_reading
