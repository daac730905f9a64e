// The inspection verbs: info (what a project holds) and validate (everything the loader
// checks on untrusted input and the project rules, with their warnings; see
// project/project_rules.h).
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>

#include "app/project_music.h"
#include "graph/project_annotations.h"
#include "graph/project_loader.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"
#include "graph/value_operators.h"
#include "halvik_tool/scoped_project.h"
#include "halvik_tool/tool.h"
#include "platform/music.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "project/project_text_common.h"
#include "synth/sample_rate.h"
#include "synth/score_parser.h"

namespace halvik::tool {

namespace {

// Both forms are passed whole, so irregular plurals work; zero takes the plural form, so an empty
// stream reads "0 bytes".
std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Takes the bit pattern of a float, not a number of seconds. A float passed directly would still
// compile, but it would be converted to an integer and then read as bits, so callers holding a
// float go through bitsFromFloat first.
std::string seconds(uint32_t bits) {
  return project_text::formatFloatBits(bits) + " s";
}

// Curves and keys come only from animated values, and one such value may hold several curves.
struct Counts {
  size_t animatedValues = 0, curves = 0, keys = 0, links = 0, unknownModes = 0;
};

// Adds to the totals already in counts instead of resetting them, so infoVerb can pass the same
// struct for the loading and the main graph and get sums over both.
void countValues(const StreamGraph& graph, Counts& counts) {
  for (const StreamNode& node : graph.nodes) {
    for (const PayloadItem& item : node.payload) {
      if (item.kind != PayloadItem::Kind::Value) continue;
      // Mode 0 adds nothing to the totals. A mode other than 0, 1 or 2 is tallied instead of
      // stopping the count, and infoVerb mentions it only when there is one.
      switch (item.value.mode) {
        case 0:
          break;
        case 1:
          ++counts.animatedValues;
          // An animated value with three curves of four keys each adds 1 to animatedValues, 3 to
          // curves and 12 to keys.
          counts.curves += item.value.curves.size();
          for (const AnimationRecord& curve : item.value.curves) counts.keys += curve.keys.size();
          break;
        case 2:
          ++counts.links;
          break;
        default:
          ++counts.unknownModes;
          break;
      }
    }
  }
}

// A time in seconds, and in bars and beats when there is a tempo.
std::string timeText(float t, const std::optional<Tempo>& tempo) {
  std::string text = seconds(bitsFromFloat(t));
  // Negative times stay in seconds only, with no bar and beat.
  if (tempo && t >= 0.0f) text += " (" + formatBarBeat(*tempo, t) + ")";
  return text;
}

void printAnnotations(const ProjectAnnotations& annotations, std::ostream& out) {
  // The condition tests whether the optional holds a tempo, not the tempo's value.
  if (const std::optional<Tempo>& tempo = annotations.tempo) {
    out << "tempo: " << project_text::formatFloatBits(bitsFromFloat(tempo->beatsPerMinute))
        << " bpm, " << plural(size_t(tempo->beatsPerBar), "beat", "beats") << " per bar\n";
  }
  if (!annotations.parts.empty()) {
    out << "parts: " << annotations.parts.size() << "\n";
    for (const ProjectPart& part : annotations.parts) {
      out << "  " << part.name << ": " << timeText(part.start, annotations.tempo) << " .. "
          << timeText(part.end, annotations.tempo) << "\n";
    }
  }
  // Unlike tempo and parts, this line is printed even when the count is 0.
  const size_t labels = annotations.loadingLabels.size() + annotations.mainLabels.size();
  out << "labels kept in the stream: " << labels << "\n";
}

}  // namespace

int infoVerb(const std::string& input, std::ostream& out, std::ostream& err) {
  const ProjectFile project = readProjectFile(input, operatorCatalog(), false);
  // A null document is the sign of a failed read; everything below dereferences it.
  if (project.document == nullptr) {
    err << project.error << "\n";
    return kInvalidInput;
  }
  const StreamDocument& doc = *project.document;
  out << input << ": " << (project.fromText ? "text project, " : "binary stream, ")
      << plural(project.bytes.size(), "byte", "bytes") << " of stream\n";
  for (const auto* graph : {&doc.loading, &doc.main}) {
    // The loop runs over pointers so that the address tells which graph this is; with copies the
    // comparison would never match.
    out << (graph == &doc.loading ? "loading graph: " : "main graph: ")
        << plural(graph->nodes.size(), "operator", "operators") << " in "
        << plural(graph->roots.size(), "tree", "trees") << ", "
        << plural(graph->connections.connections.size(), "connection", "connections") << "\n";
  }
  // Sums both graphs by type id. The map is ordered, so the listing follows ascending ids, not
  // names or counts.
  std::map<int32_t, size_t> perClass;
  for (const auto* graph : {&doc.loading, &doc.main}) {
    for (const StreamNode& node : graph->nodes) ++perClass[node.typeId];
  }
  out << "operators per class:\n";
  for (const auto& [typeId, count] : perClass) {
    const OperatorClass* c = operatorCatalog().find(typeId);
    // Ids the catalog doesn't know keep separate entries, so "?" can appear on several lines.
    out << "  " << (c != nullptr ? c->className : "?") << ": " << count << "\n";
  }
  Counts counts;
  countValues(doc.loading, counts);
  countValues(doc.main, counts);
  out << "curves: " << counts.curves << " in "
      << plural(counts.animatedValues, "animated value", "animated values") << ", "
      << plural(counts.keys, "key", "keys") << "\n";
  out << "links: " << counts.links << "\n";
  if (counts.unknownModes > 0) {
    out << "values with unknown modes (defaults kept): " << counts.unknownModes << "\n";
  }
  size_t clips = 0;
  // The latest clip end over all tracks, not a sum: clips ending at 12, 30 and 20 give 30. Without
  // clips it stays 0.
  float duration = 0.0f;
  for (const TrackRecord& track : doc.tracks) {
    clips += track.clips.size();
    for (const ClipRecord& clip : track.clips) {
      const float end = floatFromBits(clip.endBits);
      if (end > duration) duration = end;
    }
  }
  out << "tracks: " << doc.tracks.size() << " with " << plural(clips, "clip", "clips") << "\n";
  out << "duration: " << seconds(bitsFromFloat(duration)) << "\n";
  out << "settings operators: " << (doc.settings.indices.empty() ? "none" : "given") << "\n";
  // Facts of a text project, kept beside its stream.
  if (!project.music.empty()) out << "music: " << project.music << "\n";
  // Printed apart from the duration above, which comes from the clips alone, so the two may
  // differ.
  if (project.length) out << "length: " << seconds(bitsFromFloat(float(*project.length))) << "\n";
  if (const auto annotations = findProjectAnnotations(project.bytes)) {
    printAnnotations(*annotations, out);
  }
  return kOk;
}

// ---- validate ----

bool reportFindings(const ProjectFile& file, std::ostream& err) {
  // The single error is used only when the list is empty and the read failed. Success depends on
  // the document alone, so warnings are printed without failing the verb.
  if (file.errors.empty() && file.document == nullptr) err << file.error << "\n";
  for (const std::string& e : file.errors) err << e << "\n";
  for (const std::string& w : file.warnings) err << w << "\n";
  return file.document != nullptr;
}

// The music a text project names: there, a score without mistakes (read, not rendered), and
// as long as the project (the player's line about it, word for word). False on an error.
bool checkMusic(const std::string& input, const ProjectFile& project, std::ostream& err) {
  // Nothing to check counts as a pass. Past this point the document is dereferenced, so
  // reportFindings must have returned true first.
  if (!project.fromText || project.music.empty()) return true;
  const std::string& path = project.music;
  const ProjectMusic music = projectMusicOf(project);
  const double lastClip = lastClipEnd(*project.document);
  MusicScan scan;
  if (isScoreFile(path)) {
    const synth::ScoreParse parsed = synth::readScoreFile(path);
    if (!parsed.score) {
      err << parsed.error << "\n";
      return false;
    }
    // A score is parsed, not scanned, so the scan is filled in by hand to let soundtrackWarning
    // treat both kinds alike. Announced and actual frames are set equal, since both come from the
    // parsed score.
    scan.rate = synth::kSampleRate;
    scan.channels = 2;
    scan.frames = scan.announcedFrames = parsed.score->frames();
  } else {
    scan = scanMusic(path);
    if (!scan.readable()) {
      err << input << ": " << scan.error << "\n";
      return false;
    }
  }
  // A mismatch in length is only a warning: the function still returns true and the project can
  // still be valid.
  const std::string line = soundtrackWarning(path, scan, lastClip, projectLength(music, lastClip));
  if (!line.empty()) err << input << ": warning: " << line << "\n";
  return true;
}

int validateVerb(const std::string& input, std::ostream& out, std::ostream& err) {
  // The strict read runs the project rules; the same lines stop or warn every other reader.
  const ProjectFile project = readProjectFile(input, operatorCatalog(), true);
  if (!reportFindings(project, err)) return kInvalidInput;
  if (!checkMusic(input, project, err)) return kInvalidInput;
  // What the player does with an untrusted stream: a strict load (without computing).
  ScopedProject scoped;
  std::string problem;
  // Loads the bytes the read produced, so a text project is tested as the stream made from it.
  if (!scoped.load(project.bytes, DisplaySettings{}, problem)) {
    err << input << ": " << problem << "\n";
    return kInvalidInput;
  }
  // Reached only after the rules, the music and the load have all passed; the count covers both
  // graphs.
  size_t operators = project.document->loading.nodes.size() + project.document->main.nodes.size();
  out << input << ": valid (" << plural(operators, "operator", "operators") << ", "
      << plural(project.bytes.size(), "byte", "bytes") << ")\n";
  return kOk;
}

}  // namespace halvik::tool
