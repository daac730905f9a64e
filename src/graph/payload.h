// The payload of a stream node as plain data, and its one reader and writer.
//
// readPayload reads a node's payload as its class description lists it (value records,
// strings, sizes, a stored scene); the stream document parser, the loader and an
// operator's load all read payloads through it, and OperatorClass::apply stores the items
// in an operator. Everything is kept exactly as stored (unknown value modes keep their mode
// byte, negative counts their word, floats their bits), so writePayload gives back the
// same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/value_types.h"
#include "graph/operator_class.h"
#include "graph/stored_scene.h"

namespace halvik {

class StreamReader;
class StreamWriter;

enum class ValueMode : uint8_t { Constant = 0, Animated = 1, Linked = 2 };

struct AnimationRecord {
  uint32_t interpolator = 0;
  uint32_t before = 0;
  uint32_t after = 0;
  int32_t keyCountWord = 0;                   // as stored; 0 or less means no keys
  std::vector<std::array<uint32_t, 5>> keys;  // time, value, tension, continuity, bias bits
};
bool readAnimationRecord(StreamReader& reader, AnimationRecord& record);
void writeAnimationRecord(StreamWriter& writer, const AnimationRecord& record);

struct ValueRecord {
  uint8_t mode = 0;  // 0 constant, 1 animated, 2 linked, anything else: nothing follows
  std::array<uint32_t, 4> constant{};   // mode 0: raw component bits
  std::vector<AnimationRecord> curves;  // mode 1: one per component
  int32_t link = -1;                    // mode 2: stream index
};
bool readValueRecord(StreamReader& reader, ValueKind kind, ValueRecord& record);
void writeValueRecord(StreamWriter& writer, ValueKind kind, const ValueRecord& record);

// Where a string's text was written, when it came from a text project (empty for a stream):
// the file, line and column of its first character. When `linesKeepColumn` (a literal block
// or a file of its own) every line of the text starts at that column of the next line of the
// file; otherwise only its first line is placed exactly.
struct TextOrigin {
  std::string file;
  int32_t line = 0;
  int32_t column = 0;
  bool linesKeepColumn = false;

  bool known() const { return !file.empty(); }
  // "FILE:LINE:COLUMN" of a place in the text (line and column from 1; 0: not known).
  std::string place(int32_t textLine, int32_t textColumn) const;
};

struct PayloadItem {
  enum class Kind : uint8_t { Value, String, Size, StoredScene };
  Kind kind = Kind::Value;
  const char* name = "";  // parameter or field name
  ValueKind valueKind = ValueKind::Float;
  ValueRecord value;
  std::string text;
  int32_t width = 0, height = 0;
  std::unique_ptr<StoredScene> scene;
  TextOrigin origin;  // String: where the text project wrote it
};

PayloadItem clonePayloadItem(const PayloadItem& item);

// Appends the node's payload items (one per payload field of the class). Stored scenes are
// also checked by validateStoredScene when the reader is strict. False once the reader
// failed.
bool readPayload(StreamReader& reader, const OperatorClass& description,
                 std::vector<PayloadItem>& out);
void writePayload(StreamWriter& writer, const std::vector<PayloadItem>& payload);

// The payload of a new node of the class: its items with the class defaults (constant value
// records, default strings and sizes, an empty stored scene).
std::vector<PayloadItem> defaultPayload(const OperatorClass& description);

}  // namespace halvik
