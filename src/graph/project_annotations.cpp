// Project annotations: encoding and decoding of the block (see project_annotations.h).
#include "graph/project_annotations.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "graph/stream_reader.h"

namespace halvik {

namespace {

constexpr size_t kFooterBytes = 8;  // blockBytes, magic

// The map is walked in ascending index order, so equal labels give equal bytes whatever order they
// were added in.
void writeLabels(StreamWriter& writer, const std::map<int32_t, std::string>& labels) {
  writer.writeU32(uint32_t(labels.size()));
  for (const auto& [index, label] : labels) {
    writer.writeI32(index);
    writer.writeString(label);
  }
}

bool readLabels(StreamReader& reader, std::map<int32_t, std::string>& labels) {
  // An entry is at least an index and a zero byte.
  const int32_t count = reader.readCount(5, "a label count");
  for (int32_t i = 0; i < count && reader.ok(); ++i) {
    const int32_t index = reader.readI32("a label's operator index");
    std::string label = reader.readString("a label");
    if (!reader.ok()) return false;
    // Stream indices start at 1. A label that is empty, or a second one for the same index,
    // refuses the whole block rather than being dropped, even though the reader itself has not
    // failed.
    if (index < 1 || label.empty() || !labels.emplace(index, std::move(label)).second) {
      return false;
    }
  }
  return reader.ok();
}

// Reads the block body (version to the last label) from exactly the bytes given.
std::optional<ProjectAnnotations> readBody(std::span<const uint8_t> body) {
  // The reader sees only the body, so a wrong count or an unended string cannot run on into the
  // footer.
  StreamReader reader(body);
  if (reader.readU32("a version") != kAnnotationsVersion || !reader.ok()) return std::nullopt;
  ProjectAnnotations annotations;
  const float beatsPerMinute = reader.readF32("a tempo");
  const int32_t beatsPerBar = reader.readI32("beats per bar");
  if (!reader.ok()) return std::nullopt;
  // A tempo of 0 means none, and beatsPerBar is then ignored. NaN compares unequal to 0, so it
  // enters the branch and is refused there.
  if (beatsPerMinute != 0.0f) {
    if (!std::isfinite(beatsPerMinute) || beatsPerMinute < 0.0f || beatsPerBar < 1) {
      return std::nullopt;
    }
    annotations.tempo = Tempo{beatsPerMinute, beatsPerBar};
  }
  // A part is at least a zero byte and two floats.
  const int32_t partCount = reader.readCount(9, "a part count");
  for (int32_t i = 0; i < partCount && reader.ok(); ++i) {
    ProjectPart part;
    part.name = reader.readString("a part name");
    part.start = reader.readF32("a part start");
    part.end = reader.readF32("a part end");
    // Finite times are required, but their order is not checked; a part whose end is not after its
    // start is kept, and partAt never returns it.
    if (!reader.ok() || !std::isfinite(part.start) || !std::isfinite(part.end)) {
      return std::nullopt;
    }
    annotations.parts.push_back(std::move(part));
  }
  // The loading labels come before the main ones, as the encoder writes them. Bytes left over
  // after the last label also refuse the block, so the stored size must match the content exactly.
  if (!reader.ok() || !readLabels(reader, annotations.loadingLabels) ||
      !readLabels(reader, annotations.mainLabels) || !reader.atEnd()) {
    return std::nullopt;
  }
  return annotations;
}

// Put together byte by byte, which needs no alignment and gives the same result on any host: 48 56
// 41 4E (hex) becomes 0x4E415648. The caller makes sure that four bytes exist from at.
uint32_t readWord(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
         (uint32_t(bytes[at + 3]) << 24);
}

}  // namespace

bool parseBarBeat(std::string_view text, double& bar, double& beat) {
  const size_t colon = text.find(':');
  // Both sides of the colon need at least one character, so ":2" and "17:" are refused.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
  const std::string_view barText = text.substr(0, colon), beatText = text.substr(colon + 1);
  for (char c : barText) {
    if (c < '0' || c > '9') return false;
  }
  // Digits and one point; no sign, exponent or second colon.
  int points = 0;
  // Filtered by hand because from_chars for a double would also take a minus sign, an exponent,
  // "inf" or "nan".
  for (char c : beatText) {
    if (c == '.') {
      ++points;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  // A point needs a digit on at least one side: "1." and ".5" pass, "." does not.
  if (points > 1 || beatText == ".") return false;
  uint32_t wholeBar = 0;
  const auto [barEnd, barError] =
      std::from_chars(barText.data(), barText.data() + barText.size(), wholeBar);
  // A bar too large for 32 bits, such as 4294967296, ends here with an error instead of wrapping
  // round.
  if (barError != std::errc() || barEnd != barText.data() + barText.size()) return false;
  const auto [beatEnd, beatError] =
      std::from_chars(beatText.data(), beatText.data() + beatText.size(), beat);
  if (beatError != std::errc() || beatEnd != beatText.data() + beatText.size()) return false;
  // The bar is handed out only once both numbers have been parsed.
  bar = wholeBar;
  return true;
}

std::string formatBarBeat(const Tempo& tempo, double seconds) {
  // Written as a negated comparison so that NaN, for which every comparison is false, gives the
  // empty string too.
  if (!(seconds >= 0.0) || !std::isfinite(seconds)) return {};
  // In hundredths of a beat, so that 31.9999 s at 120 bpm is bar 17, beat 1, not 16:4.99.
  const double hundredths = std::round(seconds / tempo.secondsPerBeat() * 100.0);
  const double perBar = 100.0 * tempo.beatsPerBar;
  // At 120 bpm and 4 beats per bar, 32.25 s is 6450 hundredths and a bar is 400: bar 16 from zero
  // with 50 left over, shown as 17:1.5.
  const double bar = std::floor(hundredths / perBar);
  const double beat = (hundredths - bar * perBar) / 100.0 + 1.0;
  char text[64];
  std::snprintf(text, sizeof text, "%.0f:%.2f", bar + 1.0, beat);
  std::string result = text;
  while (result.back() == '0') result.pop_back();
  // The point stops the removal of zeros, so "1:10.00" becomes "1:10" and the beat keeps its own
  // zero.
  if (result.back() == '.') result.pop_back();
  return result;
}

const ProjectPart* ProjectAnnotations::partAt(double t) const {
  for (const ProjectPart& part : parts) {
    // The end is exclusive: with parts 0 to 8 and 8 to 16, second 8 belongs to the later one. The
    // pointer leads into parts and is good only until that vector changes.
    if (t >= part.start && t < part.end) return &part;
  }
  return nullptr;
}

// Values are written unchecked, so they must already meet what readBody and readLabels demand,
// such as finite times and labels that are not empty.
std::vector<uint8_t> encodeProjectAnnotations(const ProjectAnnotations& annotations) {
  StreamWriter writer;
  writer.writeU32(kAnnotationsVersion);
  writer.writeF32(annotations.tempo ? annotations.tempo->beatsPerMinute : 0.0f);
  writer.writeI32(annotations.tempo ? annotations.tempo->beatsPerBar : 0);
  writer.writeU32(uint32_t(annotations.parts.size()));
  for (const ProjectPart& part : annotations.parts) {
    writer.writeString(part.name);
    writer.writeF32(part.start);
    writer.writeF32(part.end);
  }
  writeLabels(writer, annotations.loadingLabels);
  writeLabels(writer, annotations.mainLabels);
  // The size is taken before this word is added, so it covers the body alone. Empty annotations
  // have a body of six words: 24 is stored and the block is 32 bytes long.
  writer.writeU32(uint32_t(writer.size()));
  writer.writeU32(kAnnotationsMagic);
  return writer.take();
}

std::optional<ProjectAnnotations> findProjectAnnotations(std::span<const uint8_t> bytes,
                                                         size_t* blockStart) {
  // Checked first, since the subtraction below would wrap round on fewer than 8 bytes.
  if (bytes.size() < kFooterBytes) return std::nullopt;
  const size_t footer = bytes.size() - kFooterBytes;
  if (readWord(bytes, footer + 4) != kAnnotationsMagic) return std::nullopt;
  const uint32_t bodyBytes = readWord(bytes, footer);
  // A body larger than what precedes the footer would make start wrap round. With 100 bytes the
  // footer is at 92, and a body of 24 starts at 68.
  if (bodyBytes > footer) return std::nullopt;
  const size_t start = footer - bodyBytes;
  std::optional<ProjectAnnotations> annotations = readBody(bytes.subspan(start, bodyBytes));
  // Set only on success; otherwise the caller's value is left alone.
  if (annotations && blockStart != nullptr) *blockStart = start;
  return annotations;
}

std::optional<ProjectAnnotations> decodeProjectAnnotations(std::span<const uint8_t> bytes) {
  size_t start = 0;
  std::optional<ProjectAnnotations> annotations = findProjectAnnotations(bytes, &start);
  // The search works from the end and accepts bytes before the block, so a start other than 0
  // means there was something else in front.
  if (!annotations || start != 0) return std::nullopt;
  return annotations;
}

}  // namespace halvik
