// The inspection verbs: info (what a project holds) and validate (everything the loader
// checks on untrusted input, plus curve and clip sanity; warnings for what is legal but
// hardly meant: overlapping clips in a track, curves that cannot move while their clip
// shows).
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
#include "project/input_rules.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "project/project_text_common.h"
#include "synth/sample_rate.h"
#include "synth/score_parser.h"

namespace halvik::tool {

namespace {

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string seconds(uint32_t bits) {
  return project_text::formatFloatBits(bits) + " s";
}

struct Counts {
  size_t animatedValues = 0, curves = 0, keys = 0, links = 0, unknownModes = 0;
};

void countValues(const StreamGraph& graph, Counts& counts) {
  for (const StreamNode& node : graph.nodes) {
    for (const PayloadItem& item : node.payload) {
      if (item.kind != PayloadItem::Kind::Value) continue;
      switch (item.value.mode) {
        case 0:
          break;
        case 1:
          ++counts.animatedValues;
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
  if (tempo && t >= 0.0f) text += " (" + formatBarBeat(*tempo, t) + ")";
  return text;
}

void printAnnotations(const ProjectAnnotations& annotations, std::ostream& out) {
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
  const size_t labels = annotations.loadingLabels.size() + annotations.mainLabels.size();
  out << "labels kept in the stream: " << labels << "\n";
}

}  // namespace

int infoVerb(const std::string& input, std::ostream& out, std::ostream& err) {
  const ProjectFile project = readProjectFile(input, operatorCatalog(), false);
  if (project.document == nullptr) {
    err << project.error << "\n";
    return kInvalidInput;
  }
  const StreamDocument& doc = *project.document;
  out << input << ": " << (project.fromText ? "text project, " : "binary stream, ")
      << plural(project.bytes.size(), "byte", "bytes") << " of stream\n";
  for (const auto* graph : {&doc.loading, &doc.main}) {
    out << (graph == &doc.loading ? "loading graph: " : "main graph: ")
        << plural(graph->nodes.size(), "operator", "operators") << " in "
        << plural(graph->roots.size(), "tree", "trees") << ", "
        << plural(graph->connections.connections.size(), "connection", "connections") << "\n";
  }
  std::map<int32_t, size_t> perClass;
  for (const auto* graph : {&doc.loading, &doc.main}) {
    for (const StreamNode& node : graph->nodes) ++perClass[node.typeId];
  }
  out << "operators per class:\n";
  for (const auto& [typeId, count] : perClass) {
    const OperatorClass* c = operatorCatalog().find(typeId);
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
  if (project.length) out << "length: " << seconds(bitsFromFloat(float(*project.length))) << "\n";
  if (const auto annotations = findProjectAnnotations(project.bytes)) {
    printAnnotations(*annotations, out);
  }
  return kOk;
}

// ---- validate ----

namespace {

class Checker {
 public:
  Checker(const std::string& input, const ProjectFile& project) : input_(input), project_(project) {
    for (const auto& [label, index] : project.mainLabels) mainLabels_[index] = label;
  }

  void run() {
    const StreamDocument& doc = *project_.document;
    checkCurves(doc.loading, "loading");
    checkCurves(doc.main, "main");
    checkInputs(doc.loading, "loading");
    checkInputs(doc.main, "main");
    for (size_t t = 0; t < doc.tracks.size(); ++t) {
      const auto& clips = doc.tracks[t].clips;
      for (size_t k = 0; k < clips.size(); ++k) {
        const float start = floatFromBits(clips[k].startBits),
                    end = floatFromBits(clips[k].endBits);
        const std::string where =
            "track " + std::to_string(t + 1) + ", clip " + std::to_string(k + 1);
        if (!std::isfinite(start) || !std::isfinite(end)) {
          error(where + ": start and end must be finite times");
        } else if (end < start) {
          error(where + ": ends (" + seconds(clips[k].endBits) + ") before it starts (" +
                seconds(clips[k].startBits) + ")");
        }
        if (!std::isfinite(floatFromBits(clips[k].timeScaleBits))) {
          error(where + ": the time scale must be finite");
        }
        checkClipCurves(clips[k], where);
      }
      for (const auto& [later, earlier] : project_text::overlappingClips(clips)) {
        warning("track " + std::to_string(t + 1) + ", clip " + std::to_string(later + 1) +
                " overlaps clip " + std::to_string(earlier + 1) +
                "; a track shows only the first clip that covers a time");
      }
    }
    checkLoader();
    checkMusic();
  }

  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  void error(const std::string& message) { errors_.push_back(input_ + ": " + message); }
  void warning(const std::string& message) {
    warnings_.push_back(input_ + ": warning: " + message);
  }

  // The music a text project names: there, a score without mistakes (read, not rendered),
  // and as long as the project (the player's line about it, word for word).
  void checkMusic() {
    if (!project_.fromText || project_.music.empty()) return;
    const std::string& path = project_.music;
    const ProjectMusic music = projectMusicOf(project_);
    const double lastClip = lastClipEndOf(*project_.document);
    MusicScan scan;
    if (isScoreFile(path)) {
      const synth::ScoreParse parsed = synth::readScoreFile(path);
      if (!parsed.score) {
        errors_.push_back(parsed.error);
        return;
      }
      scan.rate = synth::kSampleRate;
      scan.channels = 2;
      scan.frames = scan.announcedFrames = parsed.score->frames();
    } else {
      scan = scanMusic(path);
      if (!scan.readable()) {
        errors_.push_back(input_ + ": " + scan.error);
        return;
      }
    }
    const std::string line =
        soundtrackWarning(path, scan, lastClip, projectLength(music, lastClip));
    if (!line.empty()) warnings_.push_back(input_ + ": warning: " + line);
  }

  static double lastClipEndOf(const StreamDocument& doc) {
    double end = 0.0;
    for (const TrackRecord& track : doc.tracks) {
      for (const ClipRecord& clip : track.clips) {
        const double clipEnd = floatFromBits(clip.endBits);
        if (std::isfinite(clipEnd)) end = std::max(end, clipEnd);
      }
    }
    return end;
  }

  // Inputs an operator will ignore: legal, but nothing comes of them.
  void checkInputs(const StreamGraph& graph, const char* graphName) {
    for (const InputWarning& w : ignoredInputWarnings(graph, operatorCatalog())) {
      warning(describe(graph, graphName, w.operatorIndex) + ": " + w.message);
    }
  }

  // The curves a clip retimes (its operator's own animated parameters) run on the clip's
  // local time. A curve whose keys all lie after the clip's local span (or all before it)
  // holds one value while the clip shows: typically key times written as timeline times.
  void checkClipCurves(const ClipRecord& clip, const std::string& where) {
    const StreamGraph& main = project_.document->main;
    if (!designatesOperator(clip.operatorIndex, int32_t(main.nodes.size()))) return;
    const double start = floatFromBits(clip.startBits), end = floatFromBits(clip.endBits);
    const double scale = floatFromBits(clip.timeScaleBits);
    const double localStart = floatFromBits(clip.localStartBits);
    if (!(end > start) || !(scale > 0.0) || !std::isfinite(end - start) || !std::isfinite(scale) ||
        !std::isfinite(localStart)) {
      return;
    }
    const double localEnd = localStart + (end - start) / scale;
    for (const PayloadItem& item : main.node(clip.operatorIndex).payload) {
      if (item.kind != PayloadItem::Kind::Value || item.value.mode != 1) continue;
      for (size_t k = 0; k < item.value.curves.size(); ++k) {
        const AnimationRecord& curve = item.value.curves[k];
        if (curve.keys.size() < 2) continue;
        float first = INFINITY, last = -INFINITY;
        bool moves = false;
        for (const auto& key : curve.keys) {
          first = std::min(first, floatFromBits(key[0]));
          last = std::max(last, floatFromBits(key[0]));
          moves = moves || key[1] != curve.keys[0][1];
        }
        const bool after = curve.before == 0 && first >= localEnd;
        const bool before = curve.after == 0 && last <= localStart;
        if (!moves || !(after || before)) continue;
        warning(where + " (" + describe(main, "main", clip.operatorIndex) + "): '" + item.name +
                "' curve " + std::to_string(k + 1) + " has its keys at " +
                seconds(bitsFromFloat(first)) + " .. " + seconds(bitsFromFloat(last)) + ", " +
                (after ? "after" : "before") + " the clip's local time " +
                seconds(bitsFromFloat(float(localStart))) + " .. " +
                seconds(bitsFromFloat(float(localEnd))) +
                ", so it does not move while the clip shows (key times count from the "
                "clip's start)");
      }
    }
  }

  std::string describe(const StreamGraph& graph, const char* graphName, int32_t index) const {
    const OperatorClass* c = operatorCatalog().find(graph.node(index).typeId);
    std::string text = std::string(graphName) + " operator " + std::to_string(index);
    if (graphName[0] == 'm') {
      const auto at = mainLabels_.find(index);
      if (at != mainLabels_.end()) text += " '" + at->second + "'";
    }
    return text + " (" + (c != nullptr ? c->className : "?") + ")";
  }

  void checkCurves(const StreamGraph& graph, const char* graphName) {
    for (int32_t i = 1; i <= int32_t(graph.nodes.size()); ++i) {
      for (const PayloadItem& item : graph.node(i).payload) {
        if (item.kind != PayloadItem::Kind::Value || item.value.mode != 1) continue;
        for (size_t k = 0; k < item.value.curves.size(); ++k) {
          const AnimationRecord& curve = item.value.curves[k];
          const std::string where = describe(graph, graphName, i) + ", '" + item.name + "' curve " +
                                    std::to_string(k + 1);
          if (curve.interpolator > 2) {
            error(where + ": interpolator kind " + std::to_string(curve.interpolator) +
                  " (expected 0 linear, 1 spline or 2 step)");
          }
          if (curve.before > 3 || curve.after > 3) {
            error(where + ": a mapping outside 0 to 3 (hold, cycle, cycleOffset, oscillate)");
          }
          if (curve.keys.empty()) error(where + ": no keys");
          for (size_t j = 0; j < curve.keys.size(); ++j) {
            const float time = floatFromBits(curve.keys[j][0]);
            if (!std::isfinite(time)) {
              error(where + ": key " + std::to_string(j + 1) + " has no finite time");
            } else if (j > 0 && time < floatFromBits(curve.keys[j - 1][0])) {
              error(where + ": key times decrease at key " + std::to_string(j + 1));
            }
          }
        }
      }
    }
  }

  // What the player does with an untrusted stream: a strict load (without computing).
  void checkLoader() {
    ScopedProject scoped;
    std::string problem;
    if (!scoped.load(project_.bytes, DisplaySettings{}, problem)) error(problem);
  }

  const std::string& input_;
  const ProjectFile& project_;
  std::map<int32_t, std::string> mainLabels_;
  std::vector<std::string> errors_, warnings_;
};

}  // namespace

int validateVerb(const std::string& input, std::ostream& out, std::ostream& err) {
  const ProjectFile project = readProjectFile(input, operatorCatalog(), true);
  if (project.document == nullptr) {
    err << project.error << "\n";
    return kInvalidInput;
  }
  Checker checker(input, project);
  checker.run();
  for (const std::string& e : checker.errors()) err << e << "\n";
  for (const std::string& w : checker.warnings()) err << w << "\n";
  if (!checker.errors().empty()) return kInvalidInput;
  size_t operators = project.document->loading.nodes.size() + project.document->main.nodes.size();
  out << input << ": valid (" << plural(operators, "operator", "operators") << ", "
      << plural(project.bytes.size(), "byte", "bytes") << ")\n";
  return kOk;
}

}  // namespace halvik::tool
