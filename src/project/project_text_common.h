// Shared pieces of the text project format's compiler and decompiler: field names (read
// from the catalogue), number spelling, string code pages and the names of curve kinds and
// stored-scene count sites.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/project_annotations.h"
#include "graph/stored_scene.h"
#include "graph/stream_document.h"

namespace halvik::project_text {

// The names of a class's payload fields, as the text format writes them.
std::vector<std::string> fieldNames(const OperatorClass& description);

// Keywords that a node body uses beside the payload names.
inline constexpr const char* kLabelKey = "label";
inline constexpr const char* kInputsKey = "inputs";
inline constexpr const char* kChildCountKey = "childCount";

// ---- Numbers ----

// Shortest text that reads back to the same float32 bits; .inf, -.inf and .nan (the quiet
// NaN 0x7FC00000) by name; any other NaN as its bit pattern 0xXXXXXXXX.
std::string formatFloatBits(uint32_t bits);
// Reads what formatFloatBits writes, any decimal float and a bit pattern 0x1 .. 0xFFFFFFFF.
bool parseFloatBits(std::string_view text, uint32_t& bits);
bool parseInt64(std::string_view text, int64_t& value);

// ---- Strings ----

// A stream string (Windows-1252 bytes) as a double-quoted YAML scalar in UTF-8; control
// characters (and the five bytes the code page leaves undefined) as \xNN escapes.
std::string quotedString(std::string_view bytes);
// A stream string of several lines as a YAML literal block: the indicator for the key's line
// ("|", "|-" or "|+") and the lines below it, each indented by indent spaces. False when the
// text cannot be one (control characters, a first line that starts with a space, anything
// that would not read back as the same text): it is then written quoted.
bool literalBlock(std::string_view bytes, int indent, std::string& indicator, std::string& lines);
// The Windows-1252 bytes of UTF-8 text; false (with the first character that has no byte,
// or a zero character) when it cannot be written.
bool windows1252FromUtf8(std::string_view utf8, std::string& bytes, std::string& problem);

// The characters of UTF-8 text (a part name) for drawing; a malformed byte becomes U+FFFD.
std::u32string utf32FromUtf8(std::string_view utf8);

// UTF-8 text (a part name) as a double-quoted YAML scalar, control characters escaped;
// false when the bytes are not valid UTF-8.
bool quotedUtf8(std::string_view text, std::string& quoted);

// ---- Parts ----

// The first thing the format refuses in a project's parts, about parts[part] (and
// parts[other] where two parts clash): a part without a name or with a zero character in
// it, non-finite times, an end not after the start, a name used twice, parts that overlap.
struct PartProblem {
  size_t part = 0;
  std::optional<size_t> other;
  std::string message;
};
std::optional<PartProblem> findPartProblem(const std::vector<ProjectPart>& parts);

// ---- Clips ----

// Clips of one track that overlap an earlier-written clip, as (later, earlier) index pairs
// in the order of the later clip: the earlier one is the overlapped clip that ends last.
// A track shows only the first clip that covers a time. Clips that cover no time (an end
// not after the start, non-finite times) overlap nothing.
std::vector<std::pair<size_t, size_t>> overlappingClips(const std::vector<ClipRecord>& clips);

// ---- Names ----

inline constexpr const char* kInterpolatorNames[3] = {"linear", "spline", "step"};
inline constexpr const char* kMappingNames[4] = {"hold", "cycle", "cycleOffset", "oscillate"};
const char* countSiteName(StoredScene::CountSite site);
std::optional<StoredScene::CountSite> countSiteFromName(std::string_view name);

// A label the decompiler gives an operator that something refers to.
std::string generatedLabel(const char* className, int32_t index);
// Labels are letters, digits, '_', '-' and '.', starting with a letter or '_'.
bool isValidLabel(std::string_view label);

}  // namespace halvik::project_text
