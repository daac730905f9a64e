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
// The Windows-1252 bytes of UTF-8 text; false (with the first character that has no byte,
// or a zero character) when it cannot be written.
bool windows1252FromUtf8(std::string_view utf8, std::string& bytes, std::string& problem);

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
