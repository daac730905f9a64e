// The text project compiler's values: a parameter's value record as a constant, a named
// value, a list of components, a curve or one curve per component, a link or a bare mode.
#include <yaml-cpp/yaml.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "project/project_text_common.h"
#include "project/project_text_compiler.h"

namespace halvik::project_text {

namespace {

// Turns one YAML value node into a ValueRecord whose mode says which form was written: 0 for
// constants kept as raw 32-bit words, 1 for curves, 2 for a link, 3 to 255 for a bare mode.
// readValue picks the form from the node's shape and hands each curve to readCurve, which hands
// each key to readKey. Besides the record, readCurve appends one entry per curve to curveSyncs_
// and keyPlaces_, in the order of the record's curves; nothing here clears those lists. Any input
// that does not fit ends in fail.
uint32_t componentBits(const YAML::Node& node, ValueKind kind) {
  if (isFloatKind(kind)) return floatBitsOf(node);
  if (kind == ValueKind::Color) return uint32_t(integerOf(node, 0, 255, "a colour byte"));
  return uint32_t(int32_t(integerOf(node, INT32_MIN, INT32_MAX, "a 32-bit integer")));
}

// An enumerated Int parameter: one of its names, or a number (any 32-bit integer, since
// stored streams may hold values without a name).
uint32_t namedBits(const YAML::Node& node, const std::string& parameter,
                   std::span<const NamedValue> names) {
  // yaml-cpp tags a quoted scalar "!", so only unquoted text is looked up as a name; quoted text
  // goes straight to the number test.
  if (node.Tag() != "!") {
    if (const NamedValue* named = valueOfName(names, node.Scalar())) {
      return uint32_t(named->value);
    }
  }
  // The parsed value is not used: this test only picks the message. Text that is no number gets
  // the list of names, while a number goes on to componentBits, which applies the 32-bit range.
  int64_t value = 0;
  if (!parseInt64(node.Scalar(), value)) {
    fail(node, "expected one of " + namedValuesText(names) + " for '" + parameter + "', found " +
                   describeNode(node));
  }
  return componentBits(node, ValueKind::Int);
}

// A name's position in kMappingNames is the stored number. Any other number up to UINT32_MAX is
// taken too, because mappingText writes a mapping of 4 or more as a number: 7 is written "7" and
// read back as 7, while -1 fails.
uint32_t mappingOf(const YAML::Node& node) {
  if (node.IsScalar()) {
    for (uint32_t m = 0; m < 4; ++m) {
      if (node.Scalar() == kMappingNames[m]) return m;
    }
    int64_t value = 0;
    if (parseInt64(node.Scalar(), value) && value >= 0 && value <= UINT32_MAX) {
      return uint32_t(value);
    }
  }
  fail(node, "expected a curve mapping (hold, cycle, cycleOffset or oscillate), found " +
                 describeNode(node));
}

}  // namespace

// ---- Values ----

ValueRecord Compiler::readValue(const YAML::Node& node, ValueKind kind, const std::string& name,
                                std::span<const NamedValue> names) {
  ValueRecord v;
  const int n = componentCount(kind);
  if (node.IsScalar()) {
    if (n != 1) {
      fail(node, "expected " + std::to_string(n) + " components for '" + name + "' (" +
                     valueKindName(kind) + "), found one value");
    }
    // Names apply to a single value only; the components of a list below are read without them.
    v.constant[0] = names.empty() ? componentBits(node, kind) : namedBits(node, name, names);
    return v;
  }
  if (node.IsSequence()) {
    // A one-component kind takes no list at all, not even one of length one: [5] for an Int fails,
    // 5 is accepted.
    if (n == 1 || node.size() != size_t(n)) {
      fail(node, "expected " +
                     std::string(n == 1 ? "one value" : std::to_string(n) + " components") +
                     " for '" + name + "' (" + valueKindName(kind) + "), found a list of " +
                     std::to_string(node.size()));
    }
    for (int i = 0; i < n; ++i) v.constant[size_t(i)] = componentBits(node[size_t(i)], kind);
    return v;
  }
  if (!node.IsMap()) {
    fail(node, "expected a value for '" + name +
                   "' (a constant, a curve, {curves: [...]}, "
                   "{link: LABEL}, {sync: TRACK} or {mode: N}), found " +
                   describeNode(node));
  }
  // The node is const, so looking up a missing key does not add it, and size() still counts only
  // the keys written. Just the mode is set here; v.link keeps its default and the label stays in
  // the node.
  if (node["link"]) {
    if (node.size() != 1) fail(node, "a link takes no other keys");
    v.mode = 2;
    return v;
  }
  if (node["mode"]) {
    if (node.size() != 1) fail(node, "a value record mode takes no other keys");
    // The range starts at 3 because modes 0, 1 and 2 have forms of their own, and ends at 255
    // because the mode is cast to one byte.
    v.mode = uint8_t(integerOf(node["mode"], 3, 255, "an unknown value record mode"));
    return v;
  }
  // Every remaining mapping is taken as a curve, so a misspelt key such as "lnk" is reported by
  // readCurve as an unknown curve key.
  v.mode = 1;
  if (node["curves"]) {
    if (node.size() != 1) fail(node, "'curves' takes no other keys");
    const YAML::Node& curves = sequenceOf(node["curves"], "a list of curves");
    if (curves.size() != size_t(n)) {
      fail(node["curves"], "expected " + std::to_string(n) + " curves for '" + name + "' (" +
                               valueKindName(kind) + "), one per component, found " +
                               std::to_string(curves.size()));
    }
    for (const YAML::Node& curve : curves) v.curves.push_back(readCurve(curve));
    return v;
  }
  // A bare curve mapping drives one component, so wider kinds have to use the 'curves' list.
  if (n != 1) {
    fail(node, "expected {curves: [...]} with " + std::to_string(n) + " curves for '" + name +
                   "' (" + valueKindName(kind) + ")");
  }
  v.curves.push_back(readCurve(node));
  return v;
}

// Gathers all keys of the mapping first and judges them afterwards, since they may come in any
// order. The short form {step: KEYS} sets interpolator and keys at once; the long form
// {interpolator: 7, keys: KEYS} can also hold a kind without a name.
AnimationRecord Compiler::readCurve(const YAML::Node& node) {
  AnimationRecord curve;
  std::optional<YAML::Node> keys, keyCount;
  bool interpolatorGiven = false;
  std::string sync;
  for (const auto& [key, value] : entriesOf(node, "a curve mapping")) {
    bool named = false;
    for (uint32_t k = 0; k < 3; ++k) {
      if (key == kInterpolatorNames[k]) {
        // Catches {linear: A, step: B}, where the second list would otherwise replace the first.
        if (keys) fail(value, "a curve has one interpolator and one list of keys");
        curve.interpolator = k;
        keys.emplace(value);
        interpolatorGiven = true;
        named = true;
      }
    }
    if (named) continue;
    if (key == "interpolator") {
      curve.interpolator = uint32_t(integerOf(value, 0, UINT32_MAX, "an interpolator kind"));
      interpolatorGiven = true;
    } else if (key == "keys") {
      if (keys) fail(value, "a curve has one interpolator and one list of keys");
      keys.emplace(value);
    } else if (key == "before") {
      curve.before = mappingOf(value);
    } else if (key == "after") {
      curve.after = mappingOf(value);
    } else if (key == "keyCount") {
      keyCount.emplace(value);
    } else if (key == "sync") {
      sync = scalarOf(value, "a track name (group:name)");
      if (sync.empty() || sync.size() > 255) {
        fail(value, "expected a track name of 1 to 255 characters (group:name)");
      }
    } else {
      fail(value, "unknown curve key '" + key +
                      "'; expected linear, spline or step with the "
                      "keys, before, after, sync (or interpolator, keys, keyCount)");
    }
  }
  // A track an editor drives: without keys of its own it is 0, as an empty track in the
  // editor (one step key [0, 0]).
  curveSyncs_.emplace_back(sync, placeOf(fileName(), node.Mark()));
  if (!sync.empty() && !keys && !interpolatorGiven) {
    curve.interpolator = 2;  // step
    curve.keys.push_back({});
    // The made-up key has no node of its own, so it gets the curve's place; keyPlaces_ then still
    // has one place per key.
    keyPlaces_.emplace_back().push_back(placeOf(fileName(), node.Mark()));
    return curve;
  }
  if (!keys || !interpolatorGiven) {
    fail(node, "expected a curve: {linear: KEYS}, {spline: KEYS} or {step: KEYS}");
  }
  std::vector<std::string>& keyPlaces = keyPlaces_.emplace_back();
  // A null list, as in "linear:" with nothing after it, gives a curve without keys; its keyPlaces_
  // entry stays empty but present.
  if (!keys->IsNull()) {
    for (const YAML::Node& key : sequenceOf(*keys, "a list of keys [time, value]")) {
      curve.keys.push_back(readKey(key));
      keyPlaces.push_back(placeOf(fileName(), key.Mark()));
    }
  }
  if (keyCount) {
    // With keys present the count follows from the list, so a stored word is accepted only without
    // them. {linear: [], keyCount: -1} keeps -1 in keyCountWord.
    const int64_t word = integerOf(*keyCount, INT32_MIN, 0, "a stored key count (0 or less)");
    if (!curve.keys.empty()) fail(*keyCount, "a stored key count is only for curves without keys");
    curve.keyCountWord = int32_t(word);
  }
  return curve;
}

// Returns five words: time, value, tension, continuity, bias. The array starts zeroed, so settings
// left out stay 0: [0, 1, {bias: 0.5}] finds bias at k = 2 and fills key[4], leaving key[2] and
// key[3] at 0.
std::array<uint32_t, 5> Compiler::readKey(const YAML::Node& node) const {
  std::array<uint32_t, 5> key{};
  const char* expected =
      "a key [time, value], [time, value, {tension: T, continuity: C, bias: B}] or "
      "[time, value, tension, continuity, bias]";
  // Four items are refused: tension, continuity and bias are given by name in a third item, or all
  // three by position.
  if (!node.IsSequence() || (node.size() != 2 && node.size() != 3 && node.size() != 5)) {
    fail(node, std::string("expected ") + expected + ", found " + describeNode(node));
  }
  key[0] = timeOf(node[0], "a key time");
  key[1] = floatBitsOf(node[1], "a key value");
  if (node.size() == 5) {
    for (size_t k = 2; k < 5; ++k) key[k] = floatBitsOf(node[k]);
  } else if (node.size() == 3) {
    static constexpr const char* kNames[3] = {"tension", "continuity", "bias"};
    for (const auto& [name, value] : entriesOf(node[2], "{tension: T, continuity: C, bias: B}")) {
      size_t k = 0;
      while (k < 3 && name != kNames[k]) ++k;
      if (k == 3)
        fail(value, "unknown key setting '" + name + "'; expected tension, continuity or bias");
      key[2 + k] = floatBitsOf(value);
    }
  }
  return key;
}

}  // namespace halvik::project_text
