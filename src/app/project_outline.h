// ProjectOutline: what the player's authoring aids know of the project that plays: the tempo
// (bar:beat on the overlay, bar seeks), the parts (the overlay, the benchmark), a name for
// the operator of every clip (the overlay) and the starts of the first track's clips (clip
// jumps). Made once per load from the project and its stream's annotations; it does not
// change while frames are drawn.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/project_annotations.h"
#include "graph/project_loader.h"

namespace halvik {

struct ProjectOutline {
  // Null when the project declares none; bars then last 2 s (Tempo's 120 bpm in 4/4).
  std::optional<Tempo> tempo;
  // The declared parts, or else one per clip of the first track, named after its operator.
  std::vector<ProjectPart> parts;
  bool partsDeclared = false;
  // Starts of the first track's clips in seconds, ascending, each once.
  std::vector<double> clipStarts;
  // The operator of every clip: "label (Class)" when labelled, else "Class#index".
  std::unordered_map<const Operator*, std::string> clipOperatorNames;

  Tempo barTempo() const { return tempo.value_or(Tempo{}); }
  // The name of a clip's operator; "?" for an operator of no clip.
  const std::string& clipOperatorName(const Operator* op) const;
};

// Outlines a loaded project. stream is the bytes it was loaded from (their annotations
// block, when there is one, gives tempo, parts and labels); textLabels are the labels a text
// project's compiler reported (label -> main-graph index), used beside the block's.
ProjectOutline outlineProject(const Project& project, std::span<const uint8_t> stream,
                              const std::map<std::string, int32_t>& textLabels = {});

}  // namespace halvik
