// The rules a project is checked against, in one place: whatever reads a project as an
// author's or a user's file (the compiler's callers, the loader, the player, --watch and
// `halvik-tool validate`) runs checkProjectRules and prints its findings as they come, so an
// error stops all of them with the same line and a warning reads the same everywhere.
//
// Errors are what the player cannot play as meant (curve keys out of time order, clips that
// end before they start); warnings are what is legal but hardly meant (an input the operator
// ignores, a value outside its enumeration, curve keys outside their clip's time, clips that
// overlap in a track).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/stream_document.h"

namespace halvik {

// Where the text a stream part came from was written ("FILE:LINE:COLUMN"), as the compiler
// records it; empty for a binary stream. Graph 0 is the loading graph, 1 the main graph.
struct SourcePlaces {
  std::map<std::pair<int, int32_t>, std::string> operators;        // (graph, node)
  std::map<std::tuple<int, int32_t, size_t>, std::string> values;  // (graph, node, payload item)
  // (graph, node, payload item, curve, key)
  std::map<std::tuple<int, int32_t, size_t, size_t, size_t>, std::string> keys;
  std::map<std::pair<size_t, size_t>, std::string> clips;  // (track, clip) of the document
  // The curves a sync-tracker editor may drive ({sync: TRACK}), in the order written.
  struct SyncCurve {
    std::string track;  // the editor's track name ("group:name")
    int graph = 1;      // 0 loading, 1 main
    int32_t node = 0;
    size_t item = 0;    // payload item
    size_t curve = 0;   // the component's curve
    std::string place;  // where the curve {sync: ...} was written (FILE:LINE:COLUMN)
  };
  std::vector<SyncCurve> syncCurves;
};

struct ProjectFinding {
  bool error = false;
  std::string line;  // "PLACE: MESSAGE" or "PLACE: warning: MESSAGE"
};

// The findings for a parsed document, errors and warnings in the order the rules run.
// fileName names the project where no place in its text is known; mainLabels (label ->
// main-graph index) name operators in messages.
std::vector<ProjectFinding> checkProjectRules(const StreamDocument& document,
                                              const OperatorRegistry& registry,
                                              const std::string& fileName,
                                              const std::map<std::string, int32_t>& mainLabels,
                                              const SourcePlaces& places = {});

}  // namespace halvik
