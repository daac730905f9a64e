// StreamDocument: a whole project stream as plain data (no operators are created), for the
// authoring tools, and the grammar of the stream's structural blocks shared with the
// ProjectLoader (connection blocks, tracks, the settings block).
//
// The parser reads each node's payload as the class description in the operator registry
// lists it (payload.h), so it reads every class the registry knows and rejects what the
// loader rejects: unknown type ids, truncated records, counts that cannot fit, indices that
// designate no operator, links to operators that cannot serve them, connections beyond a
// target's inputs and cyclic graphs.
//
// Everything is kept exactly as stored, so writeStreamDocument(parseStreamDocument(s)) == s
// for every stream the parser accepts: unknown value modes keep their mode byte, negative
// counts keep their word, floats are kept as bit patterns, and bytes after the settings
// block are kept as trailing bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/payload.h"
#include "graph/stored_scene.h"

namespace halvik {

class StreamReader;
class StreamWriter;

constexpr uint32_t kStreamMagic = 465144;  // 0x000718F8
// The items table holds 10000 entries and index 0 is never used.
constexpr int32_t kMaxGraphOperators = 9999;

// ---- Shared grammar ----

// A stream index designates an operator of a graph of lastIndex operators when it is in
// 1 .. lastIndex (0 is never used).
inline bool designatesOperator(int64_t index, int32_t lastIndex) {
  return index >= 1 && index <= lastIndex;
}

struct ConnectionRecord {
  int32_t target = 0;
  int32_t source = 0;
  uint32_t position = 0;  // index in the target's inputs at which the source is inserted
  size_t offset = 0;      // where the record starts (for error messages)
};
struct ConnectionBlock {
  int32_t countWord = 0;  // as stored, kept when there are no connections
  std::vector<ConnectionRecord> connections;
  size_t offset = 0, end = 0;  // where the block starts and ends (for the loader's progress)
};
bool readConnectionBlock(StreamReader& reader, ConnectionBlock& block);
void writeConnectionBlock(StreamWriter& writer, const ConnectionBlock& block);

struct ClipRecord {
  int32_t operatorIndex = 0;
  uint32_t startBits = 0, endBits = 0, localStartBits = 0, timeScaleBits = 0;
  size_t offset = 0;
};
struct TrackRecord {
  std::vector<ClipRecord> clips;
  size_t end = 0;  // where the track ends (for the loader's progress)
};
// Reads one track; at the end of the block (a clip count of 0 or less) returns false and
// stores the count word read in endWord.
bool readTrack(StreamReader& reader, TrackRecord& track, int32_t& endWord);

struct SettingsBlock {
  int32_t countWord = 0;  // as stored, kept when there are no indices
  std::vector<int32_t> indices;
  size_t offset = 0, end = 0;
};
// A block names no operator or at least four (the first four are used); one to three
// indices leave settings without their operator and are an error.
bool readSettingsBlock(StreamReader& reader, SettingsBlock& block);
void writeSettingsBlock(StreamWriter& writer, const SettingsBlock& block);

// ---- The document ----

struct StreamNode {
  int32_t typeId = 0;
  std::vector<PayloadItem> payload;
  std::vector<int32_t> children;  // stream indices, in order
  int32_t childCountWord = 0;     // as stored, kept when there are no children
  size_t offset = 0;              // where the node starts
  size_t payloadEnd = 0;          // where its payload ends (for the loader's progress)
};

// nodes[i] has stream index i + 1; nodes are numbered depth first, parent before children
// (the order they are written in).
struct StreamGraph {
  std::vector<StreamNode> nodes;
  std::vector<int32_t> roots;
  int32_t rootCountWord = 0;
  ConnectionBlock connections;

  StreamNode& node(int32_t index) { return nodes[size_t(index - 1)]; }
  const StreamNode& node(int32_t index) const { return nodes[size_t(index - 1)]; }
  // Appends a node (as a root, or as the last child of parent) and returns its index. Build
  // trees depth first so that indices follow the writing order.
  int32_t addNode(int32_t typeId, int32_t parent = 0);
};

struct StreamDocument {
  StreamGraph loading;
  uint32_t streamLength = 0;  // as stored
  StreamGraph main;
  std::vector<TrackRecord> tracks;
  int32_t trackEndWord = 0;
  SettingsBlock settings;
  std::vector<uint8_t> trailing;  // bytes after the settings block
};

struct StreamParseResult {
  std::unique_ptr<StreamDocument> document;  // null on error
  std::string error;                         // "offset N: ..." when document is null
};

// strict: stored scenes must also pass validateStoredScene (as the loader checks them when
// reading untrusted streams).
StreamParseResult parseStreamDocument(std::span<const uint8_t> bytes,
                                      const OperatorRegistry& registry, bool strict = false);

// Reads a stream into a document section by section, with every check: the player's loader
// builds the loading graph (and shows it) before it reads the main section.
class StreamDocumentReader {
 public:
  StreamDocumentReader(std::span<const uint8_t> bytes, const OperatorRegistry& registry,
                       bool strict = false);
  ~StreamDocumentReader();
  // The magic and the loading section (its graph and connections).
  bool readLoadingSection(StreamDocument& document);
  // The main section: stream length, graph and connections, tracks and settings; then the
  // bytes after the settings block as the trailing bytes.
  bool readMainSection(StreamDocument& document);

  bool ok() const;
  // The first error, "offset N: ...", empty while ok.
  const std::string& error() const;
  // Where reading stopped.
  size_t cursor() const;

 private:
  class Parser;
  std::unique_ptr<Parser> parser_;
};

// Parses many streams with one registry.
class StreamParser {
 public:
  explicit StreamParser(const OperatorRegistry& registry) : registry_(registry) {}
  StreamParseResult parse(std::span<const uint8_t> bytes, bool strict = false) const {
    return parseStreamDocument(bytes, registry_, strict);
  }

 private:
  const OperatorRegistry& registry_;
};

// The payload of a new node of the class with this type id (see defaultPayload in
// payload.h). Empty for unknown ids.
std::vector<PayloadItem> defaultPayload(const OperatorRegistry& registry, int32_t typeId);

// Writes the document; streamLength is written as stored (see finishStreamLength).
std::vector<uint8_t> writeStreamDocument(const StreamDocument& document);
// Sets streamLength to the length the document is written with.
void finishStreamLength(StreamDocument& document);

}  // namespace halvik
