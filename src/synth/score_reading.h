// What the score's reader is made of, shared by its files: numbers, names and choices read
// from nodes with located errors, the Fields of one mapping, and the readers of the score's
// sections (instruments in score_instruments.cpp, patterns in score_patterns.cpp, the rest in
// score_parser.cpp).
#pragma once

#include <yaml-cpp/yaml.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "synth/score.h"
#include "yaml_support/yaml_support.h"

namespace halvik::synth::score_reading {

using yaml_support::describeNode;
using yaml_support::fail;
using yaml_support::scalarOf;

// The shortest text of a number ("0.5", "30").
std::string numberText(double value);
// "a, b or c".
std::string joined(const std::vector<std::string>& words);

// ---- Scalars ----

// A finite number from low to high.
double numberOf(const YAML::Node& node, double low, double high, const std::string& what);
// A whole number from low to high.
int integerOf(const YAML::Node& node, int low, int high, const std::string& what);
bool flagOf(const YAML::Node& node, const std::string& what);
// A name of instruments, patterns and sections' keys: a letter or '_', then letters,
// digits, '_' and '-'.
std::string nameOf(const YAML::Node& node, const std::string& what);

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

std::vector<YAML::Node> listOf(const YAML::Node& node, const std::string& what);

// ---- Sections ----

// Names the instrument ducks under, resolved once every instrument is known.
struct PendingDuck {
  int instrument;
  std::vector<YAML::Node> sources;
};

Instrument readInstrument(const std::string& name, const YAML::Node& node,
                          std::vector<PendingDuck>& ducks, int index);
Pattern readPattern(const std::string& name, const YAML::Node& node, const Score& score);

}  // namespace halvik::synth::score_reading
