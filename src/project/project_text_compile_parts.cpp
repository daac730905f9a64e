// The text project compiler's parts: the named spans of the timeline and the checks they
// must pass, each message at the part's place (and at the other part's, where two clash).
#include <yaml-cpp/yaml.h>

#include <optional>
#include <string>

#include "graph/stream_reader.h"
#include "project/project_text_common.h"
#include "project/project_text_compiler.h"

namespace halvik::project_text {

// ---- Parts ----

void Compiler::readParts(const YAML::Node& node) {
  if (node.IsNull()) return;
  for (const YAML::Node& item : sequenceOf(node, "a list of parts {name, start, end}")) {
    ProjectPart part;
    bool hasName = false, hasStart = false, hasEnd = false;
    for (const auto& [key, value] : entriesOf(item, "a part {name, start, end}")) {
      if (key == "name") {
        part.name = scalarOf(value, "a part name");
        hasName = true;
      } else if (key == "start") {
        part.start = floatFromBits(timeOf(value, "a start time"));
        hasStart = true;
      } else if (key == "end") {
        part.end = floatFromBits(timeOf(value, "an end time"));
        hasEnd = true;
      } else {
        fail(keyNodeOf(item, key), "unknown part key '" + key + "'; expected name, start and end");
      }
    }
    if (!hasName || !hasStart || !hasEnd) {
      fail(item, "expected a part {name: NAME, start: TIME, end: TIME}");
    }
    parts_.push_back(std::move(part));
    partPlaces_.push_back({fileName(), item.Mark()});
  }
}

void Compiler::checkParts() const {
  const std::optional<PartProblem> problem = findPartProblem(parts_);
  if (!problem) return;
  const auto& [file, mark] = partPlaces_[problem->part];
  std::string message = problem->message;
  if (problem->other) {
    const auto& [otherFile, otherMark] = partPlaces_[*problem->other];
    message += " (at " + placeOf(otherFile, otherMark) + ")";
  }
  throw TextError{file, mark, message};
}

}  // namespace halvik::project_text
