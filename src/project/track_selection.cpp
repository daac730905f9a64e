// Mute and solo (see track_selection.h).
#include "project/track_selection.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "graph/stream_reader.h"
#include "project/project_text_common.h"
#include "render/composition.h"
#include "scene/camera.h"

namespace halvik {

namespace {

constexpr int32_t kRenderTargetTypeId = RenderTarget::kTypeId;
constexpr int32_t kSceneToRenderTypeId = SceneToRender::kTypeId;
constexpr int32_t kCameraTypeId = Camera::kTypeId;

// Whether a clip of a track that is not soloed still runs: it draws nothing itself.
bool drawsNothingOfItsOwn(const StreamDocument& document, const ClipRecord& clip,
                          const OperatorRegistry& registry) {
  if (!designatesOperator(clip.operatorIndex, int32_t(document.main.nodes.size()))) return false;
  const int32_t typeId = document.main.node(clip.operatorIndex).typeId;
  if (typeId == kRenderTargetTypeId) return true;
  const OperatorClass* c = registry.find(typeId);
  return c != nullptr && c->family != OperatorFamily::Render;
}

// A track of one clip from 0 to end, of a new operator of the class (its defaults) at the top
// of the main graph (its index in index, when given).
TrackRecord trackOfNewOperator(StreamDocument& document, int32_t typeId, uint32_t endBits,
                               const OperatorRegistry& registry, int32_t* index = nullptr) {
  const int32_t op = document.main.addNode(typeId);
  document.main.node(op).payload = defaultPayload(registry, typeId);
  if (index != nullptr) *index = op;
  ClipRecord clip;
  clip.operatorIndex = op;
  clip.startBits = bitsFromFloat(0.0f);
  clip.endBits = endBits;
  clip.localStartBits = bitsFromFloat(0.0f);
  clip.timeScaleBits = bitsFromFloat(1.0f);
  TrackRecord track;
  track.clips.push_back(clip);
  return track;
}

// Two tracks of their own, drawn first from 0 to the end of the last clip, that bind the
// window (a RenderTarget in window mode) and clear it to opaque black (a camera without a
// scene). Without them, a frame whose window-drawing tracks are left out would show whatever
// the window held before.
void addClearingTracks(StreamDocument& document, uint32_t endBits, const OperatorRegistry& registry,
                       std::vector<TrackRecord>& tracks) {
  tracks.push_back(trackOfNewOperator(document, kRenderTargetTypeId, endBits, registry));
  int32_t render = 0;
  tracks.push_back(trackOfNewOperator(document, kSceneToRenderTypeId, endBits, registry, &render));
  const int32_t camera = document.main.addNode(kCameraTypeId, render);
  document.main.node(camera).payload = defaultPayload(registry, kCameraTypeId);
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

  // The end of the timeline stays where it was, whatever is left out.
  float end = 0.0f;
  for (const TrackRecord& track : document.tracks) {
    for (const ClipRecord& clip : track.clips) {
      const float e = floatFromBits(clip.endBits);
      if (std::isfinite(e)) end = std::max(end, e);
    }
  }
  std::vector<TrackRecord> tracks;
  std::vector<std::string> names;
  if (end > 0.0f) {
    addClearingTracks(document, bitsFromFloat(end), registry, tracks);
    names.resize(tracks.size());
  }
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
