// The text project compiler's references to operators, by label or stream index: the links
// of values (resolved once every graph is read) and the connections of the graphs.
#include <yaml-cpp/yaml.h>

#include <optional>
#include <string>

#include "project/project_text_common.h"
#include "project/project_text_compiler.h"

namespace halvik::project_text {

// ---- References ----

Reference referenceOf(const YAML::Node& node) {
  Reference ref{node, true, {}, 0};
  const std::string& text = scalarOf(node, "an operator label or stream index");
  int64_t index = 0;
  // yaml-cpp tags a quoted scalar "!", so a plain 12 is stream index 12 while a quoted "12" is the
  // label 12. Text that does not parse as an integer is a label either way.
  if (node.Tag() != "!" && parseInt64(text, index)) {
    ref.byLabel = false;
    ref.index = index;
  } else {
    ref.label = text;
  }
  return ref;
}

// Turns a reference into an index without checking that an operator stands there; callers pass the
// result to requireOperator. Labels are looked up in build.labels, so the graph's labels must have
// been read before this runs.
int32_t Compiler::resolve(const Reference& ref, const GraphBuild& build) {
  if (!ref.byLabel) {
    // Checked before narrowing: 2147483648 would otherwise wrap to -2147483648 and be taken for
    // another index.
    if (ref.index < INT32_MIN || ref.index > INT32_MAX) {
      fail(ref.node, "expected a stream index, found " + std::to_string(ref.index));
    }
    return int32_t(ref.index);
  }
  const auto at = build.labels.find(ref.label);
  if (at == build.labels.end()) {
    fail(ref.node, "no operator of the " + std::string(build.name) + " graph has the label '" +
                       ref.label + "'");
  }
  return at->second;
}

// Compares with the number of nodes the graph holds at the moment of the call, so it must run
// after the graph's nodes are read.
void Compiler::requireOperator(const Reference& ref, int32_t index, const GraphBuild& build) {
  if (!designatesOperator(index, int32_t(build.graph->nodes.size()))) {
    fail(ref.node, std::to_string(index) + " designates no operator (the " + build.name +
                       " graph has " + std::to_string(build.graph->nodes.size()) + ")");
  }
}

// Runs within the file of each link (see inCurrentFile).
void Compiler::resolveLinks() {
  for (const PendingLink& link : pendingLinks_) {
    // inCurrentFile asks for the file name only after an error is caught, so file_ has to follow
    // each link for its errors to name the file that wrote it.
    file_ = link.file;
    const int32_t index = resolve(link.ref, *link.graph);
    PayloadItem& item = link.graph->graph->node(link.node).payload[link.item];
    item.value.link = index;
    // Only an index written as -1 may stay without a target. It has to leave here, since the lines
    // below fetch the node at that index.
    if (!link.ref.byLabel && index == -1) continue;  // stored as "no link"
    requireOperator(link.ref, index, *link.graph);
    const OperatorClass* target = classes_.find(link.graph->graph->node(index).typeId);
    const int n = componentCount(item.valueKind);
    const std::string what = "'" + std::string(item.name) + "' (" + valueKindName(item.valueKind) +
                             ") cannot link to a " + target->className;
    // A single component needs a float-valued target. Several components need exactly as many
    // float outputs: a value of 3 is refused by a target offering 2 or 4.
    if (n == 1 && !target->floatValued) fail(link.ref.node, what + ", which is not float-valued");
    if (n > 1 && target->floatOutputs != n) {
      fail(link.ref.node, what + ", which does not offer " + std::to_string(n) + " float outputs");
    }
  }
}

// Unlike links, connections are resolved at once, so the labels and nodes of this graph must be
// complete. An absent or empty section adds nothing.
void Compiler::readConnections(const YAML::Node& node, GraphBuild& build) {
  if (!node.IsDefined() || node.IsNull()) return;
  for (const YAML::Node& item : sequenceOf(node, "a list of connections")) {
    ConnectionRecord c;
    // The optionals tell a missing key from a given one. They are filled with emplace because
    // assigning to an existing YAML::Node changes the node it refers to.
    std::optional<YAML::Node> target, source, position;
    for (const auto& [key, value] : entriesOf(item, "a connection {target, source, position}")) {
      if (key == "target") {
        target.emplace(value);
      } else if (key == "source") {
        source.emplace(value);
      } else if (key == "position") {
        position.emplace(value);
      } else {
        fail(value, "unknown connection key '" + key + "'; expected target, source and position");
      }
    }
    if (!target || !source) {
      fail(item, "expected a connection {target: LABEL, source: LABEL, position: N}");
    }
    const Reference t = referenceOf(*target), s = referenceOf(*source);
    c.target = resolve(t, build);
    requireOperator(t, c.target, build);
    c.source = resolve(s, build);
    requireOperator(s, c.source, build);
    // Without a position the record keeps its default one.
    if (position) c.position = indexOf(*position, "an input position");
    build.graph->connections.connections.push_back(c);
  }
}

}  // namespace halvik::project_text
