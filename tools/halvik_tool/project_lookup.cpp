// What several verbs look up in a project the same way: a main-graph operator by label or
// stream index, a time given as seconds or as bar and beat, and the timeline's end.
#include <cmath>
#include <cstdlib>
#include <ostream>

#include "graph/project_annotations.h"
#include "graph/stream_reader.h"
#include "halvik_tool/tool.h"
#include "project/project_file.h"
#include "project/project_text_common.h"

namespace halvik::tool {

// Labels are tried before numbers, so an operator labelled "7" wins over the one numbered 7. On
// failure the message is already on err and index is left as it was.
bool findMainOperator(const ProjectFile& file, const std::string& input,
                      const std::string& labelOrIndex, int32_t& index, std::ostream& err) {
  const int32_t operators = int32_t(file.document->main.nodes.size());
  if (const auto at = file.mainLabels.find(labelOrIndex); at != file.mainLabels.end()) {
    index = at->second;
    return true;
  }
  int64_t number = 0;
  // The range is checked on the 64-bit number, before it is narrowed to int32_t.
  if (project_text::parseInt64(labelOrIndex, number) && designatesOperator(number, operators)) {
    index = int32_t(number);
    return true;
  }
  err << input << ": no main-graph operator is labelled or numbered '" << labelOrIndex
      << "' (the main graph has " << operators
      << (operators == 1 ? " operator)\n" : " operators)\n");
  return false;
}

// Tries BAR:BEAT first and plain seconds second. The caller prints error under its own verb's
// name; seconds counts only when the result is true, since a rejected number may already have been
// stored in it.
bool timeOption(const std::string& text, const std::optional<Tempo>& tempo, const char* name,
                double& seconds, std::string& error) {
  double bar = 0.0, beat = 0.0;
  if (parseBarBeat(text, bar, beat)) {
    if (!tempo) {
      error =
          std::string(name) + " " + text + " is in bars and beats, but the project has no tempo";
      return false;
    }
    // The upper bound is exclusive and beats may be fractional: with 4 beats per bar, 4.75 passes
    // and 5 does not.
    if (bar < 1.0 || beat < 1.0 || beat >= tempo->beatsPerBar + 1.0) {
      error = std::string(name) + " " + text + ": bars count from 1 and beats from 1 to " +
              std::to_string(tempo->beatsPerBar);
      return false;
    }
    seconds = tempo->secondsAt(bar, beat);
    return true;
  }
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  // The number must use up the whole text, so "12s" fails; strtod also accepts "inf" and "nan",
  // which isfinite turns away.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(seconds) ||
      seconds < 0.0) {
    error = std::string(name) + " " + text + ": expected seconds (0 or more) or BAR:BEAT";
    return false;
  }
  return true;
}

// Returns 0 when there are no clips, which plotVerb takes as the cue for its default span. Ends
// that are not finite are skipped, so one such clip cannot stretch the timeline without limit.
double lastClipEnd(const StreamDocument& document) {
  double end = 0.0;
  for (const TrackRecord& track : document.tracks) {
    for (const ClipRecord& clip : track.clips) {
      const float e = floatFromBits(clip.endBits);
      if (std::isfinite(e)) end = std::max(end, double(e));
    }
  }
  return end;
}

}  // namespace halvik::tool
