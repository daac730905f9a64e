// Shared pieces of the text project format (see project_text_common.h).
#include "project/project_text_common.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graph/code_page.h"
#include "graph/stream_reader.h"

namespace halvik::project_text {

// ---- Classes ----

std::vector<std::string> fieldNames(const OperatorClass& description) {
  // names[i] belongs to payloadFields[i], so an index into one can be used in the other.
  std::vector<std::string> names;
  names.reserve(description.payloadFields.size());
  for (const PayloadField& field : description.payloadFields) names.emplace_back(field.name);
  return names;
}

// ---- Numbers ----

namespace {
// The one NaN pattern that is written as ".nan". Formatting and parsing must share it, or a NaN
// would not come back with the same bits.
constexpr uint32_t kQuietNan = 0x7FC00000u;

// Takes "0x" or "0X" and one to eight hex digits, hence the length limits of 3 and 10; eight
// digits fill a uint32_t, so overflow cannot happen. The end check refuses trailing characters, as
// in "0x12g". bits is meaningful only when this returns true.
bool parseHexBits(std::string_view text, uint32_t& bits) {
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return false;
  }
  const auto digits = text.substr(2);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
  return ec == std::errc() && end == digits.data() + digits.size();
}
}  // namespace

// Writes text that parseFloatBits turns back into the same bits. Ordinary numbers, negative zero
// included, rely on std::to_chars giving the shortest text that reads back exactly.
std::string formatFloatBits(uint32_t bits) {
  const float f = floatFromBits(bits);
  if (std::isnan(f)) {
    if (bits == kQuietNan) return ".nan";
    char buffer[16];
    // A NaN with any other sign or payload is written as its raw pattern, such as 0x7FC00001,
    // because ".nan" would lose those bits.
    std::snprintf(buffer, sizeof buffer, "0x%08X", bits);
    return buffer;
  }
  if (std::isinf(f)) return f > 0 ? ".inf" : "-.inf";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
  return std::string(buffer, result.ptr);
}

// Tries the YAML spellings of NaN and infinity first, then raw hex bits, then a decimal number.
// The whole text must be used up, and a decimal out of float range is refused instead of becoming
// infinity or zero.
bool parseFloatBits(std::string_view text, uint32_t& bits) {
  if (text == ".nan" || text == ".NaN" || text == ".NAN") {
    bits = kQuietNan;
    return true;
  }
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    bits = bitsFromFloat(negative ? -INFINITY : INFINITY);
    return true;
  }
  // Hex gives the bit pattern and not a numeric value: 0x3F800000 is 1.0, while 0x1 is the
  // smallest denormal. A sign has no meaning on a pattern, so "-0x1" skips this step and then
  // fails as a decimal, where reading stops at the "x".
  if (!negative && text[0] != '+' && parseHexBits(body, bits)) return true;
  // std::from_chars would also accept "inf", "nan" and a second minus sign; requiring a digit or a
  // point first keeps those out.
  if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.')) {
    return false;
  }
  float value = 0.0f;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || end != body.data() + body.size()) return false;
  bits = bitsFromFloat(negative ? -value : value);
  return true;
}

bool parseInt64(std::string_view text, int64_t& value) {
  // std::from_chars does not accept a leading plus, so it is removed here.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// ---- Strings ----

namespace {

// Encodes without checking c, so surrogates and values above 0x10FFFF are the caller's concern.
// For example U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 character at text[at]; false for malformed sequences.
bool nextUtf8(std::string_view text, size_t& at, char32_t& c) {
  // The unsigned cast keeps bytes from 0x80 up from turning negative where char is signed. The
  // caller must make sure that at is inside the text.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  int extra = 0;
  if (lead < 0x80) {
    c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    c = lead & 0x1F;
    extra = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    c = lead & 0x0F;
    extra = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    c = lead & 0x07;
    extra = 3;
  } else {
    return false;
  }
  // The last continuation byte sits at index at + extra, which must exist: a three-byte lead at
  // index 4 needs a text of at least 7 bytes.
  if (extra > 0 && at + size_t(extra) >= text.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    if ((byte(at + size_t(k)) & 0xC0) != 0x80) return false;
    c = (c << 6) | (byte(at + size_t(k)) & 0x3F);
  }
  // at moves only on success, so after a failure the caller still knows where the bad sequence
  // begins. Overlong forms, surrogates and values above 0x10FFFF do pass; quotedUtf8 checks for
  // them itself.
  at += size_t(extra) + 1;
  return true;
}

}  // namespace

// Takes Windows-1252 bytes, unlike quotedUtf8, and returns a double-quoted YAML scalar in UTF-8.
std::string quotedString(std::string_view bytes) {
  std::string out = "\"";
  for (char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    const char32_t c = windows1252ToUnicode(b);
    if (c == U'"') {
      out += "\\\"";
    } else if (c == U'\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      char buffer[8];
      // In YAML, \x names a code point and not a byte, so the converted c is printed. Two digits
      // are enough because this branch only sees values below 0xA0.
      std::snprintf(buffer, sizeof buffer, "\\x%02X", unsigned(c));
      out += buffer;
    } else {
      appendUtf8(out, c);
    }
  }
  out += '"';
  return out;
}

// Tries to write Windows-1252 bytes as a YAML literal block, with the header in indicator and the
// body in lines, each non-blank line padded by indent spaces. The two outputs may be used only
// when this returns true; otherwise the text has to be quoted.
bool literalBlock(std::string_view bytes, int indent, std::string& indicator, std::string& lines) {
  if (bytes.find('\n') == std::string_view::npos) return false;
  // YAML takes a block's indentation from its first non-blank line, so a leading space would be
  // counted as indentation. front() is valid because a newline was found above.
  if (bytes.front() == ' ' || bytes.front() == '\n') return false;
  std::string utf8;
  for (char ch : bytes) {
    const char32_t c = windows1252ToUnicode(static_cast<uint8_t>(ch));
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      return false;
    }
    appendUtf8(utf8, c);
  }
  size_t end = utf8.size();
  while (end > 0 && utf8[end - 1] == '\n') --end;
  const size_t trailing = utf8.size() - end;
  // The indicator tells YAML what to do with final newlines: "a\nb" gets "|-" (drop them), "a\n"
  // gets "|" (keep one) and "a\n\n" gets "|+" (keep all).
  indicator = trailing == 0 ? "|-" : trailing == 1 ? "|" : "|+";
  const std::string pad(size_t(indent), ' ');
  lines.clear();
  size_t start = 0;
  while (start < utf8.size()) {
    size_t next = utf8.find('\n', start);
    if (next == std::string::npos) next = utf8.size();
    if (next > start) lines += pad + utf8.substr(start, next - start);
    lines += '\n';
    start = next + 1;
  }
  // Blocks keep what they hold but for a few rules of their own (lines of spaces, tabs at
  // the start of a line): what does not read back the same is written quoted instead.
  try {
    const YAML::Node read = YAML::Load("k: " + indicator + "\n" + lines);
    return read["k"].IsScalar() && read["k"].Scalar() == utf8;
  } catch (const YAML::Exception&) {
    return false;
  }
}

// Stops at the first character that cannot be converted and describes it in problem; bytes then
// holds only the part before it.
bool windows1252FromUtf8(std::string_view utf8, std::string& bytes, std::string& problem) {
  bytes.clear();
  size_t at = 0;
  while (at < utf8.size()) {
    char32_t c = 0;
    if (!nextUtf8(utf8, at, c)) {
      problem = "the text is not valid UTF-8";
      return false;
    }
    const std::optional<uint8_t> byte = windows1252FromUnicode(c);
    if (!byte) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(c));
      problem = c == 0 ? std::string("a zero character ends a stream string and cannot be in one")
                       : std::string("the character ") + buffer +
                             " has no byte in the Windows-1252 code page";
      return false;
    }
    bytes += char(*byte);
  }
  return true;
}

std::u32string utf32FromUtf8(std::string_view utf8) {
  std::u32string text;
  size_t at = 0;
  while (at < utf8.size()) {
    char32_t c = 0;
    if (nextUtf8(utf8, at, c)) {
      text += c;
    } else {
      // Replaces one bad byte and tries again at the next, so the loop always advances and good
      // text after it survives: the bytes C3 41 give U+FFFD and then "A".
      text += U'\uFFFD';
      ++at;
    }
  }
  return text;
}

// Quotes text that is UTF-8 already. It returns false, with quoted left incomplete, for malformed
// input, a zero character, surrogates or values beyond Unicode's range.
bool quotedUtf8(std::string_view text, std::string& quoted) {
  quoted = "\"";
  size_t at = 0;
  while (at < text.size()) {
    const size_t from = at;
    char32_t c = 0;
    if (!nextUtf8(text, at, c) || c == 0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      return false;
    }
    // Overlong forms decode but are not UTF-8.
    std::string shortest;
    // Encoding again exposes them: C1 81 decodes to 0x41, whose shortest form is the single byte
    // 41, so the two differ.
    appendUtf8(shortest, c);
    if (text.substr(from, at - from) != shortest) return false;
    char buffer[16];
    if (c == U'"' || c == U'\\') {
      quoted += '\\';
      quoted += char(c);
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      std::snprintf(buffer, sizeof buffer, "\\x%02X", unsigned(c));
      quoted += buffer;
    } else if (c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF) {
      // Line separators and byte-order marks: readers treat them as layout, not text.
      std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned(c));
      quoted += buffer;
    } else {
      quoted += shortest;
    }
  }
  quoted += '"';
  return true;
}

// ---- Parts ----

std::optional<PartProblem> findPartProblem(const std::vector<ProjectPart>& parts) {
  auto secondsText = [](float t) { return formatFloatBits(bitsFromFloat(t)) + " s"; };
  auto span = [&](const ProjectPart& p) {
    return "'" + p.name + "' (" + secondsText(p.start) + " .. " + secondsText(p.end) + ")";
  };
  for (size_t i = 0; i < parts.size(); ++i) {
    const ProjectPart& p = parts[i];
    if (p.name.empty()) return PartProblem{i, {}, "a part needs a name"};
    if (p.name.find('\0') != std::string::npos) {
      return PartProblem{i, {}, "a part's name cannot hold a zero character"};
    }
    // Must come before the comparisons below, which would give no useful answer for a NaN.
    if (!std::isfinite(p.start) || !std::isfinite(p.end)) {
      return PartProblem{i, {}, "the part '" + p.name + "' needs finite start and end times"};
    }
    if (!(p.end > p.start)) {
      return PartProblem{i, {}, "the part " + span(p) + " must end after it starts"};
    }
    for (size_t k = 0; k < i; ++k) {
      if (parts[k].name == p.name) {
        return PartProblem{i, k, "the part name '" + p.name + "' is already used"};
      }
      // Both comparisons are strict, so parts may touch: 0 .. 10 and 10 .. 20 do not overlap,
      // while 0 .. 10 and 9 .. 20 do.
      if (p.start < parts[k].end && parts[k].start < p.end) {
        return PartProblem{i, k, "the part " + span(p) + " overlaps the part " + span(parts[k])};
      }
    }
  }
  return std::nullopt;
}

// ---- Clips ----

std::vector<std::pair<size_t, size_t>> overlappingClips(const std::vector<ClipRecord>& clips) {
  auto start = [&](size_t i) { return floatFromBits(clips[i].startBits); };
  auto end = [&](size_t i) { return floatFromBits(clips[i].endBits); };
  std::vector<size_t> order;
  for (size_t i = 0; i < clips.size(); ++i) {
    // Clips with non-finite times or no positive length are left out; a NaN start would also break
    // the ordering that the sort needs.
    if (std::isfinite(start(i)) && std::isfinite(end(i)) && end(i) > start(i)) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return start(a) < start(b); });
  // Sorted by start, a clip overlaps another exactly when it starts before the latest end
  // so far.
  std::vector<std::pair<size_t, size_t>> overlaps;
  std::optional<size_t> latest;
  for (size_t i : order) {
    if (latest && start(i) < end(*latest)) {
      overlaps.emplace_back(std::max(i, *latest), std::min(i, *latest));
    }
    // Keeps the clip that ends last, not the one seen last. After 0 .. 10 and 2 .. 3, a clip at 5
    // .. 6 is still compared with the first.
    if (!latest || end(i) > end(*latest)) latest = i;
  }
  std::sort(overlaps.begin(), overlaps.end());
  return overlaps;
}

// ---- Names ----

namespace {
// Serves both lookups below, so a name that is written is also a name that is read. The size is
// spelled out and has to grow with a new row.
constexpr std::array<std::pair<StoredScene::CountSite, const char*>, 10> kSites = {{
    {StoredScene::CountSite::Positions, "positions"},
    {StoredScene::CountSite::Normals, "normals"},
    {StoredScene::CountSite::Colors, "colours"},
    {StoredScene::CountSite::TexCoords, "texCoords"},
    {StoredScene::CountSite::Corners, "corners"},
    {StoredScene::CountSite::Faces, "faces"},
    {StoredScene::CountSite::Objects, "objects"},
    {StoredScene::CountSite::CornerTex, "cornerTex"},
    {StoredScene::CountSite::FaceCorners, "faceCorners"},
    {StoredScene::CountSite::ObjectFaces, "objectFaces"},
}};
}  // namespace

const char* countSiteName(StoredScene::CountSite site) {
  for (const auto& [s, name] : kSites) {
    if (s == site) return name;
  }
  return "?";
}

std::optional<StoredScene::CountSite> countSiteFromName(std::string_view name) {
  for (const auto& [s, n] : kSites) {
    if (name == n) return s;
  }
  return std::nullopt;
}

// Lowers only the first letter and appends the index: "FooBar" and 12 give "fooBar12".
std::string generatedLabel(const char* className, int32_t index) {
  std::string label = className;
  if (!label.empty()) label[0] = char(std::tolower(static_cast<unsigned char>(label[0])));
  return label + std::to_string(index);
}

// Digits, "-" and "." are allowed only after the first character: "fog2.a" passes, "2fog" does
// not.
bool isValidLabel(std::string_view label) {
  if (label.empty()) return false;
  const auto first = static_cast<unsigned char>(label[0]);
  if (!std::isalpha(first) && first != '_') return false;
  for (char ch : label) {
    const auto c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace halvik::project_text
