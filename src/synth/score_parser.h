// Reads a score from its text form (YAML; docs/score-format.md describes it). Every error
// names the place and what was expected there: "score.yaml:12:7: expected ...". The text
// is untrusted: sizes are bounded (a song of at most 20 minutes, at most 256 instruments
// and patterns, a million notes), so a parsed score can always be rendered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "synth/score.h"

namespace halvik::synth {

struct ScoreParse {
  std::optional<Score> score;
  std::string error;  // "FILE:LINE:COLUMN: expected ..." when there is no score
};

// Parses score text; fileName is used in messages only.
ScoreParse parseScore(std::string_view text, const std::string& fileName);

// Reads and parses a score file.
ScoreParse readScoreFile(const std::string& path);

// Limits on what a score may ask for.
constexpr double kMaxSongSeconds = 20.0 * 60.0;
constexpr int kMaxNamedItems = 256;
constexpr int64_t kMaxEvents = 1'000'000;  // notes (and the chokes they send) in a song

}  // namespace halvik::synth
