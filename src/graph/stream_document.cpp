// The stream grammar shared by the loader and the document parser, and the document parser
// and writer.
#include "graph/stream_document.h"

#include <string>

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
  for (auto& key : record.keys) {
    for (uint32_t& v : key) v = reader.readU32("a key value");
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

}  // namespace halvik
