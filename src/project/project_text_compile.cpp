// The text project format's compiler: project text (YAML, read with yaml-cpp) to a
// StreamDocument and its bytes (see project_text.h). The files of the project are gathered
// by ProjectComposition; this gives their sections meaning. Every error carries the file,
// line and column of the offending YAML node.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>

#include "graph/project_annotations.h"
#include "graph/stream_reader.h"
#include "graph/value_operators.h"
#include "project/project_composition.h"
#include "project/project_text.h"
#include "project/project_text_common.h"
#include "project/project_text_yaml.h"

namespace halvik {

using namespace project_text;

namespace {

// A reference to an operator: a label, or a stream index written as an integer.
struct Reference {
  YAML::Node node;
  bool byLabel = true;
  std::string label;
  int64_t index = 0;
};

Reference referenceOf(const YAML::Node& node) {
  Reference ref{node, true, {}, 0};
  const std::string& text = scalarOf(node, "an operator label or stream index");
  int64_t index = 0;
  if (node.Tag() != "!" && parseInt64(text, index)) {
    ref.byLabel = false;
    ref.index = index;
  } else {
    ref.label = text;
  }
  return ref;
}

struct GraphBuild {
  StreamGraph* graph = nullptr;
  const char* name = "";
  std::map<std::string, int32_t> labels;
  std::map<std::string, std::string> labelPlaces;  // label -> FILE:LINE:COLUMN
};

// A node's file and position, for messages that name a second place.
using Place = std::pair<std::string, YAML::Mark>;

// A track as the files write it: unnamed (one list of clips) or named (merged).
struct TrackBuild {
  std::string name;  // empty for an unnamed track
  TrackRecord track;
  std::vector<Place> clipPlaces;
};

struct PendingLink {
  GraphBuild* graph;
  int32_t node;
  size_t item;
  Reference ref;
  size_t file;
};

class Compiler {
 public:
  Compiler(const OperatorRegistry& classes, const ProjectTextOptions& options)
      : classes_(classes), options_(options) {}

  std::unique_ptr<StreamDocument> run(const ProjectComposition& project) {
    project_ = &project;
    doc_ = std::make_unique<StreamDocument>();
    loading_.graph = &doc_->loading;
    loading_.name = "loading";
    main_.graph = &doc_->main;
    main_.name = "main";
    // The tempo first: every time in every file may be written in bars and beats.
    if (const SectionValue* tempo = project.single("tempo")) {
      within(*tempo, [&] { readTempo(tempo->value); });
    }
    if (const SectionValue* loading = project.single("loading")) {
      within(*loading, [&] { readGraph(loading->value, loading_); });
    }
    for (const SectionValue& main : project.values("main")) {
      within(main, [&] { readGraph(main.value, main_); });
    }
    for (const SectionValue& c : project.values("loadingConnections")) {
      within(c, [&] { readConnections(c.value, loading_); });
    }
    for (const SectionValue& c : project.values("connections")) {
      within(c, [&] { readConnections(c.value, main_); });
    }
    inCurrentFile([&] { resolveLinks(); });
    for (const SectionValue& tracks : project.values("tracks")) {
      within(tracks, [&] { readTracks(tracks.value); });
    }
    finishTracks();
    for (const SectionValue& parts : project.values("parts")) {
      within(parts, [&] { readParts(parts.value); });
    }
    checkParts();
    if (const SectionValue* settings = project.single("settings")) {
      within(*settings, [&] { readSettings(settings->value); });
    }
    bool lengthGiven = false;
    if (const SectionValue* raw = project.single("raw")) {
      within(*raw, [&] { lengthGiven = readRaw(raw->value); });
    }
    appendAnnotations();
    if (!lengthGiven) finishStreamLength(*doc_);
    if (const SectionValue* music = project.single("music")) {
      within(*music, [&] { readMusic(music->value); });
    }
    if (const SectionValue* length = project.single("length")) {
      within(*length, [&] {
        length_ = double(floatFromBits(timeOf(length->value, "the project's length in seconds")));
        if (!std::isfinite(*length_) || !(*length_ > 0.0)) {
          fail(length->value, "expected the project's length above 0 seconds, found " +
                                  describeNode(length->value));
        }
      });
    }
    return std::move(doc_);
  }

  const std::string& music() const { return music_; }
  const std::optional<double>& length() const { return length_; }

  std::map<std::string, int32_t> mainLabels() const { return main_.labels; }
  SourcePlaces& places() { return places_; }
  // The name of each track of the stream, in stream order ("" for an unnamed track).
  const std::vector<std::string>& trackNames() const { return trackNames_; }
  // The OBJ files read, as opened.
  const std::vector<std::string>& objFiles() const { return objFiles_; }

 private:
  // Runs f on a section's value, with errors and relative paths in the section's file.
  template <class F>
  void within(const SectionValue& section, F&& f) {
    file_ = section.file;
    inCurrentFile(f);
  }
  // Runs f; an error of f that names no file is put in the file f was working in last.
  template <class F>
  void inCurrentFile(F&& f) {
    try {
      f();
    } catch (TextError& e) {
      if (e.file.empty()) e.file = fileName();
      throw;
    }
  }
  const std::string& fileName() const { return project_->fileName(file_); }

  // ---- Music ----

  // The path as written, relative to the folder of the file that names it.
  void readMusic(const YAML::Node& node) {
    const std::string& written = scalarOf(node, "a music file (an Ogg file or a score)");
    if (written.empty()) fail(node, "expected a music file (an Ogg file or a score)");
    const std::filesystem::path path(written);
    music_ = path.is_absolute() ? written
                                : (std::filesystem::path(fileName()).parent_path() / path).string();
  }

  // ---- Tempo ----

  void readTempo(const YAML::Node& node) {
    Tempo tempo;
    bool bpmGiven = false;
    for (const auto& [key, value] : entriesOf(node, "a tempo {bpm: N, beatsPerBar: N}")) {
      if (key == "bpm") {
        tempo.beatsPerMinute = floatFromBits(floatBitsOf(value, "beats per minute"));
        if (!std::isfinite(tempo.beatsPerMinute) || !(tempo.beatsPerMinute > 0.0f)) {
          fail(value, "expected beats per minute above 0, found " + describeNode(value));
        }
        bpmGiven = true;
      } else if (key == "beatsPerBar") {
        tempo.beatsPerBar = int32_t(integerOf(value, 1, INT32_MAX, "beats per bar"));
      } else {
        fail(keyNodeOf(node, key), "unknown tempo key '" + key + "'; expected bpm and beatsPerBar");
      }
    }
    if (!bpmGiven) fail(node, "expected a tempo {bpm: N, beatsPerBar: N}");
    tempo_ = tempo;
  }

  uint32_t timeOf(const YAML::Node& node, const char* expected) const {
    return timeBitsOf(node, tempo_, expected);
  }
  // ---- Graphs and nodes ----

  void readGraph(const YAML::Node& node, GraphBuild& graph) {
    if (!node.IsDefined() || node.IsNull()) return;
    for (const YAML::Node& item : sequenceOf(node, "a list of operators")) readNode(item, graph, 0);
  }

  void readNode(const YAML::Node& node, GraphBuild& build, int32_t parent) {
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
    if (c == nullptr)
      fail(*classNode, "expected an operator class name, found '" + className + "'");
    const int32_t index = build.graph->addNode(c->typeId, parent);
    const int graphId = &build == &loading_ ? 0 : 1;
    places_.operators[{graphId, index}] = placeOf(fileName(), classNode->Mark());
    std::vector<PayloadItem> payload = defaultPayload(*c);
    const std::vector<std::string> names = fieldNames(*c);

    std::optional<YAML::Node> inputs, childCount;
    if (body && !body->IsNull() && !body->IsMap()) {
      fail(*body, "expected the parameters of " + className + " as a mapping, found " +
                      describeNode(*body));
    }
    bool sceneGiven = false;
    const auto entries =
        body ? entriesOf(*body, "a mapping") : std::vector<std::pair<std::string, YAML::Node>>();
    for (const auto& [key, value] : entries) {
      if (key == kLabelKey) {
        readLabel(value, build, index);
        continue;
      }
      if (key == kInputsKey) {
        inputs.emplace(value);
        continue;
      }
      if (key == kChildCountKey) {
        childCount.emplace(value);
        continue;
      }
      const auto at = std::find(names.begin(), names.end(), key);
      size_t item = size_t(at - names.begin());
      if (at == names.end() && key == "obj") {
        item = sceneItem(payload);
      }
      if (item >= payload.size()) {
        fail(keyNodeOf(*body, key), className + " has no parameter '" + key + "' (it has " +
                                        joinNames(names) + ", and label and inputs)");
      }
      PayloadItem& target = payload[item];
      switch (target.kind) {
        case PayloadItem::Kind::Value:
          keyPlaces_.clear();
          target.value = readValue(value, target.valueKind, key, c->payloadFields[item].names);
          places_.values[{graphId, index, item}] = placeOf(fileName(), value.Mark());
          for (size_t k = 0; k < keyPlaces_.size(); ++k) {
            for (size_t j = 0; j < keyPlaces_[k].size(); ++j) {
              places_.keys[{graphId, index, item, k, j}] = keyPlaces_[k][j];
            }
          }
          if (target.value.mode == 2) {
            pendingLinks_.push_back({&build, index, item, referenceOf(value["link"]), file_});
          }
          break;
        case PayloadItem::Kind::String: {
          std::string problem;
          if (value.IsNull() ||
              !windows1252FromUtf8(scalarOf(value, "a string"), target.text, problem)) {
            fail(value, value.IsNull() ? "expected a string, found nothing" : problem);
          }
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
    build.graph->node(index).payload = std::move(payload);
    if (inputs && !inputs->IsNull()) {
      for (const YAML::Node& child : sequenceOf(*inputs, "a list of input operators")) {
        readNode(child, build, index);
      }
    }
    if (childCount) {
      const int64_t word = integerOf(*childCount, INT32_MIN, 0, "a stored child count (0 or less)");
      if (!build.graph->node(index).children.empty()) {
        fail(*childCount, "a stored child count is only for operators without inputs");
      }
      build.graph->node(index).childCountWord = int32_t(word);
    }
  }

  static size_t sceneItem(const std::vector<PayloadItem>& payload) {
    for (size_t i = 0; i < payload.size(); ++i) {
      if (payload[i].kind == PayloadItem::Kind::StoredScene) return i;
    }
    return payload.size();
  }

  void readLabel(const YAML::Node& value, GraphBuild& build, int32_t index) {
    const std::string& label = scalarOf(value, "a label");
    int64_t number = 0;
    if (!isValidLabel(label) || parseInt64(label, number)) {
      fail(value,
           "expected a label (letters, digits, '_', '-' and '.', starting with a letter or "
           "'_'), found '" +
               label + "'");
    }
    const auto [at, added] = build.labels.emplace(label, index);
    if (!added) {
      fail(value, "the label '" + label + "' is already used in the " + build.name + " graph (" +
                      build.labelPlaces[label] + ")");
    }
    build.labelPlaces[label] = placeOf(fileName(), value.Mark());
  }

  // ---- Values ----

  ValueRecord readValue(const YAML::Node& node, ValueKind kind, const std::string& name,
                        std::span<const NamedValue> names = {}) {
    ValueRecord v;
    const int n = componentCount(kind);
    if (node.IsScalar()) {
      if (n != 1) {
        fail(node, "expected " + std::to_string(n) + " components for '" + name + "' (" +
                       valueKindName(kind) + "), found one value");
      }
      v.constant[0] = names.empty() ? componentBits(node, kind) : namedBits(node, name, names);
      return v;
    }
    if (node.IsSequence()) {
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
                     "{link: LABEL} or {mode: N}), found " +
                     describeNode(node));
    }
    if (node["link"]) {
      if (node.size() != 1) fail(node, "a link takes no other keys");
      v.mode = 2;
      return v;
    }
    if (node["mode"]) {
      if (node.size() != 1) fail(node, "a value record mode takes no other keys");
      v.mode = uint8_t(integerOf(node["mode"], 3, 255, "an unknown value record mode"));
      return v;
    }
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
    if (n != 1) {
      fail(node, "expected {curves: [...]} with " + std::to_string(n) + " curves for '" + name +
                     "' (" + valueKindName(kind) + ")");
    }
    v.curves.push_back(readCurve(node));
    return v;
  }

  static uint32_t componentBits(const YAML::Node& node, ValueKind kind) {
    if (isFloatKind(kind)) return floatBitsOf(node);
    if (kind == ValueKind::Color) return uint32_t(integerOf(node, 0, 255, "a colour byte"));
    return uint32_t(int32_t(integerOf(node, INT32_MIN, INT32_MAX, "a 32-bit integer")));
  }

  // An enumerated Int parameter: one of its names, or a number (any 32-bit integer, since
  // stored streams may hold values without a name).
  static uint32_t namedBits(const YAML::Node& node, const std::string& parameter,
                            std::span<const NamedValue> names) {
    if (node.Tag() != "!") {
      if (const NamedValue* named = valueOfName(names, node.Scalar())) {
        return uint32_t(named->value);
      }
    }
    int64_t value = 0;
    if (!parseInt64(node.Scalar(), value)) {
      fail(node, "expected one of " + namedValuesText(names) + " for '" + parameter + "', found " +
                     describeNode(node));
    }
    return componentBits(node, ValueKind::Int);
  }

  static uint32_t mappingOf(const YAML::Node& node) {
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

  AnimationRecord readCurve(const YAML::Node& node) {
    AnimationRecord curve;
    std::optional<YAML::Node> keys, keyCount;
    bool interpolatorGiven = false;
    for (const auto& [key, value] : entriesOf(node, "a curve mapping")) {
      bool named = false;
      for (uint32_t k = 0; k < 3; ++k) {
        if (key == kInterpolatorNames[k]) {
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
      } else {
        fail(value, "unknown curve key '" + key +
                        "'; expected linear, spline or step with the "
                        "keys, before, after (or interpolator, keys, keyCount)");
      }
    }
    if (!keys || !interpolatorGiven) {
      fail(node, "expected a curve: {linear: KEYS}, {spline: KEYS} or {step: KEYS}");
    }
    std::vector<std::string>& keyPlaces = keyPlaces_.emplace_back();
    if (!keys->IsNull()) {
      for (const YAML::Node& key : sequenceOf(*keys, "a list of keys [time, value]")) {
        curve.keys.push_back(readKey(key));
        keyPlaces.push_back(placeOf(fileName(), key.Mark()));
      }
    }
    if (keyCount) {
      const int64_t word = integerOf(*keyCount, INT32_MIN, 0, "a stored key count (0 or less)");
      if (!curve.keys.empty())
        fail(*keyCount, "a stored key count is only for curves without keys");
      curve.keyCountWord = int32_t(word);
    }
    return curve;
  }

  std::array<uint32_t, 5> readKey(const YAML::Node& node) const {
    std::array<uint32_t, 5> key{};
    const char* expected =
        "a key [time, value], [time, value, {tension: T, continuity: C, bias: B}] or "
        "[time, value, tension, continuity, bias]";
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

  // ---- Stored scenes ----

  template <class F>
  static void eachOf(const YAML::Node& node, const char* expected, F&& f) {
    for (const YAML::Node& item : sequenceOf(node, expected)) f(item);
  }

  static std::vector<uint32_t> indexList(const YAML::Node& node, const char* expected) {
    std::vector<uint32_t> list;
    eachOf(node, expected, [&](const YAML::Node& i) { list.push_back(indexOf(i, "an index")); });
    return list;
  }

  static float floatOf(const YAML::Node& node) { return floatFromBits(floatBitsOf(node)); }

  void readScene(const YAML::Node& node, StoredScene& s) {
    auto tuple = [](const YAML::Node& item, size_t n, const char* expected) -> const YAML::Node& {
      if (!item.IsSequence() || item.size() != n) {
        fail(item, std::string("expected ") + expected + ", found " + describeNode(item));
      }
      return item;
    };
    for (const auto& [key, value] : entriesOf(node, "a stored scene mapping")) {
      if (key == "positions" || key == "normals") {
        auto& list = key == "positions" ? s.positions : s.normals;
        eachOf(value, "a list of [x, y, z]", [&](const YAML::Node& item) {
          tuple(item, 3, "[x, y, z]");
          list.push_back({floatOf(item[0]), floatOf(item[1]), floatOf(item[2])});
        });
      } else if (key == "colours") {
        eachOf(value, "a list of [r, g, b, a]", [&](const YAML::Node& item) {
          tuple(item, 4, "[r, g, b, a]");
          uint8_t c[4];
          for (size_t k = 0; k < 4; ++k)
            c[k] = uint8_t(integerOf(item[k], 0, 255, "a colour byte"));
          s.colors.push_back({c[0], c[1], c[2], c[3]});
        });
      } else if (key == "texCoords") {
        eachOf(value, "a list of [u, v]", [&](const YAML::Node& item) {
          tuple(item, 2, "[u, v]");
          s.texCoords.push_back({floatOf(item[0]), floatOf(item[1])});
        });
      } else if (key == "corners") {
        eachOf(value, "a list of corners", [&](const YAML::Node& item) {
          tuple(item, 4, "a corner [position, normal, colour, [texture coordinates...]]");
          const std::vector<uint32_t> tex =
              indexList(item[3], "a list of texture-coordinate indices");
          s.addCorner(indexOf(item[0], "a position index"), indexOf(item[1], "a normal index"),
                      indexOf(item[2], "a colour index"), tex);
        });
      } else if (key == "faces") {
        eachOf(value, "a list of faces", [&](const YAML::Node& item) {
          s.addFace(indexList(item, "a face: a list of corner indices"));
        });
      } else if (key == "objects") {
        eachOf(value, "a list of objects", [&](const YAML::Node& item) {
          s.addObject(indexList(item, "an object: a list of face indices"));
        });
      } else if (key == "negativeCounts") {
        eachOf(value, "a list of [site, element, count]", [&](const YAML::Node& item) {
          tuple(item, 3, "[site, element, count]");
          const auto site = countSiteFromName(scalarOf(item[0], "a count site"));
          if (!site) fail(item[0], "expected a count site name, found " + describeNode(item[0]));
          s.negativeCounts.push_back(
              {*site, indexOf(item[1], "an element index"),
               int32_t(integerOf(item[2], INT32_MIN, -1, "a negative count"))});
        });
      } else {
        fail(value, "unknown stored-scene list '" + key +
                        "'; expected positions, normals, colours, "
                        "texCoords, corners, faces, objects or negativeCounts");
      }
    }
  }

  void readObj(const YAML::Node& node, StoredScene& scene) {
    const std::string& written = scalarOf(node, "the path of a Wavefront OBJ file");
    if (!options_.loadObj) fail(node, "OBJ files cannot be read here");
    // Relative to the file that names it.
    const std::filesystem::path given(written);
    const std::string path =
        given.is_absolute()
            ? written
            : (std::filesystem::path(fileName()).parent_path() / given).lexically_normal().string();
    if (std::find(objFiles_.begin(), objFiles_.end(), path) == objFiles_.end()) {
      objFiles_.push_back(path);
    }
    std::string error;
    if (!options_.loadObj(path, scene, error)) fail(node, error);
  }

  // ---- References ----

  int32_t resolve(const Reference& ref, const GraphBuild& build) {
    if (!ref.byLabel) {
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

  void requireOperator(const Reference& ref, int32_t index, const GraphBuild& build) {
    if (!designatesOperator(index, int32_t(build.graph->nodes.size()))) {
      fail(ref.node, std::to_string(index) + " designates no operator (the " + build.name +
                         " graph has " + std::to_string(build.graph->nodes.size()) + ")");
    }
  }

  // Runs within the file of each link (see inCurrentFile).
  void resolveLinks() {
    for (const PendingLink& link : pendingLinks_) {
      file_ = link.file;
      const int32_t index = resolve(link.ref, *link.graph);
      PayloadItem& item = link.graph->graph->node(link.node).payload[link.item];
      item.value.link = index;
      if (!link.ref.byLabel && index == -1) continue;  // stored as "no link"
      requireOperator(link.ref, index, *link.graph);
      const OperatorClass* target = classes_.find(link.graph->graph->node(index).typeId);
      const int n = componentCount(item.valueKind);
      const std::string what = "'" + std::string(item.name) + "' (" +
                               valueKindName(item.valueKind) + ") cannot link to a " +
                               target->className;
      if (n == 1 && !target->floatValued) fail(link.ref.node, what + ", which is not float-valued");
      if (n > 1 && target->floatOutputs != n) {
        fail(link.ref.node,
             what + ", which does not offer " + std::to_string(n) + " float outputs");
      }
    }
  }

  void readConnections(const YAML::Node& node, GraphBuild& build) {
    if (!node.IsDefined() || node.IsNull()) return;
    for (const YAML::Node& item : sequenceOf(node, "a list of connections")) {
      ConnectionRecord c;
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
      if (position) c.position = indexOf(*position, "an input position");
      build.graph->connections.connections.push_back(c);
    }
  }

  // ---- Tracks ----

  // A track is a list of clips (a track of its own), or {name: NAME, clips: [...]}: the
  // clips of every track of that name, in every file, in merge order, make one track.
  void readTracks(const YAML::Node& node) {
    if (!node.IsDefined() || node.IsNull()) return;
    for (const YAML::Node& trackNode : sequenceOf(node, "a list of tracks")) {
      if (trackNode.IsMap()) {
        readNamedTrack(trackNode);
        continue;
      }
      if (!trackNode.IsSequence()) {
        fail(trackNode, "expected a track: a list of clips, or {name: NAME, clips: [...]}, found " +
                            describeNode(trackNode));
      }
      TrackBuild& track = tracks_.emplace_back();
      for (const YAML::Node& clipNode : trackNode) addClip(track, clipNode);
      if (track.track.clips.empty()) fail(trackNode, "expected a track with at least one clip");
    }
  }

  void readNamedTrack(const YAML::Node& node) {
    std::optional<YAML::Node> name, clips;
    for (const auto& [key, value] : entriesOf(node, "a track {name, clips}")) {
      if (key == "name") {
        name.emplace(value);
      } else if (key == "clips") {
        clips.emplace(value);
      } else {
        fail(keyNodeOf(node, key), "unknown track key '" + key + "'; expected name and clips");
      }
    }
    if (!name) fail(node, "expected a named track {name: NAME, clips: [...]}");
    const std::string& trackName = scalarOf(*name, "a track name");
    if (trackName.empty()) fail(*name, "expected a track name, found an empty one");
    auto [at, added] = namedTracks_.emplace(trackName, tracks_.size());
    if (added) tracks_.emplace_back().name = trackName;
    TrackBuild& track = tracks_[at->second];
    if (!clips || clips->IsNull()) return;
    for (const YAML::Node& clipNode : sequenceOf(*clips, "a list of clips")) {
      addClip(track, clipNode);
    }
  }

  void addClip(TrackBuild& track, const YAML::Node& node) {
    track.track.clips.push_back(readClip(node));
    track.clipPlaces.push_back({fileName(), node.Mark()});
  }

  // A named track without clips adds nothing (a root file may name the tracks only, to fix
  // their drawing order); clips of a named track must not overlap, since a track shows only
  // the first clip that covers a time.
  void finishTracks() {
    for (TrackBuild& build : tracks_) {
      if (build.track.clips.empty()) continue;
      if (!build.name.empty()) checkOverlaps(build);
      const size_t track = doc_->tracks.size();
      for (size_t k = 0; k < build.clipPlaces.size(); ++k) {
        places_.clips[{track, k}] = placeOf(build.clipPlaces[k].first, build.clipPlaces[k].second);
      }
      doc_->tracks.push_back(std::move(build.track));
      trackNames_.push_back(build.name);
    }
  }

  static void checkOverlaps(const TrackBuild& build) {
    const std::vector<ClipRecord>& clips = build.track.clips;
    const auto overlaps = overlappingClips(clips);
    if (overlaps.empty()) return;
    const auto [later, earlier] = overlaps.front();
    auto span = [&](size_t k) {
      return formatFloatBits(clips[k].startBits) + " s .. " + formatFloatBits(clips[k].endBits) +
             " s";
    };
    const auto& [file, mark] = build.clipPlaces[later];
    const auto& [earlierFile, earlierMark] = build.clipPlaces[earlier];
    throw TextError{file, mark,
                    "this clip (" + span(later) + ") overlaps the clip at " +
                        placeOf(earlierFile, earlierMark) + " (" + span(earlier) +
                        ") in the track '" + build.name + "'; a track shows one clip at a time"};
  }

  // ---- Parts ----

  void readParts(const YAML::Node& node) {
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
          fail(keyNodeOf(item, key),
               "unknown part key '" + key + "'; expected name, start and end");
        }
      }
      if (!hasName || !hasStart || !hasEnd) {
        fail(item, "expected a part {name: NAME, start: TIME, end: TIME}");
      }
      parts_.push_back(std::move(part));
      partPlaces_.push_back({fileName(), item.Mark()});
    }
  }

  void checkParts() const {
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

  // ---- Annotations ----

  // A project with a tempo or parts keeps them, and every label, after the settings block.
  void appendAnnotations() {
    if (!tempo_ && parts_.empty()) return;
    if (!doc_->trailing.empty()) {
      const SectionValue* raw = project_->single("raw");
      throw TextError{project_->fileName(raw->file), raw->key.Mark(),
                      "'raw: trailing' cannot be combined with a tempo or parts, which are kept "
                      "where the trailing bytes would go"};
    }
    ProjectAnnotations annotations;
    annotations.tempo = tempo_;
    annotations.parts = parts_;
    for (const auto& [label, index] : loading_.labels) annotations.loadingLabels[index] = label;
    for (const auto& [label, index] : main_.labels) annotations.mainLabels[index] = label;
    doc_->trailing = encodeProjectAnnotations(annotations);
  }

  ClipRecord readClip(const YAML::Node& node) {
    ClipRecord clip;
    clip.timeScaleBits = bitsFromFloat(1.0f);
    bool hasOperator = false, hasStart = false, hasEnd = false;
    for (const auto& [key, value] : entriesOf(node, "a clip {operator, start, end}")) {
      if (key == "operator") {
        const Reference ref = referenceOf(value);
        clip.operatorIndex = resolve(ref, main_);
        requireOperator(ref, clip.operatorIndex, main_);
        hasOperator = true;
      } else if (key == "start") {
        clip.startBits = timeOf(value, "a start time");
        hasStart = true;
      } else if (key == "end") {
        clip.endBits = timeOf(value, "an end time");
        hasEnd = true;
      } else if (key == "localStart") {
        clip.localStartBits = timeOf(value, "a local start time");
      } else if (key == "timeScale") {
        clip.timeScaleBits = floatBitsOf(value, "a time scale");
      } else {
        fail(value, "unknown clip key '" + key +
                        "'; expected operator, start, end, localStart "
                        "and timeScale");
      }
    }
    if (!hasOperator || !hasStart || !hasEnd) {
      fail(node, "expected a clip {operator: LABEL, start: SECONDS, end: SECONDS}");
    }
    return clip;
  }

  void readSettings(const YAML::Node& node) {
    if (!node.IsDefined() || node.IsNull()) return;
    const YAML::Node& list = sequenceOf(node, "a list of the settings operators");
    if (list.size() >= 1 && list.size() <= 3) {
      fail(node,
           "expected the four settings operators (samples, aspect ratio, MSLinear, "
           "quality), found " +
               std::to_string(list.size()));
    }
    for (const YAML::Node& item : list) {
      const Reference ref = referenceOf(item);
      const int32_t index = resolve(ref, main_);
      requireOperator(ref, index, main_);
      doc_->settings.indices.push_back(index);
    }
  }

  // Returns whether a stream length was given.
  bool readRaw(const YAML::Node& node) {
    bool lengthGiven = false;
    auto word = [](const YAML::Node& v) {
      return int32_t(integerOf(v, INT32_MIN, 0, "a stored count (0 or less)"));
    };
    for (const auto& [key, value] : entriesOf(node, "a mapping of stored words")) {
      if (key == "streamLength") {
        doc_->streamLength = uint32_t(integerOf(value, 0, UINT32_MAX, "a stream length"));
        lengthGiven = true;
      } else if (key == "loadingRootCount") {
        doc_->loading.rootCountWord = word(value);
      } else if (key == "loadingConnectionCount") {
        doc_->loading.connections.countWord = word(value);
      } else if (key == "mainRootCount") {
        doc_->main.rootCountWord = word(value);
      } else if (key == "connectionCount") {
        doc_->main.connections.countWord = word(value);
      } else if (key == "trackEnd") {
        doc_->trackEndWord = word(value);
      } else if (key == "settingsCount") {
        doc_->settings.countWord = word(value);
      } else if (key == "trailing") {
        readTrailing(value);
      } else {
        fail(value, "unknown raw word '" + key + "'");
      }
    }
    return lengthGiven;
  }

  void readTrailing(const YAML::Node& value) {
    const std::string& hex = scalarOf(value, "hexadecimal bytes");
    if (hex.size() % 2 != 0) fail(value, "expected hexadecimal bytes (two digits each)");
    for (size_t i = 0; i < hex.size(); i += 2) {
      uint8_t byte = 0;
      const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
      if (ec != std::errc() || end != hex.data() + i + 2) {
        fail(value, "expected hexadecimal bytes (two digits each)");
      }
      doc_->trailing.push_back(byte);
    }
  }

  const OperatorRegistry& classes_;
  const ProjectTextOptions& options_;
  const ProjectComposition* project_ = nullptr;
  size_t file_ = 0;  // the file whose nodes are being read
  std::unique_ptr<StreamDocument> doc_;
  GraphBuild loading_, main_;
  std::vector<PendingLink> pendingLinks_;
  std::optional<Tempo> tempo_;
  std::string music_;
  std::optional<double> length_;
  std::vector<TrackBuild> tracks_;
  std::map<std::string, size_t> namedTracks_;  // name -> index in tracks_
  std::vector<std::string> trackNames_;        // of the stream's tracks, in order
  std::vector<ProjectPart> parts_;
  std::vector<Place> partPlaces_;
  std::vector<std::string> objFiles_;
  SourcePlaces places_;
  std::vector<std::vector<std::string>> keyPlaces_;  // of the value being read, per curve
};

}  // namespace

CompiledProject compileProjectText(std::string_view text, const std::string& fileName,
                                   const OperatorRegistry& registry,
                                   const ProjectTextOptions& options) {
  CompiledProject result;
  Compiler compiler(registry, options);
  ProjectComposition project(options.readFile);
  std::unique_ptr<StreamDocument> document;
  auto sourceFiles = [&] {
    result.sourceFiles = project.files();
    const std::vector<std::string>& objFiles = compiler.objFiles();
    result.sourceFiles.insert(result.sourceFiles.end(), objFiles.begin(), objFiles.end());
  };
  try {
    project.read(text, fileName);
    document = compiler.run(project);
  } catch (const TextError& e) {
    result.error = located(e.file.empty() ? fileName : e.file, e.mark, e.message);
    sourceFiles();
    return result;
  } catch (const YAML::Exception& e) {
    result.error = located(fileName, e.mark, "invalid YAML: " + e.msg);
    sourceFiles();
    return result;
  }
  sourceFiles();
  result.bytes = writeStreamDocument(*document);
  // What the stream grammar checks beyond the text (input positions, cycles, counts).
  const StreamParseResult check = parseStreamDocument(result.bytes, registry);
  if (check.document == nullptr) {
    result.bytes.clear();
    result.error = fileName + ": the project does not make a valid stream: " + check.error;
    return result;
  }
  result.document = std::move(document);
  result.mainLabels = compiler.mainLabels();
  result.music = compiler.music();
  result.length = compiler.length();
  result.places = std::move(compiler.places());
  result.trackNames = compiler.trackNames();
  return result;
}

}  // namespace halvik
