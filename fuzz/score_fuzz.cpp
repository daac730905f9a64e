// Fuzz target: any text given to the score parser either reads or fails with a message
// that names the file, line and column and says what was expected; a score that reads
// schedules its notes inside the song, and a short one renders to finite samples that
// stay under the master's ceiling.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "synth/renderer.h"
#include "synth/score_parser.h"
#include "synth/sequencer.h"

using namespace halvik::synth;

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "%s %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ScoreParse parsed = parseScore(text, "fuzz.yaml");
  if (!parsed.score) {
    if (parsed.error.rfind("fuzz.yaml:", 0) != 0 ||
        parsed.error.find(": expected ") == std::string::npos) {
      fault("an error without a place or an expectation:", parsed.error);
    }
    return 0;
  }
  const Score& score = *parsed.score;
  if (score.seconds() > kMaxSongSeconds) fault("a score longer than allowed was accepted");
  for (const NoteEvent& e : scheduleNotes(score)) {
    if (e.frame < 0 || e.frame >= score.frames() || e.gate < 0) fault("a note outside the song");
    if (e.key < -1 || e.key > 127) fault("a note outside the MIDI range");
  }
  // Short songs are played, so every parameter the parser lets through meets the DSP.
  if (score.seconds() <= 0.5) {
    const Rendering r = renderScore(score);
    const float ceiling = std::pow(10.0f, score.master.ceiling / 20.0f);
    for (size_t i = 0; i < r.left.size(); ++i) {
      if (!std::isfinite(r.left[i]) || !std::isfinite(r.right[i])) fault("a sample is not finite");
      if (std::fabs(r.left[i]) > ceiling || std::fabs(r.right[i]) > ceiling) {
        fault("a sample above the ceiling");
      }
    }
  }
  return 0;
}
