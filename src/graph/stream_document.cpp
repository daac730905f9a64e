// The stream grammar shared by the loader and the document parser, and the document parser
// and writer.
#include "graph/stream_document.h"

#include <string>
#include <unordered_map>

#include "graph/stream_reader.h"

namespace halvik {

// ---- Shared grammar ----

namespace {
// The word a count was read from (readCount turns negative words into 0).
int32_t wordBefore(const StreamReader& reader) {
  const uint8_t* p = reader.bytes().data() + reader.cursor() - 4;
  return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                              (uint32_t(p[3]) << 24));
}
}  // namespace

bool readAnimationRecord(StreamReader& reader, AnimationRecord& record) {
  record.interpolator = reader.readU32("an interpolator kind");
  record.before = reader.readU32("a before mapping");
  record.after = reader.readU32("an after mapping");
  const int32_t count = reader.readCount(20, "a key count");
  record.keyCountWord = reader.ok() ? wordBefore(reader) : 0;
  record.keys.resize(size_t(count));
  static constexpr const char* kKeyFields[5] = {"a key time", "a key value", "a key tension",
                                                "a key continuity", "a key bias"};
  for (auto& key : record.keys) {
    for (size_t k = 0; k < 5; ++k) key[k] = reader.readU32(kKeyFields[k]);
  }
  return reader.ok();
}

void writeAnimationRecord(StreamWriter& writer, const AnimationRecord& record) {
  writer.writeU32(record.interpolator);
  writer.writeU32(record.before);
  writer.writeU32(record.after);
  writer.writeI32(record.keys.empty() ? record.keyCountWord : int32_t(record.keys.size()));
  for (const auto& key : record.keys) {
    for (uint32_t v : key) writer.writeU32(v);
  }
}

bool readConnectionBlock(StreamReader& reader, ConnectionBlock& block) {
  block.connections.clear();
  const int32_t n = reader.readCount(12, "a connection count");
  block.countWord = reader.ok() ? wordBefore(reader) : 0;
  block.connections.resize(size_t(n));
  for (ConnectionRecord& c : block.connections) {
    c.offset = reader.cursor();
    c.target = reader.readI32("a connection's target index");
    c.source = reader.readI32("a connection's source index");
    c.position = reader.readU32("a connection's position");
  }
  return reader.ok();
}

void writeConnectionBlock(StreamWriter& writer, const ConnectionBlock& block) {
  writer.writeI32(block.connections.empty() ? block.countWord : int32_t(block.connections.size()));
  for (const ConnectionRecord& c : block.connections) {
    writer.writeI32(c.target);
    writer.writeI32(c.source);
    writer.writeU32(c.position);
  }
}

bool readTrack(StreamReader& reader, TrackRecord& track, int32_t& endWord) {
  track.clips.clear();
  const int32_t n = reader.readCount(20, "a clip count");
  if (!reader.ok()) return false;
  if (n == 0) {
    endWord = wordBefore(reader);
    return false;
  }
  track.clips.resize(size_t(n));
  for (ClipRecord& c : track.clips) {
    c.offset = reader.cursor();
    c.operatorIndex = reader.readI32("a clip's operator index");
    c.startBits = reader.readU32("a clip's start time");
    c.endBits = reader.readU32("a clip's end time");
    c.localStartBits = reader.readU32("a clip's local start");
    c.timeScaleBits = reader.readU32("a clip's time scale");
  }
  return reader.ok();
}

bool readSettingsBlock(StreamReader& reader, SettingsBlock& block) {
  block.offset = reader.cursor();
  block.indices.clear();
  const int32_t n = reader.readCount(4, "a settings index count");
  if (!reader.ok()) return false;
  block.countWord = wordBefore(reader);
  if (n >= 1 && n <= 3) {
    reader.fail(block.offset, "the settings block names " + std::to_string(n) +
                                  " operators; it needs none or at least 4");
    return false;
  }
  block.indices.resize(size_t(n));
  for (int32_t& index : block.indices) index = reader.readI32("a settings operator index");
  return reader.ok();
}

void writeSettingsBlock(StreamWriter& writer, const SettingsBlock& block) {
  writer.writeI32(block.indices.empty() ? block.countWord : int32_t(block.indices.size()));
  for (int32_t index : block.indices) writer.writeI32(index);
}

// ---- Class descriptions ----

namespace {

struct ParameterInfo {
  const char* name;
  ValueKind kind;
  std::array<uint32_t, 4> defaults;
  int32_t untrustedMaximum = INT32_MAX;
};

// What the parser needs to know of a class, taken once per parse from a prototype.
struct ClassInfo {
  const OperatorClass* description = nullptr;
  std::vector<ParameterInfo> parameters;
  bool floatValued = false;
  int floatOutputs = 0;
};

class ClassCache {
 public:
  explicit ClassCache(const OperatorRegistry& registry) : registry_(registry) {}

  // Null for type ids no class has.
  const ClassInfo* find(int32_t typeId) {
    auto at = cache_.find(typeId);
    if (at != cache_.end()) return at->second.description != nullptr ? &at->second : nullptr;
    ClassInfo& info = cache_[typeId];
    info.description = registry_.find(typeId);
    if (info.description == nullptr) return nullptr;
    std::unique_ptr<Operator> prototype = info.description->create();
    for (Operator* p : prototype->parameters()) {
      auto* value = dynamic_cast<ValueOperator*>(p);
      if (value == nullptr) continue;
      ParameterInfo param{value->name(), value->kind(), {}, value->untrustedMaximum};
      for (int i = 0; i < componentCount(value->kind()); ++i) {
        param.defaults[size_t(i)] = value->storedBits(i);
      }
      info.parameters.push_back(param);
    }
    info.floatValued = prototype->asFloatOperator() != nullptr;
    info.floatOutputs = prototype->floatOutputCount();
    return &info;
  }

  const char* className(int32_t typeId) {
    const ClassInfo* info = find(typeId);
    return info != nullptr ? info->description->className : "?";
  }

 private:
  const OperatorRegistry& registry_;
  std::unordered_map<int32_t, ClassInfo> cache_;
};

PayloadItem valueItem(const ParameterInfo& param) {
  PayloadItem item;
  item.kind = PayloadItem::Kind::Value;
  item.name = param.name;
  item.valueKind = param.kind;
  item.value.mode = 0;
  item.value.constant = param.defaults;
  return item;
}

const ParameterInfo kOwnValue{"value", ValueKind::Float, {}};

// maximum: the parameter's untrustedMaximum (checked in strict mode).
bool readValueRecord(StreamReader& reader, PayloadItem& item, int32_t maximum = INT32_MAX) {
  ValueRecord& v = item.value;
  const size_t at = reader.cursor();
  v.mode = reader.readU8("a value record mode");
  if (!reader.ok()) return false;
  const int n = componentCount(item.valueKind);
  switch (v.mode) {
    case uint8_t(ValueMode::Constant):
      if (item.valueKind == ValueKind::Color) {
        // One packed word: red in bits 0-7 up to alpha in bits 24-31.
        const uint32_t packed = reader.readU32("a constant colour");
        for (int i = 0; i < n; ++i) v.constant[size_t(i)] = (packed >> (8 * i)) & 0xFFu;
      } else {
        for (int i = 0; i < n; ++i) v.constant[size_t(i)] = reader.readU32("a constant value");
      }
      if (item.valueKind == ValueKind::Int) {
        checkUntrustedConstant(reader, at, item.name, int32_t(v.constant[0]), maximum);
      }
      break;
    case uint8_t(ValueMode::Animated):
      v.curves.resize(size_t(n));
      for (AnimationRecord& curve : v.curves) {
        if (!readAnimationRecord(reader, curve)) break;
      }
      break;
    case uint8_t(ValueMode::Linked):
      v.link = reader.readI32("a link index");
      break;
    default:
      break;
  }
  return reader.ok();
}

void writeValueRecord(StreamWriter& writer, const PayloadItem& item) {
  const ValueRecord& v = item.value;
  writer.writeU8(v.mode);
  const int n = componentCount(item.valueKind);
  switch (v.mode) {
    case uint8_t(ValueMode::Constant):
      if (item.valueKind == ValueKind::Color) {
        uint32_t packed = 0;
        for (int i = 0; i < n; ++i) packed |= (v.constant[size_t(i)] & 0xFFu) << (8 * i);
        writer.writeU32(packed);
      } else {
        for (int i = 0; i < n; ++i) writer.writeU32(v.constant[size_t(i)]);
      }
      break;
    case uint8_t(ValueMode::Animated):
      for (const AnimationRecord& curve : v.curves) writeAnimationRecord(writer, curve);
      break;
    case uint8_t(ValueMode::Linked):
      writer.writeI32(v.link);
      break;
    default:
      break;
  }
}

// The payload of one node, as its class describes it.
bool readPayload(StreamReader& reader, const ClassInfo& info, std::vector<PayloadItem>& out) {
  switch (info.description->payloadShape) {
    case PayloadShape::None:
      return true;
    case PayloadShape::OwnValue:
      out.push_back(valueItem(kOwnValue));
      return readValueRecord(reader, out.back());
    case PayloadShape::StoredScene: {
      PayloadItem item;
      item.kind = PayloadItem::Kind::StoredScene;
      item.name = "scene";
      item.scene = std::make_unique<StoredScene>();
      const size_t at = reader.cursor();
      if (readStoredScene(reader, *item.scene) && reader.strict()) {
        const std::string problem = validateStoredScene(*item.scene);
        if (!problem.empty()) reader.fail(at, problem);
      }
      out.push_back(std::move(item));
      return reader.ok();
    }
    case PayloadShape::Parameters:
      for (const ParameterInfo& param : info.parameters) {
        out.push_back(valueItem(param));
        if (!readValueRecord(reader, out.back(), param.untrustedMaximum)) return false;
      }
      return true;
    case PayloadShape::Fields: {
      size_t nextParameter = 0;
      for (const PayloadField& field : info.description->payloadFields) {
        PayloadItem item;
        item.name = field.name != nullptr ? field.name : "";
        switch (field.kind) {
          case PayloadField::Parameter:
            if (nextParameter >= info.parameters.size()) {
              reader.fail(std::string("class ") + info.description->className +
                          " describes more parameter fields than it has parameters");
              return false;
            }
            item = valueItem(info.parameters[nextParameter]);
            readValueRecord(reader, item, info.parameters[nextParameter].untrustedMaximum);
            ++nextParameter;
            break;
          case PayloadField::String:
            item.kind = PayloadItem::Kind::String;
            item.text = reader.readString("a string");
            break;
          case PayloadField::Size:
            item.kind = PayloadItem::Kind::Size;
            reader.readBitmapSize(item.width, item.height);
            break;
        }
        out.push_back(std::move(item));
        if (!reader.ok()) return false;
      }
      return true;
    }
  }
  return true;
}

void writePayload(StreamWriter& writer, const std::vector<PayloadItem>& payload) {
  for (const PayloadItem& item : payload) {
    switch (item.kind) {
      case PayloadItem::Kind::Value:
        writeValueRecord(writer, item);
        break;
      case PayloadItem::Kind::String:
        writer.writeString(item.text);
        break;
      case PayloadItem::Kind::Size:
        writer.writeI32(item.width);
        writer.writeI32(item.height);
        break;
      case PayloadItem::Kind::StoredScene:
        if (item.scene != nullptr) {
          writeStoredScene(writer, *item.scene);
        } else {
          writeStoredScene(writer, StoredScene{});
        }
        break;
    }
  }
}

// ---- Parser ----

class Parser {
 public:
  Parser(std::span<const uint8_t> bytes, ClassCache& classes, bool strict)
      : reader_(bytes), classes_(classes) {
    reader_.setStrict(strict);
  }

  StreamParseResult parse() {
    auto doc = std::make_unique<StreamDocument>();
    const uint32_t magic = reader_.readU32("the magic");
    if (reader_.ok() && magic != kStreamMagic) {
      reader_.fail(0, "expected the magic " + std::to_string(kStreamMagic) + ", found " +
                          std::to_string(magic));
    }
    if (reader_.ok()) readGraph(doc->loading);
    if (reader_.ok()) doc->streamLength = reader_.readU32("the stream length");
    if (reader_.ok()) readGraph(doc->main);
    TrackRecord track;
    while (reader_.ok() && readTrack(reader_, track, doc->trackEndWord)) {
      for (const ClipRecord& c : track.clips) {
        if (!designatesOperator(c.operatorIndex, lastIndex_)) {
          reader_.fail(c.offset, "clip operator index " + noOperator(c.operatorIndex));
          break;
        }
      }
      doc->tracks.push_back(std::move(track));
    }
    if (reader_.ok()) readSettings(*doc);
    if (!reader_.ok()) return {nullptr, reader_.error()};
    const auto rest = reader_.bytes().subspan(reader_.cursor());
    doc->trailing.assign(rest.begin(), rest.end());
    return {std::move(doc), {}};
  }

 private:
  std::string noOperator(int64_t index) const {
    return std::to_string(index) + ", which designates no operator (the graph has " +
           std::to_string(lastIndex_) + ")";
  }
  std::string describe(const StreamGraph& graph, int32_t index) {
    return "operator " + std::to_string(index) + " (" +
           classes_.className(graph.node(index).typeId) + ")";
  }

  void readGraph(StreamGraph& graph) {
    lastIndex_ = 0;
    struct Frame {
      int32_t parent;
      int32_t remaining;
    };
    std::vector<Frame> frames;
    frames.push_back({0, reader_.readCount(8, "a root count")});
    graph.rootCountWord = reader_.ok() ? wordBefore(reader_) : 0;
    while (!frames.empty() && reader_.ok()) {
      Frame& top = frames.back();
      if (top.remaining <= 0) {
        frames.pop_back();
        continue;
      }
      --top.remaining;
      const int32_t parent = top.parent;
      const size_t at = reader_.cursor();
      if (lastIndex_ + 1 > kMaxGraphOperators) {
        reader_.fail(at,
                     "more than " + std::to_string(kMaxGraphOperators) + " operators in one graph");
        return;
      }
      const int32_t typeId = reader_.readI32("an operator type id");
      if (!reader_.ok()) return;
      const ClassInfo* info = classes_.find(typeId);
      if (info == nullptr) {
        reader_.fail(at, "expected an operator type id, found " + std::to_string(typeId) +
                             " (no class has it)");
        return;
      }
      const int32_t index = graph.addNode(typeId, parent);
      ++lastIndex_;
      StreamNode& node = graph.node(index);
      node.offset = at;
      if (!readPayload(reader_, *info, node.payload)) return;
      const int32_t children = reader_.readCount(8, "a child count");
      node.childCountWord = reader_.ok() ? wordBefore(reader_) : 0;
      frames.push_back({index, children});
    }
    if (!reader_.ok()) return;
    inputCounts_.assign(size_t(lastIndex_) + 1, 0);
    for (int32_t i = 1; i <= lastIndex_; ++i) {
      inputCounts_[size_t(i)] = int32_t(graph.node(i).children.size());
    }
    if (!readConnectionBlock(reader_, graph.connections)) return;
    for (const ConnectionRecord& c : graph.connections.connections) {
      if (!designatesOperator(c.target, lastIndex_)) {
        reader_.fail(c.offset, "connection target " + noOperator(c.target));
        return;
      }
      if (!designatesOperator(c.source, lastIndex_)) {
        reader_.fail(c.offset, "connection source " + noOperator(c.source));
        return;
      }
      if (c.position > uint32_t(inputCounts_[size_t(c.target)])) {
        reader_.fail(c.offset, "connection position " + std::to_string(c.position) +
                                   " is beyond the " +
                                   std::to_string(inputCounts_[size_t(c.target)]) + " inputs of " +
                                   describe(graph, c.target));
        return;
      }
      ++inputCounts_[size_t(c.target)];
    }
    if (checkLinks(graph)) checkAcyclic(graph);
  }

  bool checkLinks(const StreamGraph& graph) {
    for (int32_t i = 1; i <= lastIndex_; ++i) {
      const StreamNode& node = graph.node(i);
      for (const PayloadItem& item : node.payload) {
        if (item.kind != PayloadItem::Kind::Value || item.value.mode != 2 ||
            item.value.link == -1) {
          continue;
        }
        const int32_t link = item.value.link;
        const std::string what = "value '" + std::string(item.name) + "' of " + describe(graph, i);
        if (!designatesOperator(link, lastIndex_)) {
          reader_.fail(node.offset, what + " links to " + noOperator(link));
          return false;
        }
        const ClassInfo& target = *classes_.find(graph.node(link).typeId);
        const int n = componentCount(item.valueKind);
        if (n == 1 && !target.floatValued) {
          reader_.fail(node.offset,
                       what + " links to " + describe(graph, link) + ", which is not float-valued");
          return false;
        }
        if (n > 1 && target.floatOutputs != n) {
          reader_.fail(node.offset, what + " (" + valueKindName(item.valueKind) + ") links to " +
                                        describe(graph, link) + ", which does not offer " +
                                        std::to_string(n) + " float outputs");
          return false;
        }
      }
    }
    return true;
  }

  // The same question the loader asks of the built operators, asked of the stream: can a
  // change of an operator come back to it through inputs (children, connections) and links?
  bool checkAcyclic(const StreamGraph& graph) {
    // Downstream edges: from an input or link target to the operator using it.
    std::vector<std::vector<int32_t>> users(size_t(lastIndex_) + 1);
    for (int32_t i = 1; i <= lastIndex_; ++i) {
      const StreamNode& node = graph.node(i);
      for (int32_t child : node.children) users[size_t(child)].push_back(i);
      for (const PayloadItem& item : node.payload) {
        if (item.kind == PayloadItem::Kind::Value && item.value.mode == 2 &&
            item.value.link != -1) {
          users[size_t(item.value.link)].push_back(i);
        }
      }
    }
    for (const ConnectionRecord& c : graph.connections.connections) {
      users[size_t(c.source)].push_back(c.target);
    }
    enum : uint8_t { kOpen = 1, kDone = 2 };
    std::vector<uint8_t> state(size_t(lastIndex_) + 1, 0);
    std::vector<std::pair<int32_t, size_t>> stack;
    for (int32_t i = 1; i <= lastIndex_; ++i) {
      if (state[size_t(i)] == kDone) continue;
      state[size_t(i)] = kOpen;
      stack.push_back({i, 0});
      while (!stack.empty()) {
        auto& [op, next] = stack.back();
        const auto& list = users[size_t(op)];
        if (next >= list.size()) {
          state[size_t(op)] = kDone;
          stack.pop_back();
          continue;
        }
        const int32_t user = list[next++];
        if (state[size_t(user)] == kOpen) {
          reader_.fail(describe(graph, i) +
                       " depends on itself through its inputs and links; the graph would be "
                       "cyclic");
          return false;
        }
        if (state[size_t(user)] == kDone) continue;
        state[size_t(user)] = kOpen;
        stack.push_back({user, 0});
      }
    }
    return true;
  }

  void readSettings(StreamDocument& doc) {
    if (!readSettingsBlock(reader_, doc.settings) || doc.settings.indices.empty()) return;
    for (size_t k = 0; k < 4; ++k) {
      const int32_t index = doc.settings.indices[k];
      const size_t at = doc.settings.offset + 4 + 4 * k;
      if (!designatesOperator(index, lastIndex_)) {
        reader_.fail(at, "settings operator index " + noOperator(index));
        return;
      }
      if (!classes_.find(doc.main.node(index).typeId)->floatValued) {
        reader_.fail(at, "settings " + describe(doc.main, index) + " is not a float operator");
        return;
      }
    }
  }

  StreamReader reader_;
  ClassCache& classes_;
  int32_t lastIndex_ = 0;
  std::vector<int32_t> inputCounts_;
};

}  // namespace

// ---- Document ----

int32_t StreamGraph::addNode(int32_t typeId, int32_t parent) {
  StreamNode node;
  node.typeId = typeId;
  nodes.push_back(std::move(node));
  const int32_t index = int32_t(nodes.size());
  if (parent != 0) {
    this->node(parent).children.push_back(index);
  } else {
    roots.push_back(index);
  }
  return index;
}

struct StreamParser::Classes {
  explicit Classes(const OperatorRegistry& registry) : cache(registry) {}
  ClassCache cache;
};

StreamParser::StreamParser(const OperatorRegistry& registry)
    : classes_(std::make_unique<Classes>(registry)) {}

StreamParser::~StreamParser() = default;

StreamParseResult StreamParser::parse(std::span<const uint8_t> bytes, bool strict) {
  return Parser(bytes, classes_->cache, strict).parse();
}

StreamParseResult parseStreamDocument(std::span<const uint8_t> bytes,
                                      const OperatorRegistry& registry, bool strict) {
  return StreamParser(registry).parse(bytes, strict);
}

std::vector<PayloadItem> defaultPayload(const OperatorRegistry& registry, int32_t typeId) {
  ClassCache classes(registry);
  const ClassInfo* info = classes.find(typeId);
  std::vector<PayloadItem> payload;
  if (info == nullptr) return payload;
  switch (info->description->payloadShape) {
    case PayloadShape::None:
      break;
    case PayloadShape::OwnValue:
      payload.push_back(valueItem(kOwnValue));
      break;
    case PayloadShape::StoredScene: {
      PayloadItem item;
      item.kind = PayloadItem::Kind::StoredScene;
      item.name = "scene";
      item.scene = std::make_unique<StoredScene>();
      payload.push_back(std::move(item));
      break;
    }
    case PayloadShape::Parameters:
      for (const ParameterInfo& param : info->parameters) payload.push_back(valueItem(param));
      break;
    case PayloadShape::Fields: {
      size_t nextParameter = 0;
      for (const PayloadField& field : info->description->payloadFields) {
        PayloadItem item;
        item.name = field.name != nullptr ? field.name : "";
        if (field.kind == PayloadField::Parameter) {
          if (nextParameter >= info->parameters.size()) break;
          item = valueItem(info->parameters[nextParameter++]);
        } else if (field.kind == PayloadField::String) {
          item.kind = PayloadItem::Kind::String;
          item.text = field.defaultText != nullptr ? field.defaultText : "";
        } else {
          item.kind = PayloadItem::Kind::Size;
          item.width = 512;
          item.height = 512;
        }
        payload.push_back(std::move(item));
      }
      break;
    }
  }
  return payload;
}

namespace {
void writeGraph(StreamWriter& writer, const StreamGraph& graph) {
  writer.writeI32(graph.roots.empty() ? graph.rootCountWord : int32_t(graph.roots.size()));
  // Depth first with an explicit stack (documents may nest deeply).
  struct Frame {
    const std::vector<int32_t>* list;
    size_t next;
  };
  std::vector<Frame> frames{{&graph.roots, 0}};
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next >= top.list->size()) {
      frames.pop_back();
      continue;
    }
    const StreamNode& node = graph.node((*top.list)[top.next++]);
    writer.writeI32(node.typeId);
    writePayload(writer, node.payload);
    writer.writeI32(node.children.empty() ? node.childCountWord : int32_t(node.children.size()));
    if (!node.children.empty()) frames.push_back({&node.children, 0});
  }
  writeConnectionBlock(writer, graph.connections);
}
}  // namespace

std::vector<uint8_t> writeStreamDocument(const StreamDocument& document) {
  StreamWriter writer;
  writer.writeU32(kStreamMagic);
  writeGraph(writer, document.loading);
  writer.writeU32(document.streamLength);
  writeGraph(writer, document.main);
  for (const TrackRecord& track : document.tracks) {
    writer.writeI32(int32_t(track.clips.size()));
    for (const ClipRecord& c : track.clips) {
      writer.writeI32(c.operatorIndex);
      writer.writeU32(c.startBits);
      writer.writeU32(c.endBits);
      writer.writeU32(c.localStartBits);
      writer.writeU32(c.timeScaleBits);
    }
  }
  writer.writeI32(document.trackEndWord);
  writeSettingsBlock(writer, document.settings);
  std::vector<uint8_t> bytes = writer.take();
  bytes.insert(bytes.end(), document.trailing.begin(), document.trailing.end());
  return bytes;
}

void finishStreamLength(StreamDocument& document) {
  document.streamLength = uint32_t(writeStreamDocument(document).size());
}

}  // namespace halvik
