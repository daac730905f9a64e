// The one reader and writer of node payloads.
#include "graph/payload.h"

#include "graph/stream_reader.h"

namespace halvik {

// ---- Animation records ----

bool readAnimationRecord(StreamReader& reader, AnimationRecord& record) {
  record.interpolator = reader.readU32("an interpolator kind");
  record.before = reader.readU32("a before mapping");
  record.after = reader.readU32("an after mapping");
  // 20 is the stored size of one key: five words of 4 bytes.
  const int32_t count = reader.readCount(20, "a key count");
  // Taken before the key reads move the reader on. It lets a record without keys be written back
  // with the count word it was read with.
  record.keyCountWord = reader.ok() ? reader.wordBefore() : 0;
  record.keys.resize(size_t(count));
  static constexpr const char* kKeyFields[5] = {"a key time", "a key value", "a key tension",
                                                "a key continuity", "a key bias"};
  for (auto& key : record.keys) {
    // Failures inside the loop are not tested one by one; the ok() at the end reports them.
    for (size_t k = 0; k < 5; ++k) key[k] = reader.readU32(kKeyFields[k]);
  }
  return reader.ok();
}

void writeAnimationRecord(StreamWriter& writer, const AnimationRecord& record) {
  writer.writeU32(record.interpolator);
  writer.writeU32(record.before);
  writer.writeU32(record.after);
  // The real number of keys wins whenever there are any. Code that empties keys must also reset
  // keyCountWord, or a record read with 3 keys would still announce 3 with none following.
  writer.writeI32(record.keys.empty() ? record.keyCountWord : int32_t(record.keys.size()));
  for (const auto& key : record.keys) {
    for (uint32_t v : key) writer.writeU32(v);
  }
}

// ---- Value records ----

bool readValueRecord(StreamReader& reader, ValueKind kind, ValueRecord& v) {
  v.mode = reader.readU8("a value record mode");
  if (!reader.ok()) return false;
  const int n = componentCount(kind);
  switch (v.mode) {
    case uint8_t(ValueMode::Constant):
      if (kind == ValueKind::Color) {
        // One packed word: red in bits 0-7 up to alpha in bits 24-31.
        const uint32_t packed = reader.readU32("a constant colour");
        // Each component gets its own word, 0 to 255. For example 0x80FF4020 gives red 0x20, green
        // 0x40, blue 0xFF and alpha 0x80.
        for (int i = 0; i < n; ++i) v.constant[size_t(i)] = (packed >> (8 * i)) & 0xFFu;
      } else {
        // The words are raw component bits, so floats and integers pass through the same loop
        // unconverted.
        for (int i = 0; i < n; ++i) v.constant[size_t(i)] = reader.readU32("a constant value");
      }
      break;
    case uint8_t(ValueMode::Animated):
      // One curve per component, for colours too: only a constant colour is packed into a single
      // word.
      v.curves.resize(size_t(n));
      for (AnimationRecord& curve : v.curves) {
        // This break leaves only the loop over the curves. The failure reaches the caller through
        // the final ok(), and the curves not yet read stay in the vector.
        if (!readAnimationRecord(reader, curve)) break;
      }
      break;
    case uint8_t(ValueMode::Linked):
      // Kept as the plain index from the stream; nothing is resolved or range-checked here.
      v.link = reader.readI32("a link index");
      break;
    default:
      break;  // unknown mode: nothing follows, the default stays
  }
  return reader.ok();
}

void writeValueRecord(StreamWriter& writer, ValueKind kind, const ValueRecord& v) {
  writer.writeU8(v.mode);
  const int n = componentCount(kind);
  switch (v.mode) {
    case uint8_t(ValueMode::Constant):
      if (kind == ValueKind::Color) {
        uint32_t packed = 0;
        // The mask keeps a component above 255 out of its neighbour's bits: a red of 0x1FF would
        // otherwise set the lowest bit of green.
        for (int i = 0; i < n; ++i) packed |= (v.constant[size_t(i)] & 0xFFu) << (8 * i);
        writer.writeU32(packed);
      } else {
        for (int i = 0; i < n; ++i) writer.writeU32(v.constant[size_t(i)]);
      }
      break;
    case uint8_t(ValueMode::Animated):
      // Writes as many curves as the record holds. The reader expects exactly componentCount(kind)
      // of them, so whoever builds an animated record must supply that number.
      for (const AnimationRecord& curve : v.curves) writeAnimationRecord(writer, curve);
      break;
    case uint8_t(ValueMode::Linked):
      writer.writeI32(v.link);
      break;
    // Only the mode byte is written for an unknown mode, matching what readValueRecord consumes
    // for it.
    default:
      break;
  }
}

// ---- Payloads ----

PayloadItem clonePayloadItem(const PayloadItem& item) {
  // The scene is held by a unique_ptr, so the item is copied member by member. A member added to
  // PayloadItem must be added here too, or clones lose it.
  PayloadItem copy;
  copy.kind = item.kind;
  copy.name = item.name;
  copy.valueKind = item.valueKind;
  copy.value = item.value;
  copy.text = item.text;
  copy.width = item.width;
  copy.height = item.height;
  // Deep copy, so the clone and the source own separate scenes; a null scene stays null.
  if (item.scene != nullptr) copy.scene = std::make_unique<StoredScene>(*item.scene);
  copy.origin = item.origin;
  return copy;
}

std::string TextOrigin::place(int32_t textLine, int32_t textColumn) const {
  int32_t l = line;
  int32_t c = column;
  if (textLine >= 1 && (textLine == 1 || linesKeepColumn)) {
    l = line + textLine - 1;
    if (textColumn >= 1) c = column + textColumn - 1;
  }
  return file + ":" + std::to_string(l) + ":" + std::to_string(c);
}

namespace {

// Strict reads (files given by users) reject a constant above the field's limit.
void checkUntrustedConstant(StreamReader& reader, size_t at, const PayloadField& field,
                            const ValueRecord& record) {
  // Animated and linked values pass unchecked, since only a constant has its number in the record.
  if (!reader.strict() || field.valueKind != ValueKind::Int ||
      record.mode != uint8_t(ValueMode::Constant)) {
    return;
  }
  // The bits are read as signed, so negative constants pass: this is an upper limit only, and the
  // limit itself is allowed. Fields without a limit of their own have INT32_MAX and cannot fail.
  const int32_t value = int32_t(record.constant[0]);
  if (value <= field.untrustedMaximum) return;
  reader.fail(at, "'" + std::string(field.name) + "' is " + std::to_string(value) +
                      ", more than the " + std::to_string(field.untrustedMaximum) +
                      " a project may ask for");
}

// The item of a field before its record is read: the class default.
PayloadItem defaultItem(const PayloadField& field) {
  PayloadItem item;
  item.name = field.name;
  switch (field.kind) {
    case PayloadField::Parameter:
    case PayloadField::OwnValue:
      item.kind = PayloadItem::Kind::Value;
      item.valueKind = field.valueKind;
      // A record with an unknown mode leaves these bits untouched, which is how the class default
      // survives such a read.
      item.value.constant = field.defaults;
      break;
    case PayloadField::String:
      item.kind = PayloadItem::Kind::String;
      item.text = field.defaultText;
      break;
    case PayloadField::Size:
      item.kind = PayloadItem::Kind::Size;
      item.width = field.defaultSize.width;
      item.height = field.defaultSize.height;
      break;
    case PayloadField::StoredScene:
      item.kind = PayloadItem::Kind::StoredScene;
      // Allocated up front because readPayload dereferences the scene without a null test.
      item.scene = std::make_unique<StoredScene>();
      break;
  }
  return item;
}

}  // namespace

bool readPayload(StreamReader& reader, const OperatorClass& description,
                 std::vector<PayloadItem>& out) {
  for (const PayloadField& field : description.payloadFields) {
    PayloadItem item = defaultItem(field);
    switch (field.kind) {
      case PayloadField::Parameter:
      case PayloadField::OwnValue: {
        // Remembered before the record is read, so that an error points at the start of the record
        // and not past its end.
        const size_t at = reader.cursor();
        if (readValueRecord(reader, field.valueKind, item.value)) {
          checkUntrustedConstant(reader, at, field, item.value);
        }
        break;
      }
      case PayloadField::String: {
        const std::string what = std::string("the ") + field.name + " string";
        item.text = reader.readString(what.c_str());
        break;
      }
      case PayloadField::Size:
        reader.readBitmapSize(item.width, item.height);
        break;
      case PayloadField::StoredScene: {
        const size_t at = reader.cursor();
        // Validation runs only on a scene that was read completely, and only for strict readers.
        if (readStoredScene(reader, *item.scene) && reader.strict()) {
          const std::string problem = validateStoredScene(*item.scene);
          if (!problem.empty()) reader.fail(at, problem);
        }
        break;
      }
    }
    // Stored before the failure test, so after a false return the last item may be half read.
    // Items are appended and out is not cleared first, so a caller wanting only this payload
    // passes an empty vector.
    out.push_back(std::move(item));
    if (!reader.ok()) return false;
  }
  return true;
}

void writePayload(StreamWriter& writer, const std::vector<PayloadItem>& payload) {
  // Follows the items alone, without the class description, so they must already be in the stream
  // order of the class.
  for (const PayloadItem& item : payload) {
    switch (item.kind) {
      case PayloadItem::Kind::Value:
        writeValueRecord(writer, item.valueKind, item.value);
        break;
      case PayloadItem::Kind::String:
        writer.writeString(item.text);
        break;
      case PayloadItem::Kind::Size:
        writer.writeI32(item.width);
        writer.writeI32(item.height);
        break;
      case PayloadItem::Kind::StoredScene:
        // A null scene is written as a default one, so the record is still present and later
        // fields keep their place.
        writeStoredScene(writer, item.scene != nullptr ? *item.scene : StoredScene{});
        break;
    }
  }
}

// Gives the items readPayload starts from, one per field and in the same order, which is what
// applying them by index relies on.
std::vector<PayloadItem> defaultPayload(const OperatorClass& description) {
  std::vector<PayloadItem> payload;
  payload.reserve(description.payloadFields.size());
  for (const PayloadField& field : description.payloadFields) {
    payload.push_back(defaultItem(field));
  }
  return payload;
}

}  // namespace halvik
