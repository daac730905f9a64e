// The state of the text project format's compiler while it reads one project, shared by its
// section files: project_text_compile.cpp (the order of the sections, music, tempo, settings,
// raw words, annotations), project_text_compile_graphs.cpp (graphs and nodes),
// project_text_compile_values.cpp (values), project_text_compile_scenes.cpp (stored scenes),
// project_text_compile_references.cpp (references), project_text_compile_tracks.cpp (tracks)
// and project_text_compile_parts.cpp (parts). Only the compiler includes this; everyone else
// uses compileProjectText (project_text.h).
#pragma once

#include <yaml-cpp/yaml.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/value_types.h"
#include "graph/operator_class.h"
#include "graph/operator_registry.h"
#include "graph/payload.h"
#include "graph/project_annotations.h"
#include "graph/stored_scene.h"
#include "graph/stream_document.h"
#include "project/project_composition.h"
#include "project/project_rules.h"
#include "project/project_text.h"
#include "project/project_text_yaml.h"

namespace halvik::project_text {

// A reference to an operator: a label, or a stream index written as an integer.
// The key suffix that gives a string field as a file: `sourceFile` for `source`.
inline constexpr const char* kTextFileSuffix = "File";

struct Reference {
  YAML::Node node;
  bool byLabel = true;
  std::string label;
  int64_t index = 0;
};

Reference referenceOf(const YAML::Node& node);

struct GraphBuild {
  StreamGraph* graph = nullptr;
  const char* name = "";
  std::map<std::string, int32_t> labels;
  std::map<std::string, std::string> labelPlaces;  // label -> FILE:LINE:COLUMN
};

// A node's file and position, for messages that name a second place.
using Place = std::pair<std::string, YAML::Mark>;

// A track as the files write it: unnamed (one list of clips) or named (merged).
struct TrackBuild {
  std::string name;  // empty for an unnamed track
  TrackRecord track;
  std::vector<Place> clipPlaces;
};

struct PendingLink {
  GraphBuild* graph;
  int32_t node;
  size_t item;
  Reference ref;
  size_t file;
};

class Compiler {
 public:
  Compiler(const OperatorRegistry& classes, const ProjectTextOptions& options)
      : classes_(classes), options_(options) {}

  std::unique_ptr<StreamDocument> run(const ProjectComposition& project);

  const std::string& music() const { return music_; }
  const std::optional<double>& length() const { return length_; }
  const std::optional<double>& syncRowsPerBeat() const { return syncRowsPerBeat_; }

  std::map<std::string, int32_t> mainLabels() const { return main_.labels; }
  SourcePlaces& places() { return places_; }
  // The name of each track of the stream, in stream order ("" for an unnamed track).
  const std::vector<std::string>& trackNames() const { return trackNames_; }
  // The OBJ files read, as opened.
  const std::vector<std::string>& objFiles() const { return objFiles_; }
  // The files read as texts (`sourceFile:`), as opened.
  const std::vector<std::string>& textFiles() const { return textFiles_; }

 private:
  // Runs f on a section's value, with errors and relative paths in the section's file.
  template <class F>
  void within(const SectionValue& section, F&& f) {
    file_ = section.file;
    inCurrentFile(f);
  }
  // Runs f; an error of f that names no file is put in the file f was working in last.
  template <class F>
  void inCurrentFile(F&& f) {
    try {
      f();
    } catch (TextError& e) {
      if (e.file.empty()) e.file = fileName();
      throw;
    }
  }
  const std::string& fileName() const { return project_->fileName(file_); }

  // ---- Music ---- (project_text_compile.cpp)

  void readMusic(const YAML::Node& node);

  // ---- Tempo ---- (project_text_compile.cpp)

  void readTempo(const YAML::Node& node);
  uint32_t timeOf(const YAML::Node& node, const char* expected) const;

  // ---- Graphs and nodes ---- (project_text_compile_graphs.cpp)

  void readGraph(const YAML::Node& node, GraphBuild& graph);
  void readNode(const YAML::Node& node, GraphBuild& build, int32_t parent);
  void readLabel(const YAML::Node& value, GraphBuild& build, int32_t index);

  // ---- Texts ---- (project_text_compile_graphs.cpp)

  // Where a string value's text starts in the file being read.
  TextOrigin textOrigin(const YAML::Node& value) const;
  // A string field given as a file of its own (`NAMEFile: PATH`, relative to the file that
  // names it, read as includes are).
  void readTextFile(const YAML::Node& node, PayloadItem& target);

  // ---- Values ---- (project_text_compile_values.cpp)

  ValueRecord readValue(const YAML::Node& node, ValueKind kind, const std::string& name,
                        std::span<const NamedValue> names = {});
  AnimationRecord readCurve(const YAML::Node& node);
  std::array<uint32_t, 5> readKey(const YAML::Node& node) const;

  // ---- Stored scenes ---- (project_text_compile_scenes.cpp)

  void readScene(const YAML::Node& node, StoredScene& s);
  void readObj(const YAML::Node& node, StoredScene& scene);

  // ---- References ---- (project_text_compile_references.cpp)

  int32_t resolve(const Reference& ref, const GraphBuild& build);
  void requireOperator(const Reference& ref, int32_t index, const GraphBuild& build);
  void resolveLinks();
  void readConnections(const YAML::Node& node, GraphBuild& build);

  // ---- Tracks ---- (project_text_compile_tracks.cpp)

  void readTracks(const YAML::Node& node);
  void readNamedTrack(const YAML::Node& node);
  void addClip(TrackBuild& track, const YAML::Node& node);
  ClipRecord readClip(const YAML::Node& node);
  void finishTracks();

  // ---- Parts ---- (project_text_compile_parts.cpp)

  void readParts(const YAML::Node& node);
  void checkParts() const;

  // ---- Settings and raw words ---- (project_text_compile.cpp)

  void readSettings(const YAML::Node& node);
  bool readRaw(const YAML::Node& node);
  void readTrailing(const YAML::Node& value);

  // ---- Annotations ---- (project_text_compile.cpp)

  void appendAnnotations();

  const OperatorRegistry& classes_;
  const ProjectTextOptions& options_;
  const ProjectComposition* project_ = nullptr;
  size_t file_ = 0;  // the file whose nodes are being read
  std::unique_ptr<StreamDocument> doc_;
  GraphBuild loading_, main_;
  std::vector<PendingLink> pendingLinks_;
  std::optional<Tempo> tempo_;
  std::string music_;
  std::optional<double> length_;
  std::optional<double> syncRowsPerBeat_;
  std::vector<TrackBuild> tracks_;
  std::map<std::string, size_t> namedTracks_;  // name -> index in tracks_
  std::vector<std::string> trackNames_;        // of the stream's tracks, in order
  std::vector<ProjectPart> parts_;
  std::vector<Place> partPlaces_;
  std::vector<std::string> objFiles_;
  std::vector<std::string> textFiles_;
  SourcePlaces places_;
  std::vector<std::vector<std::string>> keyPlaces_;  // of the value being read, per curve
  // Of the value being read, per curve: its track (or "") and where the curve was written.
  std::vector<std::pair<std::string, std::string>> curveSyncs_;
};

}  // namespace halvik::project_text
