// Reading the YAML nodes of the text project format (see project_text_yaml.h).
#include "project/project_text_yaml.h"

#include <cmath>
#include <limits>
#include <set>

#include "graph/stream_reader.h"
#include "project/project_text_common.h"

namespace halvik::project_text {

// An empty list reads as "none", so a message that names the known choices still makes sense when
// there are none.
std::string joinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text.empty() ? "none" : text;
}

// Both bounds are inclusive. The code after each fail counts on it throwing, as value would
// otherwise be used unparsed or out of range.
int64_t integerOf(const YAML::Node& node, int64_t low, int64_t high, const char* expected) {
  int64_t value = 0;
  if (!node.IsScalar() || !parseInt64(node.Scalar(), value)) {
    fail(node, std::string("expected ") + expected + ", found " + describeNode(node));
  }
  if (value < low || value > high) {
    fail(node, std::string("expected ") + expected + " in " + std::to_string(low) + " .. " +
                   std::to_string(high) + ", found " + std::to_string(value));
  }
  return value;
}

// Returns bits rather than a float so that a value given as 0xBITS, such as a particular NaN, is
// not changed on the way.
uint32_t floatBitsOf(const YAML::Node& node, const char* expected) {
  uint32_t bits = 0;
  if (!node.IsScalar() || !parseFloatBits(node.Scalar(), bits)) {
    fail(node, std::string("expected ") + expected +
                   " (a 32-bit float, .inf, .nan or 0xBITS), found " + describeNode(node));
  }
  return bits;
}

// The range check makes the narrowing lossless. Whether the index exists in its list is left to
// the caller.
uint32_t indexOf(const YAML::Node& node, const char* expected) {
  return uint32_t(integerOf(node, 0, std::numeric_limits<uint32_t>::max(), expected));
}

YAML::Node sequenceOf(const YAML::Node& node, const char* expected) {
  if (!node.IsSequence())
    fail(node, std::string("expected ") + expected + ", found " + describeNode(node));
  return node;
}

// The vector keeps the order of the text, while the set only detects repeats. The error is placed
// at the second occurrence of the key.
std::vector<std::pair<std::string, YAML::Node>> entriesOf(const YAML::Node& node,
                                                          const char* expected) {
  std::vector<std::pair<std::string, YAML::Node>> entries;
  if (node.IsNull()) return entries;
  if (!node.IsMap())
    fail(node, std::string("expected ") + expected + ", found " + describeNode(node));
  std::set<std::string> seen;
  for (const auto& entry : node) {
    const std::string& key = scalarOf(entry.first, "a key");
    if (!seen.insert(key).second) fail(entry.first, "the key '" + key + "' is given twice");
    entries.emplace_back(key, entry.second);
  }
  return entries;
}

YAML::Node keyNodeOf(const YAML::Node& map, const std::string& key) {
  for (const auto& entry : map) {
    if (entry.first.IsScalar() && entry.first.Scalar() == key) return entry.first;
  }
  // Without a matching key the mapping itself is returned, so a message still has a place to point
  // to.
  return map;
}

uint32_t timeBitsOf(const YAML::Node& node, const std::optional<Tempo>& tempo,
                    const char* expected) {
  double bar = 0.0, beat = 0.0;
  // Bar and beat are tried first; a scalar that is not in that form is then read as plain seconds.
  if (!node.IsScalar() || !parseBarBeat(node.Scalar(), bar, beat)) {
    uint32_t bits = 0;
    if (!node.IsScalar() || !parseFloatBits(node.Scalar(), bits)) {
      fail(node, std::string("expected ") + expected +
                     " (seconds, or BAR:BEAT such as 17:1.5), found " + describeNode(node));
    }
    return bits;
  }
  if (!tempo) {
    fail(node, "'" + node.Scalar() +
                   "' is a time in bars and beats, which needs the project's tempo: "
                   "{bpm: N, beatsPerBar: N}");
  }
  // The upper limit is exclusive: with 4 beats per bar, beat 4.75 is accepted and beat 5 refused,
  // as that is beat 1 of the next bar.
  if (bar < 1.0 || beat < 1.0 || beat >= double(tempo->beatsPerBar) + 1.0) {
    fail(node, "expected bar:beat with bars from 1 and beats from 1 to " +
                   std::to_string(tempo->beatsPerBar) + " (and fractions up to the next bar)" +
                   ", found '" + node.Scalar() + "'");
  }
  // Calculated in double and narrowed to float once, at the end.
  return bitsFromFloat(float(tempo->secondsAt(bar, beat)));
}

}  // namespace halvik::project_text
