// The text project format's decompiler: a StreamDocument as project text (see
// project_text.h). Values equal to their class default are left out; operators that
// something refers to get generated labels, unless the stream keeps its own labels in its
// annotations (then the stored labels are written, and operators without one are referred
// to by stream index); stream oddities are written so that compiling the text gives back
// the same bytes.
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "graph/project_annotations.h"
#include "graph/stream_reader.h"
#include "graph/value_operators.h"
#include "project/project_text.h"
#include "project/project_text_common.h"

namespace halvik {

using namespace project_text;

namespace {

using Labels = std::map<int32_t, std::string>;

constexpr size_t kMaxFlowLine = 100;

std::string spaces(int n) {
  return std::string(size_t(n), ' ');
}

// The reverse of the compiler's componentBits: a colour keeps its low byte, so 0x1FF gives 255,
// and an integer is written signed, so 0xFFFFFFFF gives -1.
std::string componentText(ValueKind kind, uint32_t bits) {
  if (isFloatKind(kind)) return formatFloatBits(bits);
  if (kind == ValueKind::Color) return std::to_string(bits & 0xFFu);
  return std::to_string(static_cast<int32_t>(bits));
}

// Tension, continuity and bias are written by name and only when their bits are not 0, since
// readKey fills missing ones with 0. The test is on bits, so a negative zero (0x80000000) is still
// written.
std::string keyText(const std::array<uint32_t, 5>& key) {
  std::string text = "[" + formatFloatBits(key[0]) + ", " + formatFloatBits(key[1]);
  static constexpr const char* kNames[3] = {"tension", "continuity", "bias"};
  std::string extra;
  for (size_t k = 0; k < 3; ++k) {
    if (key[2 + k] == 0) continue;
    if (!extra.empty()) extra += ", ";
    extra += std::string(kNames[k]) + ": " + formatFloatBits(key[2 + k]);
  }
  if (!extra.empty()) text += ", {" + extra + "}";
  return text + "]";
}

// Mappings of 4 and up have no name and are written as numbers, which mappingOf accepts.
std::string mappingText(uint32_t mapping) {
  return mapping < 4 ? kMappingNames[mapping] : std::to_string(mapping);
}

// Gives one flow mapping on a single line, which valueFlow and the curves list in bodyEntries both
// rely on. An interpolator with a name uses the short form, such as {step: [...]}; kind 5 becomes
// {interpolator: 5, keys: [...]}.
std::string curveText(const AnimationRecord& curve) {
  std::string keys = "[";
  for (size_t i = 0; i < curve.keys.size(); ++i) {
    if (i > 0) keys += ", ";
    keys += keyText(curve.keys[i]);
  }
  keys += "]";
  std::string text = "{";
  if (curve.interpolator < 3) {
    text += std::string(kInterpolatorNames[curve.interpolator]) + ": " + keys;
  } else {
    text += "interpolator: " + std::to_string(curve.interpolator) + ", keys: " + keys;
  }
  if (curve.before != 0) text += ", before: " + mappingText(curve.before);
  if (curve.after != 0) text += ", after: " + mappingText(curve.after);
  // The count word is written only for a curve without keys, the one case in which readCurve takes
  // it back.
  if (curve.keys.empty() && curve.keyCountWord != 0) {
    text += ", keyCount: " + std::to_string(curve.keyCountWord);
  }
  return text + "}";
}

// Decides whether a value can be left out. Only two constants can be equal; a curve, link or bare
// mode on either side makes the result false, so the value is written. Constants are compared as
// bits, so 0.0 and -0.0 differ, and components beyond the kind's count are ignored.
bool sameValue(const PayloadItem& item, const PayloadItem& defaults) {
  if (item.value.mode != 0 || defaults.value.mode != 0) return false;
  for (int i = 0; i < componentCount(item.valueKind); ++i) {
    if (item.value.constant[size_t(i)] != defaults.value.constant[size_t(i)]) return false;
  }
  return true;
}

// negativeCounts is part of the test because a scene with no other data can still hold such words,
// and leaving it out would lose them.
bool emptyScene(const StoredScene& s) {
  return s.positions.empty() && s.normals.empty() && s.colors.empty() && s.texCoords.empty() &&
         s.corners.empty() && s.faceCount() == 0 && s.objectCount() == 0 &&
         s.negativeCounts.empty();
}

std::string listText(std::span<const uint32_t> values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(values[i]);
  }
  return text + "]";
}

// The scene's lists as block entries at indent.
std::string sceneText(const StoredScene& s, int indent) {
  std::ostringstream out;
  // Keys stand at indent and their rows two columns deeper: with indent 6, "positions:" starts
  // after 6 spaces and each "- [" after 8.
  const std::string pad = spaces(indent), item = spaces(indent + 2) + "- ";
  // Scene floats go through the same bit formatter as parameter values, so both are spelt alike.
  auto f = [](float v) { return formatFloatBits(bitsFromFloat(v)); };
  if (!s.positions.empty()) {
    out << pad << "positions:\n";
    for (const Float3& p : s.positions) {
      out << item << "[" << f(p.x) << ", " << f(p.y) << ", " << f(p.z) << "]\n";
    }
  }
  if (!s.normals.empty()) {
    out << pad << "normals:\n";
    for (const Float3& p : s.normals) {
      out << item << "[" << f(p.x) << ", " << f(p.y) << ", " << f(p.z) << "]\n";
    }
  }
  if (!s.colors.empty()) {
    out << pad << "colours:\n";
    for (const Color& c : s.colors) {
      out << item << "[" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a)
          << "]\n";
    }
  }
  if (!s.texCoords.empty()) {
    out << pad << "texCoords:\n";
    for (const Float2& t : s.texCoords) out << item << "[" << f(t.x) << ", " << f(t.y) << "]\n";
  }
  if (!s.corners.empty()) {
    out << pad << "corners:\n";
    for (size_t c = 0; c < s.corners.size(); ++c) {
      const StoredCorner& corner = s.corners[c];
      // A row holds three indices, for position, normal and colour, then a nested list of the
      // corner's texture coordinates, as in [4, 2, 0, [7]]. The nested list can be empty.
      out << item << "[" << corner.positionIndex << ", " << corner.normalIndex << ", "
          << corner.colorIndex << ", " << listText(s.cornerTex(c)) << "]\n";
    }
  }
  if (s.faceCount() > 0) {
    out << pad << "faces:\n";
    for (size_t i = 0; i < s.faceCount(); ++i) out << item << listText(s.faceCornerList(i)) << "\n";
  }
  if (s.objectCount() > 0) {
    out << pad << "objects:\n";
    for (size_t i = 0; i < s.objectCount(); ++i) {
      out << item << listText(s.objectFaceList(i)) << "\n";
    }
  }
  // Each row names where the count stood, which element it belongs to and the stored word.
  if (!s.negativeCounts.empty()) {
    out << pad << "negativeCounts:\n";
    for (const auto& n : s.negativeCounts) {
      out << item << "[" << countSiteName(n.site) << ", " << n.element << ", " << n.word << "]\n";
    }
  }
  return out.str();
}

// Stored labels the compiler takes back as they are: valid, unique, on operators that exist.
bool labelsWrittenAsText(const Labels& labels, const StreamGraph& graph) {
  std::set<std::string> seen;
  for (const auto& [index, label] : labels) {
    // One failing label makes the result false. textAnnotations then gives up the whole block,
    // which is written as raw bytes with generated labels in use instead.
    if (!designatesOperator(index, int32_t(graph.nodes.size())) || !isValidLabel(label) ||
        !seen.insert(label).second) {
      return false;
    }
  }
  return true;
}

// The annotations of the document, when its trailing bytes are one annotations block that
// the text can say so that compiling it gives the same bytes; otherwise the bytes stay raw.
std::optional<ProjectAnnotations> textAnnotations(const StreamDocument& doc) {
  std::optional<ProjectAnnotations> annotations = decodeProjectAnnotations(doc.trailing);
  if (!annotations) return std::nullopt;
  // The compiler writes the block for a tempo or parts only.
  if (!annotations->tempo && annotations->parts.empty()) return std::nullopt;
  // Decoding may succeed on bytes that the encoder would lay out differently. Encoding again and
  // comparing proves that the decoded form holds the whole of the trailing data.
  if (encodeProjectAnnotations(*annotations) != doc.trailing) return std::nullopt;
  if (findPartProblem(annotations->parts)) return std::nullopt;
  // Only the success of quoting matters here; the text is thrown away, and writeAnnotations quotes
  // the names again.
  std::string quoted;
  for (const ProjectPart& part : annotations->parts) {
    if (!quotedUtf8(part.name, quoted)) return std::nullopt;
  }
  if (!labelsWrittenAsText(annotations->loadingLabels, doc.loading) ||
      !labelsWrittenAsText(annotations->mainLabels, doc.main)) {
    return std::nullopt;
  }
  return annotations;
}

// Writes one document once: out_ only grows, so a second run would append to the first text. The
// document and registry are held by reference and must outlive the object.
class Decompiler {
 public:
  Decompiler(const StreamDocument& document, const OperatorRegistry& classes)
      : doc_(document), classes_(classes) {}

  std::string run() {
    // Has to come first: it decides between stored and generated labels, and later whether
    // writeRaw writes the trailing bytes as hex.
    annotations_ = textAnnotations(doc_);
    if (annotations_) {
      loadingLabels_ = annotations_->loadingLabels;
      mainLabels_ = annotations_->mainLabels;
    } else {
      // Tracks and settings refer to operators of the main graph, so only that call takes them
      // into account.
      loadingLabels_ = collectLabels(doc_.loading, false);
      mainLabels_ = collectLabels(doc_.main, true);
    }
    out_ << "# tavok::halvik project\n";
    writeAnnotations();
    writeGraph("loading", doc_.loading, loadingLabels_);
    writeConnections("loadingConnections", doc_.loading, loadingLabels_);
    writeGraph("main", doc_.main, mainLabels_);
    writeConnections("connections", doc_.main, mainLabels_);
    writeTracks();
    writeSettings();
    writeRaw();
    return out_.str();
  }

 private:
  // Works in two passes: mark every operator that a link, connection, clip or setting refers to,
  // then label the marked ones in index order. Operators nobody refers to get no label, which
  // keeps the text short.
  Labels collectLabels(const StreamGraph& graph, bool main) {
    // Operator indices start at 1, so there is one slot more than nodes and slot 0 stays unused.
    std::vector<bool> referred(graph.nodes.size() + 1, false);
    // Indices outside the graph are ignored instead of marked. With 3 nodes, 0 and 4 get no label,
    // and reference() writes them as plain numbers.
    auto refer = [&](int64_t index) {
      if (index >= 1 && index <= int64_t(graph.nodes.size())) referred[size_t(index)] = true;
    };
    for (const StreamNode& node : graph.nodes) {
      for (const PayloadItem& item : node.payload) {
        // Only mode 2 makes the link field meaningful; in other modes it must not produce a label.
        if (item.kind == PayloadItem::Kind::Value && item.value.mode == 2) refer(item.value.link);
      }
    }
    for (const ConnectionRecord& c : graph.connections.connections) {
      refer(c.target);
      refer(c.source);
    }
    if (main) {
      for (const TrackRecord& track : doc_.tracks) {
        for (const ClipRecord& clip : track.clips) refer(clip.operatorIndex);
      }
      for (int32_t index : doc_.settings.indices) refer(index);
    }
    Labels labels;
    for (int32_t i = 1; i <= int32_t(graph.nodes.size()); ++i) {
      if (!referred[size_t(i)]) continue;
      const OperatorClass* c = classes_.find(graph.node(i).typeId);
      // An operator whose type is not in the registry still needs a label when referred to, so the
      // word "operator" takes the place of the class name.
      labels[i] = generatedLabel(c != nullptr ? c->className : "operator", i);
    }
    return labels;
  }

  // An index without a label is written as a number, which the compiler reads as a stream index.
  // This covers unlabelled operators under stored labels as well as indices that match no
  // operator.
  static std::string reference(int64_t index, const Labels& labels) {
    const auto at = labels.find(int32_t(index));
    return at != labels.end() ? at->second : std::to_string(index);
  }

  void writeGraph(const char* key, const StreamGraph& graph, const Labels& labels) {
    // An empty graph still gets its key, with an empty list; a stored root count other than 0 is
    // left to writeRaw.
    if (graph.roots.empty()) {
      out_ << key << ": []\n";
      return;
    }
    out_ << key << ":\n";
    for (int32_t root : graph.roots) writeNode(graph, root, 2, labels);
  }

  // One entry of a node body: flow text, or block text (lines below the key), or both (a
  // literal block: its indicator, then its lines).
  struct Entry {
    std::string key;
    std::string flow;
    std::string block;
  };

  // Gives the value as one line of flow text, or an empty string when it needs a block. That
  // happens only for mode 1 with a number of curves other than one; bodyEntries tests for the
  // empty string and writes the list itself.
  std::string valueFlow(const PayloadItem& item, const Labels& labels,
                        std::span<const NamedValue> names) {
    const ValueRecord& v = item.value;
    const int n = componentCount(item.valueKind);
    switch (v.mode) {
      case 0: {
        if (n == 1 && item.valueKind == ValueKind::Int) {
          // A number without a name falls through to componentText, so it is still written, as a
          // number.
          if (const char* name = nameOfValue(names, int32_t(v.constant[0]))) return name;
        }
        if (n == 1) return componentText(item.valueKind, v.constant[0]);
        std::string text = "[";
        for (int i = 0; i < n; ++i) {
          if (i > 0) text += ", ";
          text += componentText(item.valueKind, v.constant[size_t(i)]);
        }
        return text + "]";
      }
      case 1:
        return v.curves.size() == 1 ? curveText(v.curves[0]) : std::string();
      case 2:
        return "{link: " + reference(v.link, labels) + "}";
      default:
        return "{mode: " + std::to_string(v.mode) + "}";
    }
  }

  // Collects what a node's body has to say, comparing each payload item with the class default at
  // the same position. Without a known class there are no defaults, so values, strings and sizes
  // are all written, under the names stored in the items. The indent is that of the body's keys.
  std::vector<Entry> bodyEntries(const StreamGraph& graph, int32_t index, int indent,
                                 const Labels& labels) {
    const StreamNode& node = graph.node(index);
    const OperatorClass* c = classes_.find(node.typeId);
    const std::vector<PayloadItem> classDefaults =
        c != nullptr ? defaultPayload(*c) : std::vector<PayloadItem>{};
    std::vector<Entry> entries;
    if (const auto at = labels.find(index); at != labels.end()) {
      entries.push_back({kLabelKey, at->second, {}});
    }
    for (size_t i = 0; i < node.payload.size(); ++i) {
      const PayloadItem& item = node.payload[i];
      const PayloadItem* defaults = i < classDefaults.size() ? &classDefaults[i] : nullptr;
      const std::string name = defaults != nullptr ? defaults->name : item.name;
      switch (item.kind) {
        case PayloadItem::Kind::Value: {
          if (defaults != nullptr && sameValue(item, *defaults)) break;
          // The item count of the node may exceed the fields of its class, so the position is
          // checked before the field's names are used.
          const std::span<const NamedValue> names = c != nullptr && i < c->payloadFields.size()
                                                        ? c->payloadFields[i].names
                                                        : std::span<const NamedValue>();
          std::string flow = valueFlow(item, labels, names);
          if (!flow.empty()) {
            entries.push_back({name, flow, {}});
            break;
          }
          // The nesting must match writeNode's indents: for a root the body keys stand at 6,
          // "curves:" at 8 and each "- {" at 10.
          std::string block = spaces(indent + 2) + "curves:\n";
          for (const AnimationRecord& curve : item.value.curves) {
            block += spaces(indent + 4) + "- " + curveText(curve) + "\n";
          }
          entries.push_back({name, {}, block});
          break;
        }
        case PayloadItem::Kind::String: {
          if (defaults != nullptr && defaults->text == item.text) break;
          std::string indicator, lines;
          // Text that cannot be a literal block is written as a quoted string on the key's line.
          // In the block form flow holds the indicator and block the lines, the one entry kind
          // that fills both.
          if (literalBlock(item.text, indent + 2, indicator, lines)) {
            entries.push_back({name, indicator, lines});
          } else {
            entries.push_back({name, quotedString(item.text), {}});
          }
          break;
        }
        case PayloadItem::Kind::Size:
          if (defaults != nullptr && defaults->width == item.width &&
              defaults->height == item.height) {
            break;
          }
          entries.push_back(
              {name,
               "[" + std::to_string(item.width) + ", " + std::to_string(item.height) + "]",
               {}});
          break;
        case PayloadItem::Kind::StoredScene:
          // A missing scene and an empty one are both left out, so the text does not tell them
          // apart.
          if (item.scene == nullptr || emptyScene(*item.scene)) break;
          entries.push_back({name, {}, sceneText(*item.scene, indent + 2)});
          break;
      }
    }
    // With children the count follows from their list; the stored word is written only when there
    // are none and it is not 0.
    if (node.children.empty() && node.childCountWord != 0) {
      entries.push_back({kChildCountKey, std::to_string(node.childCountWord), {}});
    }
    return entries;
  }

  // "- Class..." at indent; the body's keys at indent + 4.
  void writeNode(const StreamGraph& graph, int32_t index, int indent, const Labels& labels) {
    const StreamNode& node = graph.node(index);
    const OperatorClass* c = classes_.find(node.typeId);
    const std::string className = c != nullptr ? c->className : "?";
    const std::vector<Entry> entries = bodyEntries(graph, index, indent + 4, labels);
    const std::string lead = spaces(indent) + "- " + className;
    if (entries.empty() && node.children.empty()) {
      out_ << lead << "\n";
      return;
    }
    // Children rule out the one-line form from the start, and the loop drops it at the first entry
    // with block text. The line is then incomplete, but it is not used.
    bool flow = node.children.empty();
    std::string line = lead + ": {";
    for (size_t i = 0; i < entries.size() && flow; ++i) {
      if (!entries[i].block.empty()) flow = false;
      line += (i > 0 ? ", " : "") + entries[i].key + ": " + entries[i].flow;
    }
    line += "}";
    // The length includes the indent and counts bytes, so deeply nested nodes and non-ASCII text
    // change to block layout sooner.
    if (flow && line.size() <= kMaxFlowLine) {
      out_ << line << "\n";
      return;
    }
    out_ << lead << ":\n";
    const std::string pad = spaces(indent + 4);
    for (const Entry& e : entries) {
      if (e.block.empty()) {
        out_ << pad << e.key << ": " << e.flow << "\n";
      } else if (!e.flow.empty()) {
        // A literal block: its indicator on the key's line.
        out_ << pad << e.key << ": " << e.flow << "\n" << e.block;
      } else {
        out_ << pad << e.key << ":\n" << e.block;
      }
    }
    if (!node.children.empty()) {
      // Inputs come last in the body. The key stands at indent + 4 and each child at indent + 6:
      // for a root at 2 that is 6 and 8, and the recursion goes on from there.
      out_ << pad << kInputsKey << ":\n";
      for (int32_t child : node.children) writeNode(graph, child, indent + 6, labels);
    }
  }

  void writeConnections(const char* key, const StreamGraph& graph, const Labels& labels) {
    // Without connections the key is left out; a stored count other than 0 is then kept by
    // writeRaw.
    if (graph.connections.connections.empty()) return;
    out_ << key << ":\n";
    for (const ConnectionRecord& c : graph.connections.connections) {
      out_ << "  - {target: " << reference(c.target, labels)
           << ", source: " << reference(c.source, labels) << ", position: " << c.position << "}\n";
    }
  }

  void writeTracks() {
    if (doc_.tracks.empty()) return;
    out_ << "tracks:\n";
    for (const TrackRecord& track : doc_.tracks) {
      for (size_t i = 0; i < track.clips.size(); ++i) {
        const ClipRecord& clip = track.clips[i];
        // The tracks form a list of lists: "- - " opens a track together with its first clip, and
        // later clips line up under the second dash, at column 4.
        out_ << (i == 0 ? "  - - " : "    - ")
             << "{operator: " << reference(clip.operatorIndex, mainLabels_)
             << ", start: " << formatFloatBits(clip.startBits)
             << ", end: " << formatFloatBits(clip.endBits);
        // Zero bits are left out here, and the scale below is left out when it is exactly the bits
        // of 1.0. A negative zero start is therefore written.
        if (clip.localStartBits != 0) {
          out_ << ", localStart: " << formatFloatBits(clip.localStartBits);
        }
        if (clip.timeScaleBits != bitsFromFloat(1.0f)) {
          out_ << ", timeScale: " << formatFloatBits(clip.timeScaleBits);
        }
        out_ << "}\n";
      }
    }
  }

  void writeSettings() {
    if (doc_.settings.indices.empty()) return;
    out_ << "settings: [";
    for (size_t i = 0; i < doc_.settings.indices.size(); ++i) {
      // Settings refer to main operators, so they use the main labels, with numbers for indices
      // that have none.
      out_ << (i > 0 ? ", " : "") << reference(doc_.settings.indices[i], mainLabels_);
    }
    out_ << "]\n";
  }

  // Times in seconds: the tempo does not say which times were written in bars and beats.
  void writeAnnotations() {
    if (!annotations_) return;
    if (const std::optional<Tempo>& tempo = annotations_->tempo) {
      out_ << "tempo: {bpm: " << formatFloatBits(bitsFromFloat(tempo->beatsPerMinute))
           << ", beatsPerBar: " << tempo->beatsPerBar << "}\n";
    }
    if (annotations_->parts.empty()) return;
    out_ << "parts:\n";
    for (const ProjectPart& part : annotations_->parts) {
      std::string name;
      // The result is not checked because textAnnotations already refused annotations with a name
      // that cannot be quoted.
      quotedUtf8(part.name, name);
      out_ << "  - {name: " << name << ", start: " << formatFloatBits(bitsFromFloat(part.start))
           << ", end: " << formatFloatBits(bitsFromFloat(part.end)) << "}\n";
    }
  }

  // Gathers the lines first, so that an ordinary stream gets neither the comment nor the "raw:"
  // key.
  void writeRaw() {
    std::vector<std::string> raw;
    // A count word is kept only when its list is empty and the word is not 0: the length of a list
    // with entries already gives the count.
    auto word = [&](const char* key, bool empty, int32_t value) {
      if (empty && value != 0) raw.push_back(std::string(key) + ": " + std::to_string(value));
    };
    // The document is written out in full just to learn its length; the stored length is kept only
    // if it differs from that.
    const size_t length = writeStreamDocument(doc_).size();
    if (doc_.streamLength != length) {
      raw.push_back("streamLength: " + std::to_string(doc_.streamLength));
    }
    word("loadingRootCount", doc_.loading.roots.empty(), doc_.loading.rootCountWord);
    word("loadingConnectionCount", doc_.loading.connections.connections.empty(),
         doc_.loading.connections.countWord);
    word("mainRootCount", doc_.main.roots.empty(), doc_.main.rootCountWord);
    word("connectionCount", doc_.main.connections.connections.empty(),
         doc_.main.connections.countWord);
    // The track end word is no count of a list, so it is passed as empty and any value other than
    // 0 is written.
    word("trackEnd", true, doc_.trackEndWord);
    word("settingsCount", doc_.settings.indices.empty(), doc_.settings.countWord);
    // When annotations_ is set, the trailing bytes are already in the text as tempo, parts and
    // labels, and hex would state them twice.
    if (!doc_.trailing.empty() && !annotations_) {
      std::string hex;
      static constexpr char kDigits[] = "0123456789abcdef";
      for (uint8_t b : doc_.trailing) {
        // High half first, two digits for each byte: 0x0A becomes "0a".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
      }
      raw.push_back("trailing: \"" + hex + "\"");
    }
    if (raw.empty()) return;
    out_ << "# Stored words of an unusual stream, kept so that it compiles back to the same "
            "bytes.\n";
    out_ << "raw:\n";
    for (const std::string& line : raw) out_ << "  " << line << "\n";
  }

  const StreamDocument& doc_;
  const OperatorRegistry& classes_;
  std::optional<ProjectAnnotations> annotations_;
  Labels loadingLabels_, mainLabels_;
  std::ostringstream out_;
};

}  // namespace

std::string decompileProject(const StreamDocument& document, const OperatorRegistry& registry) {
  return Decompiler(document, registry).run();
}

// Builds a single node holding just the scene, without label or default checks: the class at
// column 0, its field at 4 and the scene lists at 6, the indent passed to sceneText. The first
// class with a stored scene payload is used; if the registry has none, the result is an empty
// string.
std::string externalSceneText(const StoredScene& scene, const OperatorRegistry& registry) {
  // The class whose payload is a stored scene.
  for (const OperatorClass& description : registry.classes()) {
    if (description.payloadShape != PayloadShape::StoredScene) continue;
    return std::string("- ") + description.className + ":\n    " +
           description.payloadFields[0].name + ":\n" + sceneText(scene, 6);
  }
  return {};
}

}  // namespace halvik
