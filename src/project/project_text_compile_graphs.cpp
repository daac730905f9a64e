// The text project compiler's graphs and nodes: the operator lists of the loading and main
// graphs, each node's class, parameters, label, inputs and stored child count.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "project/project_text_common.h"
#include "project/project_text_compiler.h"

namespace halvik::project_text {

namespace {

// Index of the first stored scene in the payload, or the payload's size when there is none, which
// readNode then reports as an unknown parameter.
size_t sceneItem(const std::vector<PayloadItem>& payload) {
  for (size_t i = 0; i < payload.size(); ++i) {
    if (payload[i].kind == PayloadItem::Kind::StoredScene) return i;
  }
  return payload.size();
}

// `NAMEFile` for the string field NAME: its item.
bool textFileItem(const std::vector<PayloadItem>& payload, const std::vector<std::string>& names,
                  const std::string& key, size_t& item) {
  const size_t suffix = std::string_view(kTextFileSuffix).size();
  // The key must be longer than the suffix, so the bare suffix does not match a field with an
  // empty name.
  if (key.size() <= suffix || key.compare(key.size() - suffix, suffix, kTextFileSuffix) != 0) {
    return false;
  }
  const auto at = std::find(names.begin(), names.end(), key.substr(0, key.size() - suffix));
  const size_t found = size_t(at - names.begin());
  // A name that is not found gives names.size(), which the range test rejects before payload is
  // indexed.
  if (found >= payload.size() || payload[found].kind != PayloadItem::Kind::String) return false;
  // Written only on success: on false the caller's item keeps the value it had.
  item = found;
  return true;
}

// The start of line `line` (from 0) of text, or its end.
size_t lineStart(std::string_view text, int line) {
  size_t p = 0;
  for (int l = 0; l < line && p < text.size(); ++l) {
    const size_t next = text.find('\n', p);
    p = next == std::string_view::npos ? text.size() : next + 1;
  }
  return p;
}

}  // namespace

// ---- Texts ----

TextOrigin Compiler::textOrigin(const YAML::Node& value) const {
  const YAML::Mark mark = value.Mark();
  // YAML marks count lines and columns from 0, origins from 1. This is the answer for a plain
  // scalar, whose text starts at the mark itself.
  TextOrigin origin{fileName(), mark.line + 1, mark.column + 1, false};
  const std::string_view text = project_->text(file_);
  // A null mark has column -1, which must not be turned into a huge size_t.
  const size_t at = lineStart(text, mark.line) + size_t(std::max(0, mark.column));
  if (at >= text.size()) return origin;
  const char style = text[at];
  // The text of a quoted scalar starts one column after its opening quote.
  if (style == '"' || style == '\'') {
    ++origin.column;
    return origin;
  }
  if (style != '|' && style != '>') return origin;
  // A block: its text starts on the first line below the indicator that holds more than
  // spaces, at that line's indentation.
  int line = mark.line + 1;
  for (size_t p = lineStart(text, line); p < text.size(); p = lineStart(text, ++line)) {
    size_t q = p;
    while (q < text.size() && text[q] == ' ') ++q;
    if (q < text.size() && text[q] != '\n' && text[q] != '\r') {
      origin.line = line + 1;
      origin.column = int32_t(q - p) + 1;
      // A literal block keeps its line breaks, so later lines of the text match lines of the file.
      // A folded block joins lines, so that does not hold there.
      origin.linesKeepColumn = style == '|';
      return origin;
    }
  }
  // A block of nothing but blank lines keeps the place of its indicator.
  return origin;
}

// Fills target with the contents of a file, converted to Windows-1252, and makes that file the
// origin of the text.
void Compiler::readTextFile(const YAML::Node& node, PayloadItem& target) {
  const std::string& written = scalarOf(node, "the path of a text file");
  if (!options_.readFile) fail(node, "files cannot be read here");
  // Relative to the file that names it.
  const std::filesystem::path given(written);
  // Normalised, so "a/../x.txt" and "x.txt" named from one folder count as the same file in the
  // list below. An absolute path is kept as written.
  const std::string path =
      given.is_absolute()
          ? written
          : (std::filesystem::path(fileName()).parent_path() / given).lexically_normal().string();
  // Listed before the read, so a file that cannot be read still appears among the source files of
  // a failed compile.
  if (std::find(textFiles_.begin(), textFiles_.end(), path) == textFiles_.end()) {
    textFiles_.push_back(path);
  }
  std::string text, reason;
  if (!options_.readFile(path, text, reason))
    fail(node, "cannot read '" + written + "': " + reason);
  std::string problem;
  if (!windows1252FromUtf8(text, target.text, problem)) fail(node, path + ": " + problem);
  target.origin = TextOrigin{path, 1, 1, true};
}

// ---- Graphs and nodes ----

void Compiler::readGraph(const YAML::Node& node, GraphBuild& graph) {
  if (!node.IsDefined() || node.IsNull()) return;
  // Operators listed directly in the section are added with parent 0.
  for (const YAML::Node& item : sequenceOf(node, "a list of operators")) readNode(item, graph, 0);
}

// Adds one operator and then, by recursion, its inputs. The operator is added before its inputs
// are read, so A with inputs B and C is added in the order A, B, C.
void Compiler::readNode(const YAML::Node& node, GraphBuild& build, int32_t parent) {
  // Optional, because an absent node differs from a null one. They are filled with emplace, since
  // assigning to an existing YAML::Node would re-point the node in the parsed tree.
  std::optional<YAML::Node> classNode, body;
  if (node.IsScalar()) {
    classNode.emplace(node);
  } else if (node.IsMap() && node.size() == 1) {
    classNode.emplace(node.begin()->first);
    body.emplace(node.begin()->second);
  } else if (node.IsMap()) {
    fail(node, "expected one operator: a class name with its parameters below it, found " +
                   std::to_string(node.size()) +
                   " keys (are the parameters indented under "
                   "the class name?)");
  } else {
    fail(node,
         "expected an operator (a class name, or a class name with its parameters), "
         "found " +
             describeNode(node));
  }
  const std::string& className = scalarOf(*classNode, "an operator class name");
  const OperatorClass* c = classes_.find(className);
  if (c == nullptr) fail(*classNode, "expected an operator class name, found '" + className + "'");
  const int32_t index = build.graph->addNode(c->typeId, parent);
  // Said at the operator past the limit, not after the rest of a huge file is compiled.
  if (index > kMaxGraphOperators) {
    fail(*classNode, "more than " + std::to_string(kMaxGraphOperators) + " operators in one graph");
  }
  // The graph is told by its address, so build must be loading_ or main_ itself and not a copy.
  // The number is part of the keys in places_.
  const int graphId = &build == &loading_ ? 0 : 1;
  places_.operators[{graphId, index}] = placeOf(fileName(), classNode->Mark());
  // Starts from the class defaults, so a parameter that is not written keeps its default. The
  // payload and names run in parallel: one item number indexes both.
  std::vector<PayloadItem> payload = defaultPayload(*c);
  const std::vector<std::string> names = fieldNames(*c);

  std::optional<YAML::Node> inputs, childCount;
  // A class name with a colon and nothing below it has a null body and counts as having no
  // parameters.
  if (body && !body->IsNull() && !body->IsMap()) {
    fail(*body,
         "expected the parameters of " + className + " as a mapping, found " + describeNode(*body));
  }
  bool sceneGiven = false;
  std::set<size_t> textsGiven;
  const auto entries =
      body ? entriesOf(*body, "a mapping") : std::vector<std::pair<std::string, YAML::Node>>();
  for (const auto& [key, value] : entries) {
    if (key == kLabelKey) {
      readLabel(value, build, index);
      continue;
    }
    if (key == kInputsKey) {
      // Set aside, so that the inputs are read after this operator's own parameters wherever the
      // key stands in the mapping.
      inputs.emplace(value);
      continue;
    }
    if (key == kChildCountKey) {
      childCount.emplace(value);
      continue;
    }
    const auto at = std::find(names.begin(), names.end(), key);
    size_t item = size_t(at - names.begin());
    // A class with its own field named obj keeps that meaning; otherwise the key stands for the
    // class's stored scene.
    if (at == names.end() && key == "obj") {
      item = sceneItem(payload);
    }
    // A text may be a file of its own: `sourceFile: PATH` for the text `source`.
    const bool fromFile = at == names.end() && textFileItem(payload, names, key, item);
    if (item >= payload.size()) {
      fail(keyNodeOf(*body, key), className + " has no parameter '" + key + "' (it has " +
                                      joinNames(names) + ", and label and inputs)");
    }
    PayloadItem& target = payload[item];
    switch (target.kind) {
      case PayloadItem::Kind::Value:
        // Both lists are members that hold the places found in one value, so those of the previous
        // parameter must be dropped first.
        keyPlaces_.clear();
        curveSyncs_.clear();
        target.value = readValue(value, target.valueKind, key, c->payloadFields[item].names);
        places_.values[{graphId, index, item}] = placeOf(fileName(), value.Mark());
        for (size_t k = 0; k < keyPlaces_.size(); ++k) {
          for (size_t j = 0; j < keyPlaces_[k].size(); ++j) {
            places_.keys[{graphId, index, item, k, j}] = keyPlaces_[k][j];
          }
        }
        for (size_t k = 0; k < curveSyncs_.size(); ++k) {
          // Entries with an empty name are skipped, but k still counts them, so it remains the
          // position within the value.
          if (curveSyncs_[k].first.empty()) continue;
          places_.syncCurves.push_back(
              {curveSyncs_[k].first, graphId, index, item, k, curveSyncs_[k].second});
        }
        if (target.value.mode == 2) {
          // The target may not have been read yet, so the link waits for resolveLinks. The file is
          // stored with it, as another file may be current by then.
          pendingLinks_.push_back({&build, index, item, referenceOf(value["link"]), file_});
        }
        break;
      case PayloadItem::Kind::String: {
        // The set holds items, not keys, so `source` and `sourceFile` on one operator clash
        // although their keys differ.
        if (!textsGiven.insert(item).second) {
          fail(keyNodeOf(*body, key), "give '" + names[item] + "' once: either the text or '" +
                                          names[item] + kTextFileSuffix + "'");
        }
        if (fromFile) {
          readTextFile(value, target);
          break;
        }
        std::string problem;
        // The null test comes first, so scalarOf is not called for a missing value, which gets its
        // own message below.
        if (value.IsNull() ||
            !windows1252FromUtf8(scalarOf(value, "a string"), target.text, problem)) {
          fail(value, value.IsNull() ? "expected a string, found nothing" : problem);
        }
        target.origin = textOrigin(value);
        break;
      }
      case PayloadItem::Kind::Size: {
        const YAML::Node& list = sequenceOf(value, "a size [width, height]");
        if (list.size() != 2) fail(value, "expected a size [width, height]");
        target.width = int32_t(integerOf(list[0], INT32_MIN, INT32_MAX, "a width"));
        target.height = int32_t(integerOf(list[1], INT32_MIN, INT32_MAX, "a height"));
        break;
      }
      case PayloadItem::Kind::StoredScene:
        // Two different keys can lead to the stored scene, so a flag is needed to notice the
        // second one.
        if (sceneGiven)
          fail(value, "give the stored scene once: either 'obj' or the scene's lists");
        sceneGiven = true;
        target.scene = std::make_unique<StoredScene>();
        if (key == "obj") {
          readObj(value, *target.scene);
        } else {
          readScene(value, *target.scene);
        }
        break;
    }
  }
  // The node is looked up by index each time instead of being held by reference, because reading
  // the inputs adds nodes to the same graph.
  build.graph->node(index).payload = std::move(payload);
  if (inputs && !inputs->IsNull()) {
    for (const YAML::Node& child : sequenceOf(*inputs, "a list of input operators")) {
      readNode(child, build, index);
    }
  }
  // Checked after the inputs, since the test needs the finished list of children. An empty inputs
  // list may stand beside a stored count.
  if (childCount) {
    const int64_t word = integerOf(*childCount, INT32_MIN, 0, "a stored child count (0 or less)");
    if (!build.graph->node(index).children.empty()) {
      fail(*childCount, "a stored child count is only for operators without inputs");
    }
    build.graph->node(index).childCountWord = int32_t(word);
  }
}

void Compiler::readLabel(const YAML::Node& value, GraphBuild& build, int32_t index) {
  const std::string& label = scalarOf(value, "a label");
  int64_t number = 0;
  if (!isValidLabel(label) || parseInt64(label, number)) {
    fail(value,
         "expected a label (letters, digits, '_', '-' and '.', starting with a letter or "
         "'_'), found '" +
             label + "'");
  }
  // emplace leaves an existing entry alone, so on a clash the message can still give the place of
  // the first use. Labels belong to one graph: the loading and main graphs may use the same one.
  const auto [at, added] = build.labels.emplace(label, index);
  if (!added) {
    fail(value, "the label '" + label + "' is already used in the " + build.name + " graph (" +
                    build.labelPlaces[label] + ")");
  }
  build.labelPlaces[label] = placeOf(fileName(), value.Mark());
}

}  // namespace halvik::project_text
