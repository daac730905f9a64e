// The stream grammar shared by the loader and the document parser, and the document parser
// and writer.
#include "graph/stream_document.h"

#include <string>

#include "graph/stream_reader.h"

namespace halvik {

// ---- Shared grammar ----

bool readConnectionBlock(StreamReader& reader, ConnectionBlock& block) {
  block.connections.clear();
  block.offset = reader.cursor();
  const int32_t n = reader.readCount(12, "a connection count");
  // A negative count leaves the list empty, and its raw word is kept so that writeConnectionBlock
  // can reproduce it: a count read as -2 is written as -2, not 0.
  block.countWord = reader.ok() ? reader.wordBefore() : 0;
  block.connections.resize(size_t(n));
  for (ConnectionRecord& c : block.connections) {
    // Each record keeps its own offset because readGraph checks the connections only after the
    // whole block is read, and still has to report where the bad one lies.
    c.offset = reader.cursor();
    c.target = reader.readI32("a connection's target index");
    c.source = reader.readI32("a connection's source index");
    c.position = reader.readU32("a connection's position");
  }
  block.end = reader.cursor();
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

// A false result has two meanings: the reader failed, or a zero or negative count ended the list
// of tracks. The caller tells them apart by reader.ok(), and endWord is set only in the second
// case. A true result brings at least one clip.
bool readTrack(StreamReader& reader, TrackRecord& track, int32_t& endWord) {
  track.clips.clear();
  const int32_t n = reader.readCount(20, "a clip count");
  if (!reader.ok()) return false;
  if (n == 0) {
    endWord = reader.wordBefore();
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
  track.end = reader.cursor();
  return reader.ok();
}

bool readSettingsBlock(StreamReader& reader, SettingsBlock& block) {
  block.offset = reader.cursor();
  block.indices.clear();
  const int32_t n = reader.readCount(4, "a settings index count");
  if (!reader.ok()) return false;
  block.countWord = reader.wordBefore();
  // Zero passes and leaves the indices empty, and four or more are all kept. A count such as 2
  // fails at the offset of the count word, before any index is read.
  if (n >= 1 && n <= 3) {
    reader.fail(block.offset, "the settings block names " + std::to_string(n) +
                                  " operators; it needs none or at least 4");
    return false;
  }
  block.indices.resize(size_t(n));
  for (int32_t& index : block.indices) index = reader.readI32("a settings operator index");
  block.end = reader.cursor();
  return reader.ok();
}

void writeSettingsBlock(StreamWriter& writer, const SettingsBlock& block) {
  writer.writeI32(block.indices.empty() ? block.countWord : int32_t(block.indices.size()));
  for (int32_t index : block.indices) writer.writeI32(index);
}

// ---- Parser ----

class StreamDocumentReader::Parser {
 public:
  Parser(std::span<const uint8_t> bytes, const OperatorRegistry& classes, bool strict)
      : reader_(bytes), classes_(classes) {
    reader_.setStrict(strict);
  }

  bool readLoadingSection(StreamDocument& doc) {
    const uint32_t magic = reader_.readU32("the magic");
    if (reader_.ok() && magic != kStreamMagic) {
      reader_.fail(0, "expected the magic " + std::to_string(kStreamMagic) + ", found " +
                          std::to_string(magic));
    }
    // The main section continues with the same reader_ from where this graph ends, so this method
    // has to be called before readMainSection.
    if (reader_.ok()) readGraph(doc.loading);
    return reader_.ok();
  }

  bool readMainSection(StreamDocument& doc) {
    if (reader_.ok()) doc.streamLength = reader_.readU32("the stream length");
    if (reader_.ok()) readGraph(doc.main);
    TrackRecord track;
    // readTrack clears the clips first, so the track object can be refilled after it was moved
    // from. Clip indices are checked against lastIndex_, which at this point counts the main
    // graph's operators, so doc.main has to be read before the tracks. A bad index makes the
    // reader fail, which ends this loop too.
    while (reader_.ok() && readTrack(reader_, track, doc.trackEndWord)) {
      for (const ClipRecord& c : track.clips) {
        if (!designatesOperator(c.operatorIndex, lastIndex_)) {
          reader_.fail(c.offset, "clip operator index " + noOperator(c.operatorIndex));
          break;
        }
      }
      doc.tracks.push_back(std::move(track));
    }
    if (reader_.ok()) readSettings(doc);
    if (!reader_.ok()) return false;
    // Bytes after the settings are kept so that writeStreamDocument can append them again.
    const auto rest = reader_.bytes().subspan(reader_.cursor());
    doc.trailing.assign(rest.begin(), rest.end());
    return true;
  }

  const StreamReader& reader() const { return reader_; }

 private:
  std::string noOperator(int64_t index) const {
    return std::to_string(index) + ", which designates no operator (the graph has " +
           std::to_string(lastIndex_) + ")";
  }
  std::string describe(const StreamGraph& graph, int32_t index) const {
    const OperatorClass* c = classes_.find(graph.node(index).typeId);
    return "operator " + std::to_string(index) + " (" + (c != nullptr ? c->className : "?") + ")";
  }

  // Reads the operator tree, then the connection block, then checks links and cycles. Operators
  // are numbered from 1 as they appear, each parent before its children, and later records refer
  // to these numbers, so lastIndex_ restarts for each graph. A root with one child, followed by a
  // second root, gives 1, 2 and 3. The explicit stack lets the nesting depth cost heap memory
  // instead of call stack.
  void readGraph(StreamGraph& graph) {
    lastIndex_ = 0;
    struct Frame {
      int32_t parent;
      int32_t remaining;
    };
    std::vector<Frame> frames;
    // Parent 0 stands for the root level, which addNode turns into an entry of roots. The 8-byte
    // minimum covers a type id and a child count, the parts each operator has whatever its
    // payload.
    frames.push_back({0, reader_.readCount(8, "a root count")});
    graph.rootCountWord = reader_.ok() ? reader_.wordBefore() : 0;
    while (!frames.empty() && reader_.ok()) {
      Frame& top = frames.back();
      if (top.remaining <= 0) {
        frames.pop_back();
        continue;
      }
      // The count is lowered and the parent copied while top is still valid: the push_back that
      // ends this round may move the frames.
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
      const OperatorClass* info = classes_.find(typeId);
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
      node.payloadEnd = reader_.cursor();
      const int32_t children = reader_.readCount(8, "a child count");
      node.childCountWord = reader_.ok() ? reader_.wordBefore() : 0;
      frames.push_back({index, children});
    }
    if (!reader_.ok()) return;
    // A connection's position may be at most the number of inputs its target has at that moment,
    // counting children and the connections accepted before it. With 2 children, the first
    // connection may use positions 0 to 2 and the second 0 to 3, so the order of the records
    // matters. Slot 0 stays unused because indices start at 1.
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
    // The order is required: checkAcyclic uses link targets as array indices without testing them,
    // and checkLinks is what establishes that they are in range.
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
        // The lookup can be dereferenced because readGraph has already refused a type id that has
        // no class.
        const OperatorClass& target = *classes_.find(graph.node(link).typeId);
        const int n = componentCount(item.valueKind);
        // A single component needs a float-valued target, while n components need a target with
        // exactly n float outputs: a value of 3 components linked to an operator with 4 outputs is
        // refused.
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
    // Depth-first search along the users lists. An operator is kOpen while it is on the stack and
    // kDone once everything downstream of it has been followed. Meeting a kOpen one means the path
    // has returned to itself; a kDone one was reached by another route and needs no second visit.
    // If 1 feeds 2 and 3, and both feed 4, then 4 is done when 3 reaches it and no cycle is
    // reported. If 4 also fed 1, it would find 1 still open and fail.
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
        // next refers into the stack entry, so it is advanced before the push_back below, which
        // may move the entries. The operator later resumes at its following user.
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
    // The loop can index up to 3 because readSettingsBlock refuses counts of one to three. Indices
    // after the fourth are kept in doc.settings without being checked.
    for (size_t k = 0; k < 4; ++k) {
      const int32_t index = doc.settings.indices[k];
      // Steps over the 4-byte count word so that the error points at the index itself: for a block
      // at offset 100, k = 1 gives 108.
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
  const OperatorRegistry& classes_;
  int32_t lastIndex_ = 0;
  std::vector<int32_t> inputCounts_;
};

// ---- Document ----

int32_t StreamGraph::addNode(int32_t typeId, int32_t parent) {
  StreamNode node;
  node.typeId = typeId;
  nodes.push_back(std::move(node));
  // Taken after the push_back, so the first node is 1 and 0 stays free to mean no parent. A parent
  // has to be added before its children.
  const int32_t index = int32_t(nodes.size());
  if (parent != 0) {
    this->node(parent).children.push_back(index);
  } else {
    roots.push_back(index);
  }
  return index;
}

StreamDocumentReader::StreamDocumentReader(std::span<const uint8_t> bytes,
                                           const OperatorRegistry& registry, bool strict)
    : parser_(std::make_unique<Parser>(bytes, registry, strict)) {}

StreamDocumentReader::~StreamDocumentReader() = default;

bool StreamDocumentReader::readLoadingSection(StreamDocument& document) {
  return parser_->readLoadingSection(document);
}

bool StreamDocumentReader::readMainSection(StreamDocument& document) {
  return parser_->readMainSection(document);
}

bool StreamDocumentReader::ok() const {
  return parser_->reader().ok();
}

const std::string& StreamDocumentReader::error() const {
  return parser_->reader().error();
}

size_t StreamDocumentReader::cursor() const {
  return parser_->reader().cursor();
}

StreamParseResult parseStreamDocument(std::span<const uint8_t> bytes,
                                      const OperatorRegistry& registry, bool strict) {
  auto document = std::make_unique<StreamDocument>();
  StreamDocumentReader reader(bytes, registry, strict);
  if (!reader.readLoadingSection(*document) || !reader.readMainSection(*document)) {
    return {nullptr, reader.error()};
  }
  return {std::move(document), {}};
}

std::vector<PayloadItem> defaultPayload(const OperatorRegistry& registry, int32_t typeId) {
  const OperatorClass* description = registry.find(typeId);
  return description != nullptr ? defaultPayload(*description) : std::vector<PayloadItem>{};
}

namespace {
void writeGraph(StreamWriter& writer, const StreamGraph& graph) {
  writer.writeI32(graph.roots.empty() ? graph.rootCountWord : int32_t(graph.roots.size()));
  // Depth first with an explicit stack (documents may nest deeply).
  struct Frame {
    const std::vector<int32_t>* list;
    size_t next;
  };
  // Each frame points at a list inside the graph, which must stay unchanged during the walk, and
  // next remembers how far that list has been written. The result is each parent followed by its
  // children, the order in which readGraph reads them.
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
  // The tracks have no count of their own: readTrack stops at the first count that is zero or
  // negative, and trackEndWord is written after the last track to play that part.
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
  // One pass is enough: streamLength takes four bytes whatever its value, so storing the result
  // does not alter the size. The size runs from the magic through the trailing bytes, so a later
  // change that adds or removes data calls for another call.
  document.streamLength = uint32_t(writeStreamDocument(document).size());
}

}  // namespace halvik
