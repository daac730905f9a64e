// Reading YAML nodes with located errors (see yaml_support.h).
#include "yaml_support/yaml_support.h"

namespace halvik::yaml_support {

// Raises errors that carry a node's mark, and words nodes and places for the messages. scalarOf is
// the checked way to a node's text and fails through fail; the file name stays empty here, and
// located joins it to the message later.
void fail(const YAML::Node& node, const std::string& message) {
  throw NodeError{{}, node.Mark(), message};
}

std::string placeOf(const std::string& file, const YAML::Mark& mark) {
  return file + ":" + std::to_string(mark.line + 1) + ":" + std::to_string(mark.column + 1);
}

std::string located(const std::string& file, const YAML::Mark& mark, const std::string& message) {
  if (mark.is_null()) return file + ": " + message;
  return placeOf(file, mark) + ": " + message;
}

std::string describeNode(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      return "'" + node.Scalar() + "'";
    case YAML::NodeType::Sequence:
      return "a list";
    case YAML::NodeType::Map:
      return "a mapping";
    // Covers both null and undefined nodes.
    default:
      return "nothing";
  }
}

const std::string& scalarOf(const YAML::Node& node, std::string_view expected) {
  if (!node.IsScalar()) {
    fail(node, "expected " + std::string(expected) + ", found " + describeNode(node));
  }
  return node.Scalar();
}

}  // namespace halvik::yaml_support
