// Reading YAML nodes with located errors (see yaml_support.h).
#include "yaml_support/yaml_support.h"

#include <algorithm>

namespace halvik::yaml_support {

// Only the mark is filled in, since a node does not know its file; the empty first field is
// NodeError's file.
void fail(const YAML::Node& node, const std::string& message) {
  throw NodeError{{}, node.Mark(), message};
}

std::string placeOf(const std::string& file, const YAML::Mark& mark) {
  return file + ":" + std::to_string(mark.line + 1) + ":" + std::to_string(mark.column + 1);
}

// A null mark holds -1 for line and column and would read ":0:0", so the place is dropped. The
// file name is escaped along with the message.
std::string located(const std::string& file, const YAML::Mark& mark, const std::string& message) {
  if (mark.is_null()) return printable(file + ": " + message);
  return printable(placeOf(file, mark) + ": " + message);
}

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  auto escape = [&](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  // Bytes of other UTF-8 sequences are copied unchanged, so accented text stays readable.
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      escape(c);
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) < 0xa0) {
      // A C1 control in UTF-8.
      escape(c);
      // Advancing i consumes the second byte here: c2 85 becomes "\xc2\x85".
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string describeNode(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar: {
      constexpr size_t kShown = 60;
      const std::string& text = node.Scalar();
      // Without a newline, find gives npos and the minimum is 60, which may lie past a short text;
      // substr and the tests below allow for that.
      size_t end = std::min(text.find('\n'), kShown);
      // Not inside a UTF-8 sequence.
      while (end < text.size() && end > 0 &&
             (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
        // A two-byte character at bytes 59 and 60 moves end from 60 to 59, dropping it whole.
        --end;
      }
      return "'" + text.substr(0, end) + (end < text.size() ? "...'" : "'");
    }
    case YAML::NodeType::Sequence:
      return "a list";
    case YAML::NodeType::Map:
      return "a mapping";
    default:
      return "nothing";
  }
}

// The reference points into the node's own data, so it must not outlive that.
const std::string& scalarOf(const YAML::Node& node, std::string_view expected) {
  if (!node.IsScalar()) {
    fail(node, "expected " + std::string(expected) + ", found " + describeNode(node));
  }
  return node.Scalar();
}

}  // namespace halvik::yaml_support
