// The text project compiler's tracks: unnamed tracks, named tracks merged across the files,
// their clips, and the check that a named track's clips do not overlap.
#include <yaml-cpp/yaml.h>

#include <optional>
#include <string>
#include <vector>

#include "graph/stream_reader.h"
#include "project/project_text_common.h"
#include "project/project_text_compiler.h"

namespace halvik::project_text {

namespace {

void checkOverlaps(const TrackBuild& build) {
  const std::vector<ClipRecord>& clips = build.track.clips;
  const auto overlaps = overlappingClips(clips);
  if (overlaps.empty()) return;
  const auto [later, earlier] = overlaps.front();
  auto span = [&](size_t k) {
    return formatFloatBits(clips[k].startBits) + " s .. " + formatFloatBits(clips[k].endBits) +
           " s";
  };
  const auto& [file, mark] = build.clipPlaces[later];
  const auto& [earlierFile, earlierMark] = build.clipPlaces[earlier];
  throw TextError{file, mark,
                  "this clip (" + span(later) + ") overlaps the clip at " +
                      placeOf(earlierFile, earlierMark) + " (" + span(earlier) +
                      ") in the track '" + build.name + "'; a track shows one clip at a time"};
}

}  // namespace

// ---- Tracks ----

// A track is a list of clips (a track of its own), or {name: NAME, clips: [...]}: the
// clips of every track of that name, in every file, in merge order, make one track.
void Compiler::readTracks(const YAML::Node& node) {
  if (!node.IsDefined() || node.IsNull()) return;
  for (const YAML::Node& trackNode : sequenceOf(node, "a list of tracks")) {
    if (trackNode.IsMap()) {
      readNamedTrack(trackNode);
      continue;
    }
    if (!trackNode.IsSequence()) {
      fail(trackNode, "expected a track: a list of clips, or {name: NAME, clips: [...]}, found " +
                          describeNode(trackNode));
    }
    TrackBuild& track = tracks_.emplace_back();
    for (const YAML::Node& clipNode : trackNode) addClip(track, clipNode);
    if (track.track.clips.empty()) fail(trackNode, "expected a track with at least one clip");
  }
}

void Compiler::readNamedTrack(const YAML::Node& node) {
  std::optional<YAML::Node> name, clips;
  for (const auto& [key, value] : entriesOf(node, "a track {name, clips}")) {
    if (key == "name") {
      name.emplace(value);
    } else if (key == "clips") {
      clips.emplace(value);
    } else {
      fail(keyNodeOf(node, key), "unknown track key '" + key + "'; expected name and clips");
    }
  }
  if (!name) fail(node, "expected a named track {name: NAME, clips: [...]}");
  const std::string& trackName = scalarOf(*name, "a track name");
  if (trackName.empty()) fail(*name, "expected a track name, found an empty one");
  auto [at, added] = namedTracks_.emplace(trackName, tracks_.size());
  if (added) tracks_.emplace_back().name = trackName;
  TrackBuild& track = tracks_[at->second];
  if (!clips || clips->IsNull()) return;
  for (const YAML::Node& clipNode : sequenceOf(*clips, "a list of clips")) {
    addClip(track, clipNode);
  }
}

void Compiler::addClip(TrackBuild& track, const YAML::Node& node) {
  track.track.clips.push_back(readClip(node));
  track.clipPlaces.push_back({fileName(), node.Mark()});
}

ClipRecord Compiler::readClip(const YAML::Node& node) {
  ClipRecord clip;
  clip.timeScaleBits = bitsFromFloat(1.0f);
  bool hasOperator = false, hasStart = false, hasEnd = false;
  for (const auto& [key, value] : entriesOf(node, "a clip {operator, start, end}")) {
    if (key == "operator") {
      const Reference ref = referenceOf(value);
      clip.operatorIndex = resolve(ref, main_);
      requireOperator(ref, clip.operatorIndex, main_);
      hasOperator = true;
    } else if (key == "start") {
      clip.startBits = timeOf(value, "a start time");
      hasStart = true;
    } else if (key == "end") {
      clip.endBits = timeOf(value, "an end time");
      hasEnd = true;
    } else if (key == "localStart") {
      clip.localStartBits = timeOf(value, "a local start time");
    } else if (key == "timeScale") {
      clip.timeScaleBits = floatBitsOf(value, "a time scale");
    } else {
      fail(value, "unknown clip key '" + key +
                      "'; expected operator, start, end, localStart "
                      "and timeScale");
    }
  }
  if (!hasOperator || !hasStart || !hasEnd) {
    fail(node, "expected a clip {operator: LABEL, start: SECONDS, end: SECONDS}");
  }
  return clip;
}

// A named track without clips adds nothing (a root file may name the tracks only, to fix
// their drawing order); clips of a named track must not overlap, since a track shows only
// the first clip that covers a time.
void Compiler::finishTracks() {
  for (TrackBuild& build : tracks_) {
    if (build.track.clips.empty()) continue;
    if (!build.name.empty()) checkOverlaps(build);
    const size_t track = doc_->tracks.size();
    for (size_t k = 0; k < build.clipPlaces.size(); ++k) {
      places_.clips[{track, k}] = placeOf(build.clipPlaces[k].first, build.clipPlaces[k].second);
    }
    doc_->tracks.push_back(std::move(build.track));
    trackNames_.push_back(build.name);
  }
}

}  // namespace halvik::project_text
