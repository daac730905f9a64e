// Project annotations: what an author names in a project beyond the graph itself, kept in the
// stream so that a compiled project (the embedded demo included) still knows it: the tempo
// (so that times can be shown and sought in bars and beats), the parts of the timeline (the
// spans the overlay and the benchmark name) and the labels of the operators.
//
// The block stands after the settings block, where the loader reads no further, and ends in
// a footer (its size and a magic word) so that it can be found from the end of the bytes
// alone, without parsing the graph:
//
//   uint32 version (1)
//   float32 beatsPerMinute (0: no tempo); uint32 beatsPerBar
//   uint32 partCount; partCount x (string name; float32 start; float32 end)
//   uint32 loadingLabelCount; loadingLabelCount x (uint32 index; string label)
//   uint32 mainLabelCount; mainLabelCount x (uint32 index; string label)
//   uint32 blockBytes (from the version word up to here)
//   uint32 magic 0x4E415648 ("HVAN")
//
// Strings are UTF-8 ending in a zero byte. Streams without the block are read as before.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvik {

constexpr uint32_t kAnnotationsMagic = 0x4E415648;  // "HVAN" in little-endian bytes
constexpr uint32_t kAnnotationsVersion = 1;

struct Tempo {
  float beatsPerMinute = 120.0f;
  int32_t beatsPerBar = 4;

  double secondsPerBeat() const { return 60.0 / double(beatsPerMinute); }
  double secondsPerBar() const { return secondsPerBeat() * beatsPerBar; }
  // Bar and beat count from 1: bar 1, beat 1 is second 0; beat may be fractional.
  double secondsAt(double bar, double beat) const {
    return ((bar - 1.0) * beatsPerBar + (beat - 1.0)) * secondsPerBeat();
  }
};

// Reads "B:b": bar B (a whole number from 1) and beat b (from 1, fraction allowed, as in
// "17:1.5"). False when the text does not have that form. Whether the beat lies within a bar
// of a given tempo is the caller's question.
bool parseBarBeat(std::string_view text, double& bar, double& beat);

// The bar and beat of a time in seconds as "B:b" ("17:1", "17:2.5"): the beat rounded to a
// hundredth, trailing zeros dropped. Times before 0 have no bar and give "".
std::string formatBarBeat(const Tempo& tempo, double seconds);

// A named span of the timeline, [start, end) in seconds.
struct ProjectPart {
  std::string name;
  float start = 0.0f;
  float end = 0.0f;
};

struct ProjectAnnotations {
  std::optional<Tempo> tempo;
  std::vector<ProjectPart> parts;                // in the order written
  std::map<int32_t, std::string> loadingLabels;  // stream index -> label
  std::map<int32_t, std::string> mainLabels;     // stream index -> label

  bool empty() const {
    return !tempo && parts.empty() && loadingLabels.empty() && mainLabels.empty();
  }
  // The part covering t (the first one written, when parts overlap), or null.
  const ProjectPart* partAt(double t) const;
};

// The block's bytes, footer included.
std::vector<uint8_t> encodeProjectAnnotations(const ProjectAnnotations& annotations);

// The annotations at the end of bytes, or nothing when the bytes do not end in a well-formed
// block. blockStart, when given, receives the offset at which the block starts.
std::optional<ProjectAnnotations> findProjectAnnotations(std::span<const uint8_t> bytes,
                                                         size_t* blockStart = nullptr);

// The annotations when bytes (for example a stream's bytes after its settings block) are one
// well-formed block and nothing else.
std::optional<ProjectAnnotations> decodeProjectAnnotations(std::span<const uint8_t> bytes);

}  // namespace halvik
