// The score's text form (see score_parser.h). yaml-cpp reads the YAML; this file and the section
// readers beside it (score_reading.h) check every key and value and build the Score, failing at
// the first problem with the node's line and column.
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

#include "synth/score_reading.h"

namespace halvik::synth {

namespace {

using namespace score_reading;
using ScoreError = yaml_support::NodeError;

// ---- Arrangement and automation ----

Placement readPlacement(const YAML::Node& node, const Score& score) {
  // Names are turned into indices here, so the score's instruments and patterns must already be
  // complete.
  Placement p;
  Fields f(node, "a placement");
  const auto bar = f.take("bar");
  const auto pattern = f.take("pattern");
  if (!bar || !pattern) fail(node, "expected a placement: {bar: N, pattern: NAME}");
  // Bounds the starting bar alone; repeats may run on past the end of the song.
  p.bar = integerOf(*bar, 1, score.bars, "a bar of the song");
  const std::string name = scalarOf(*pattern, "a pattern's name");
  auto found = std::find_if(score.patterns.begin(), score.patterns.end(),
                            [&](const Pattern& q) { return q.name == name; });
  if (found == score.patterns.end())
    fail(*pattern, "expected a pattern's name, found '" + name + "'");
  p.pattern = int(found - score.patterns.begin());
  // The upper bound keeps the beat inside its bar: in 4/4, beat 4.5 is accepted, but 5.0 is
  // refused because it is beat 1 of the next bar.
  f.number("beat", p.beat, 1.0, score.beatsPerBar + 0.999999)
      .integer("repeat", p.repeat, 1, 1000)
      .integer("transpose", p.transpose, -48, 48)
      .number("velocity", p.velocity, 0.0, 2.0);
  if (auto instrument = f.take("instrument")) {
    const std::string which = scalarOf(*instrument, "an instrument's name");
    p.instrument = score.findInstrument(which);
    if (p.instrument < 0) fail(*instrument, "expected an instrument's name, found '" + which + "'");
    // Lanes written for a drum hold hits without keys, and lanes for a synth hold notes with keys.
    // An instrument that replaces the lanes' own must therefore be of the same kind as each of
    // them, so one pattern mixing drum and synth lanes cannot be overridden at all.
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
  // The keys were checked when the pattern was read, but the transposition can push them out of
  // MIDI's 0 to 127: key 120 transposed by 12 would be 132. Drum hits have no keys, so they pass
  // with any transposition.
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

// One automatable parameter and the range its points may take.
struct TargetInfo {
  AutomationTarget target;
  double low, high;
};

// The ranges match those readInstrument and readFilter accept for the same parameters, so
// automation cannot reach a value the instrument could not be given directly. Keep both in step
// when changing a limit.
const std::vector<std::pair<std::string, TargetInfo>> kTargets = {
    {"gain", {AutomationTarget::Gain, -60.0, 24.0}},
    {"pan", {AutomationTarget::Pan, -1.0, 1.0}},
    {"delay", {AutomationTarget::Delay, 0.0, 1.0}},
    {"reverb", {AutomationTarget::Reverb, 0.0, 1.0}},
    {"cutoff", {AutomationTarget::Cutoff, kMinCutoff, kMaxCutoff}},
    {"resonance", {AutomationTarget::Resonance, 0.0, 1.0}},
    {"transpose", {AutomationTarget::Transpose, -48.0, 48.0}}};

// The seen list belongs to the caller and lasts over all automations of the score; it is how a
// second curve for the same instrument and parameter is noticed.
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
  // The text splits at its first dot. Without a dot, substr(0, npos) yields the whole text, so the
  // check below tests for the missing dot as well: a bare instrument name would otherwise be found
  // and pass.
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
  // With the filter off there is no cutoff to move, so the curve is refused. This relies on the
  // instrument's filter having been read already.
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
    // The last position allowed is the end of the song, one past its last bar: 9.0 for a song of 8
    // bars.
    p.bar = numberOf(item[0], 1.0, score.bars + 1.0, "a position in bars");
    p.value = float(numberOf(item[1], info.low, info.high, "a value of " + found->first));
    // Only a step backwards is refused, so two points may share the same position. The order kept
    // here is the one Automation promises for its points.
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
  // The indices are used without checks, so the placement must have come through readPlacement.
  const Pattern& pattern = score.patterns[size_t(placement.pattern)];
  int64_t events = 0;
  for (const PatternLane& lane : pattern.lanes) {
    // The override decides whose choke group counts, as it replaces the instrument of every lane.
    const int instrument = placement.instrument >= 0 ? placement.instrument : lane.instrument;
    const std::string& group = score.instruments[size_t(instrument)].choke;
    int64_t chokes = 0;
    for (const Instrument& other : score.instruments) {
      // Counts the other members of the group. The test for an empty group matters: without it,
      // all instruments that have no group would count as choking one another. Comparing names is
      // enough to leave out the instrument itself, since readScore refuses a second instrument of
      // the same name.
      chokes += !group.empty() && other.choke == group &&
                other.name != score.instruments[size_t(instrument)].name;
    }
    for (const PatternNote& note : lane.notes) {
      // A drum hit has no keys but is still one event, hence the minimum of 1. A chord of 3 keys
      // on an instrument with 2 others in its group makes 3 * (1 + 2) = 9 events, and a placement
      // repeated 4 times makes 36 of them.
      events += int64_t(std::max<size_t>(1, note.keys.size())) * (1 + chokes);
    }
  }
  return events * placement.repeat;
}

// ---- The score ----

void readMeter(const YAML::Node& node, Score& score) {
  const std::string& text = scalarOf(node, "a meter like 4/4");
  int beats = 0, unit = 0, used = 0;
  // %n stores how many characters were read and is not counted in sscanf's result, so a full match
  // returns 2. Comparing it with the text's size refuses trailing characters: "4/4x" matches both
  // numbers, but only 3 of its 4 characters are used.
  if (std::sscanf(text.c_str(), "%d/%d%n", &beats, &unit, &used) != 2 ||
      size_t(used) != text.size() || beats < 1 || beats > 32 ||
      (unit != 2 && unit != 4 && unit != 8 && unit != 16)) {
    fail(node,
         "expected a meter like 4/4 (1 to 32 beats of 2, 4, 8 or 16), found " + describeNode(node));
  }
  // Only beatsPerBar enters the length of a bar; the tempo counts the meter's own beats. At 120
  // beats a minute, a 6/8 bar is six beats of half a second, or 3 s.
  score.beatsPerBar = beats;
  score.beatUnit = unit;
}

// Reads a mapping of named items in order.
template <class Read>
void readNamed(const YAML::Node& node, const std::string& what, Read read) {
  Fields items(node, what);
  // The count is checked before the first item is read, so an oversized mapping is turned away
  // without building anything from it.
  if (items.entries().size() > size_t(kMaxNamedItems)) {
    fail(node, "expected at most " + std::to_string(kMaxNamedItems) + " " + what);
  }
  for (auto& entry : items.entries()) {
    read(nameOf(entry.keyNode, "a name"), entry.value);
    entry.taken = true;
  }
}

// Keys may stand in any order in the text, but they are taken here in order of need: tempo, meter
// and bars give the song's length, instruments come before the patterns that name them, and the
// arrangement and automation come after both. Moving a block up can make its lookups fail on names
// that are perfectly valid.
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
  // Needs tempo, meter and bars together, so it waits until all three are read. At 120 beats a
  // minute in 4/4 a bar lasts 2 s: 600 bars are exactly 1200 s and pass, 601 do not.
  if (score.seconds() > kMaxSongSeconds) {
    fail(*bars, "expected a song of at most 20 minutes, found " + std::to_string(score.bars) +
                    " bars of " + numberText(score.framesPerBar() / 44100.0) + " s");
  }
  if (auto master = f.take("master")) {
    Fields m(*master, "the master bus");
    m.number("gain", score.master.gain, -60.0, 24.0, "gain in dB")
        .number("ceiling", score.master.ceiling, -20.0, 0.0, "ceiling in dBFS")
        .number("fade", score.master.fadeOut, 0.0, 60.0, "fade in seconds");
    // Taken by hand so that the optional stays empty when no loudness is asked; that emptiness is
    // what leaves the master gain in charge.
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
      // A pattern's mapping holds its own "bars" and "grid" keys beside lanes keyed by instrument
      // name, so an instrument with either name could never be given a lane.
      if (name == "bars" || name == "grid") {
        fail(body,
             "expected an instrument name other than 'bars' and 'grid', found '" + name + "'");
      }
      // Patterns, placements, automation and ducking all find instruments by name, so a name has
      // to stand for one instrument.
      if (score.findInstrument(name) >= 0) fail(body, "expected one instrument '" + name + "'");
      // The list's size before the append is the index the new instrument gets, and readInstrument
      // records it in any pending ducking.
      score.instruments.push_back(readInstrument(name, body, ducks, int(score.instruments.size())));
    });
  }
  // All instruments exist by now, so a source may have been defined before or after the instrument
  // it ducks.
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
      // readPattern looks up its lanes' instruments in the score and takes the beats per bar and
      // default grid from it, so those must be settled first.
      score.patterns.push_back(readPattern(name, body, score));
    });
  }
  if (auto arrangement = f.take("arrangement")) {
    // Every note the arrangement plays, and the chokes it sends, counted as they are read.
    int64_t events = 0;
    for (const YAML::Node& item : listOf(*arrangement, "an arrangement")) {
      // Reading comes before counting, because eventsOf relies on the indices checked here.
      score.arrangement.push_back(readPlacement(item, score));
      events += eventsOf(score.arrangement.back(), score);
      // Tested after each placement, not at the end, so reading stops at the one that crosses the
      // limit and the error points to it.
      if (events > kMaxEvents) {
        fail(item, "expected at most " + std::to_string(kMaxEvents) +
                       " notes in the song, found more by this placement");
      }
    }
  }
  if (auto automation = f.take("automation")) {
    // Declared outside the loop so that duplicates are found across the whole list.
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
      // Stricter than automation points: two sections may not start on the same bar.
      if (!score.sections.empty() && s.bar <= score.sections.back().bar) {
        fail(*bar, "expected sections in order of bars, found bar " + std::to_string(s.bar) +
                       " after bar " + std::to_string(score.sections.back().bar));
      }
      score.sections.push_back(std::move(s));
    }
  }
  // Comes last, when every key the score knows has been taken.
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
    // The score is assigned only once readScore has returned, so a failure part of the way through
    // leaves it empty and sets the error instead. A caller sees one or the other, never a
    // half-read score.
    result.score = readScore(YAML::Load(std::string(text)));
  } catch (const ScoreError& e) {
    result.error = located(fileName, e.mark, e.message);
  } catch (const YAML::Exception& e) {
    // Problems raised by yaml-cpp itself are reworded to the same "expected ..." form as the
    // reader's own.
    result.error = located(fileName, e.mark, "expected valid YAML: " + e.msg);
  }
  return result;
}

ScoreParse readScoreFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ScoreParse result;
    // A file that cannot be opened has no line or column, so this message carries just the path
    // and the system's reason.
    result.error = path + ": cannot read: " + std::strerror(errno);
    return result;
  }
  std::ostringstream text;
  // Copies the whole file unchanged. An empty file gives empty text, which YAML loads as a null
  // node, and readScore then refuses it for not being a mapping.
  text << file.rdbuf();
  return parseScore(text.str(), path);
}

}  // namespace halvik::synth
