// Mute and solo: playing a project with some of its tracks left out, to look at the others
// alone, without editing a copy of the project.
//
// A muted track's clips do not run at all. With solo tracks, the solo tracks run in full and
// every other track keeps only the clips that draw nothing of their own but that the solo
// tracks may need in order to show anything: RenderTarget clips (they choose where the
// tracks after them draw, and resolve offscreen pictures to the window) and clips of
// operators that are not render operators (they only set a clip time, as a camera's retime
// clip does). Mute wins over solo. What no track draws any more is opaque black: a selection
// adds two tracks before the others that bind the window and clear it (so a picture that
// keeps the last frame's pixels on purpose does not under a selection, and a track that
// relies on an offscreen target left current by the frame before draws into the window). The
// selection is applied to the stream before it is loaded, so the player, its exports and every tool
// that renders frames see the same.
#pragma once

#include <string>
#include <vector>

#include "graph/operator_registry.h"
#include "project/project_file.h"

namespace halvik {

struct TrackSelection {
  // Track names (of a text project's named tracks) or numbers, counted from 1 in drawing
  // order, as given on the command line.
  std::vector<std::string> mute, solo;

  bool empty() const { return mute.empty() && solo.empty(); }
};

// The index (from 0) of the track a name or number designates, or -1.
int trackIndexOf(const std::string& nameOrNumber, const std::vector<std::string>& trackNames,
                 size_t trackCount);

// "1 (window), 2, 3 (layer1)": the tracks as --mute and --solo take them.
std::string knownTracks(const std::vector<std::string>& trackNames, size_t trackCount);

// Leaves out the clips the selection does not run, from file's document and bytes (tracks
// left without clips are dropped, since a stream has no empty track), and adds the clearing
// tracks first; trackNames follow.
// False, with the file unchanged, when a name or number designates no track: error then
// names the known ones.
bool applyTrackSelection(ProjectFile& file, const TrackSelection& selection,
                         const OperatorRegistry& registry, std::string& error);

}  // namespace halvik
