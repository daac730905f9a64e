// The score reader's numbers, names and lists (see score_reading.h).
#include "synth/score_reading.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace halvik::synth::score_reading {

// Turns YAML nodes into checked numbers, flags, names and lists for the score's reader. The scalar
// readers take the node's text through scalarOf, test it, and end in fail on bad input, which
// throws with the node's mark, so a value that is returned has passed its checks. integerOf builds
// on numberOf, while numberText and joined only word the messages.
std::string numberText(double value) {
  // A fresh stream writes six significant digits and no trailing zeros, so 30.0 becomes "30".
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // The first word is tested before the last, so a single word gets no " or ".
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
  // from_chars does not accept a leading '+', so it is skipped here. A lone "+" stays and fails to
  // parse.
  const char* begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
  const auto [stop, problem] = std::from_chars(begin, end, value);
  // from_chars stops at the first character it can't use, so "12x" is caught by stop != end. It
  // also reads "inf" and "nan", hence isfinite.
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
  // The value is tested, not its spelling: "2.0" gives 2 and "2.5" fails. The int bounds already
  // checked keep the cast below in range.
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
  // The cast matters: isalpha and isalnum are undefined for negative char values, which bytes
  // beyond ASCII can have.
  bool good = !text.empty() && (std::isalpha(uint8_t(text[0])) || text[0] == '_');
  for (char c : text) good = good && (std::isalnum(uint8_t(c)) || c == '_' || c == '-');
  if (!good) {
    fail(node, "expected " + what + " (a letter or '_', then letters, digits, '_' or '-'), found " +
                   describeNode(node));
  }
  return text;
}

std::vector<YAML::Node> listOf(const YAML::Node& node, const std::string& what) {
  if (!node.IsSequence()) fail(node, "expected " + what + " (a list), found " + describeNode(node));
  std::vector<YAML::Node> items;
  for (const auto& item : node) items.push_back(item);
  return items;
}

}  // namespace halvik::synth::score_reading
