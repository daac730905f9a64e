// The outline of a loaded project (see project_outline.h).
#include "app/project_outline.h"

#include <algorithm>

#include "graph/timeline.h"
#include "project/operator_catalog.h"

namespace halvik {

namespace {

// A type the catalog does not know gives "?", so an outline can still be made.
const char* classNameOf(const Operator& op) {
  const OperatorClass* c = operatorCatalog().find(op.typeId());
  return c != nullptr ? c->className : "?";
}

}  // namespace

const std::string& ProjectOutline::clipOperatorName(const Operator* op) const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string unknown = "?";
  const auto at = clipOperatorNames.find(op);
  return at != clipOperatorNames.end() ? at->second : unknown;
}

ProjectOutline outlineProject(const Project& project, std::span<const uint8_t> stream,
                              const std::map<std::string, int32_t>& textLabels) {
  ProjectOutline outline;
  std::map<int32_t, std::string> labels;
  if (std::optional<ProjectAnnotations> annotations = findProjectAnnotations(stream)) {
    outline.tempo = annotations->tempo;
    outline.parts = std::move(annotations->parts);
    outline.partsDeclared = !outline.parts.empty();
    labels = std::move(annotations->mainLabels);
  }
  // emplace keeps an entry that is there already, so a label from the stream's annotations wins
  // over a text label for the same index.
  for (const auto& [label, index] : textLabels) labels.emplace(index, label);

  std::unordered_map<const Operator*, int32_t> indices;
  // Main operators are numbered from 1 and the walk ends at the first null. That leaves 0 for
  // operators not found here, which bareName uses as their index.
  for (int32_t i = 1; const Operator* op = project.mainOperator(i); ++i) indices.emplace(op, i);

  // The bare name (label, else Class#index) names a part; the overlay adds the class.
  auto bareName = [&](const Operator& op) {
    const auto index = indices.find(&op);
    const int32_t i = index != indices.end() ? index->second : 0;
    if (const auto label = labels.find(i); label != labels.end()) return label->second;
    return std::string(classNameOf(op)) + "#" + std::to_string(i);
  };
  const Timeline& line = project.timeline();
  for (const auto& track : line.tracks) {
    for (const auto& clip : *track) {
      const Operator* op = clip->renderOperator;
      // Clips may share an operator; it is named once, at its first clip.
      if (op == nullptr || outline.clipOperatorNames.count(op) > 0) continue;
      const auto index = indices.find(op);
      const bool labelled = index != indices.end() && labels.count(index->second) > 0;
      // An operator labelled intro of class Scene gives "intro (Scene)"; without a label, at index
      // 3, it gives "Scene#3".
      outline.clipOperatorNames.emplace(
          op, labelled ? bareName(*op) + " (" + classNameOf(*op) + ")" : bareName(*op));
    }
  }

  // Clip names and declared parts are complete by now; only what comes from the first track is
  // left out.
  if (line.tracks.empty()) return outline;
  for (const auto& clip : *line.tracks[0]) {
    outline.clipStarts.push_back(double(clip->startTime));
    if (!outline.partsDeclared && clip->renderOperator != nullptr) {
      // Undeclared parts keep the order of the track's clips, and clips without an operator add
      // none.
      outline.parts.push_back({bareName(*clip->renderOperator), clip->startTime, clip->endTime});
    }
  }
  // unique drops only equal neighbours, so the sort must come first: 4, 0, 4 becomes 0, 4, 4 and
  // then 0, 4.
  std::sort(outline.clipStarts.begin(), outline.clipStarts.end());
  outline.clipStarts.erase(std::unique(outline.clipStarts.begin(), outline.clipStarts.end()),
                           outline.clipStarts.end());
  return outline;
}

}  // namespace halvik
