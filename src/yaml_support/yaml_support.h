// Reading YAML nodes with errors that say where: an error carries the node's mark (and the
// file, once the reader that knows it fills it in), and becomes "FILE:LINE:COLUMN: message".
#pragma once

#include <yaml-cpp/yaml.h>

#include <string>
#include <string_view>

namespace halvik::yaml_support {

// An error at a node. file is empty until the code that knows which file the node came from
// fills it in.
struct NodeError {
  std::string file;
  YAML::Mark mark;
  std::string message;
};

// Throws a NodeError at node.
[[noreturn]] void fail(const YAML::Node& node, const std::string& message);

// "FILE:LINE:COLUMN" of a mark, for messages that name a second place.
std::string placeOf(const std::string& file, const YAML::Mark& mark);
// "FILE:LINE:COLUMN: message", or "FILE: message" when the mark is null; control characters
// in either are written as escapes (see printable).

std::string located(const std::string& file, const YAML::Mark& mark, const std::string& message);

// "'text'" for a scalar (its first line, at most 60 characters, then "..."), "a list", "a
// mapping" or "nothing": a message shows what was found, never a file's content.
std::string describeNode(const YAML::Node& node);

// text with its control characters (C0, DEL and C1, which a terminal would act on) written
// as \xNN, so that a message shows them instead of obeying them.
std::string printable(std::string_view text);

// The node's text; anything but a scalar fails with "expected EXPECTED, found ...".
const std::string& scalarOf(const YAML::Node& node, std::string_view expected);

}  // namespace halvik::yaml_support
