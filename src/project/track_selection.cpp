// Mute and solo (see track_selection.h).
#include "project/track_selection.h"

#include <set>

#include "project/project_text_common.h"

namespace halvik {

namespace {

constexpr int32_t kRenderTargetTypeId = 88;

// Whether a clip of a track that is not soloed still runs: it draws nothing itself.
bool drawsNothingOfItsOwn(const StreamDocument& document, const ClipRecord& clip,
                          const OperatorRegistry& registry) {
  if (!designatesOperator(clip.operatorIndex, int32_t(document.main.nodes.size()))) return false;
  const int32_t typeId = document.main.node(clip.operatorIndex).typeId;
  if (typeId == kRenderTargetTypeId) return true;
  const OperatorClass* c = registry.find(typeId);
  return c != nullptr && c->family != OperatorFamily::Render;
}

}  // namespace

int trackIndexOf(const std::string& nameOrNumber, const std::vector<std::string>& trackNames,
                 size_t trackCount) {
  for (size_t i = 0; i < trackNames.size() && i < trackCount; ++i) {
    if (!trackNames[i].empty() && trackNames[i] == nameOrNumber) return int(i);
  }
  int64_t number = 0;
  if (project_text::parseInt64(nameOrNumber, number) && number >= 1 &&
      uint64_t(number) <= trackCount) {
    return int(number - 1);
  }
  return -1;
}

std::string knownTracks(const std::vector<std::string>& trackNames, size_t trackCount) {
  if (trackCount == 0) return "the project has no tracks";
  std::string text;
  for (size_t i = 0; i < trackCount; ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(i + 1);
    if (i < trackNames.size() && !trackNames[i].empty()) text += " (" + trackNames[i] + ")";
  }
  return text;
}

bool applyTrackSelection(ProjectFile& file, const TrackSelection& selection,
                         const OperatorRegistry& registry, std::string& error) {
  if (selection.empty() || file.document == nullptr) return true;
  StreamDocument& document = *file.document;
  const size_t count = document.tracks.size();
  std::set<int> muted, soloed;
  const auto resolve = [&](const std::vector<std::string>& names, const char* option,
                           std::set<int>& into) {
    for (const std::string& name : names) {
      const int index = trackIndexOf(name, file.trackNames, count);
      if (index < 0) {
        error = std::string(option) + " " + name + ": no track has that name or number (" +
                knownTracks(file.trackNames, count) + ")";
        return false;
      }
      into.insert(index);
    }
    return true;
  };
  if (!resolve(selection.mute, "--mute", muted) || !resolve(selection.solo, "--solo", soloed)) {
    return false;
  }

  std::vector<TrackRecord> tracks;
  std::vector<std::string> names;
  for (size_t t = 0; t < count; ++t) {
    if (muted.count(int(t)) > 0) continue;
    TrackRecord track = std::move(document.tracks[t]);
    if (!soloed.empty() && soloed.count(int(t)) == 0) {
      std::erase_if(track.clips, [&](const ClipRecord& clip) {
        return !drawsNothingOfItsOwn(document, clip, registry);
      });
    }
    if (track.clips.empty()) continue;
    tracks.push_back(std::move(track));
    names.push_back(t < file.trackNames.size() ? file.trackNames[t] : std::string());
  }
  document.tracks = std::move(tracks);
  file.trackNames = std::move(names);
  finishStreamLength(document);
  file.bytes = writeStreamDocument(document);
  return true;
}

}  // namespace halvik
