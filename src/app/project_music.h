// A project's soundtrack and length. A text project may name its own music (`music:`, an Ogg
// file, or a score that is rendered with our synthesizer when the project loads) and its own
// length (`length:`, else the end of its last clip); --music still wins over `music:`. A
// rendered score is kept in the user's cache folder under a name made from its content, so
// loading the same score again is instant. The built-in demo and binary projects keep the
// soundtrack found beside the player, and last until their music and timeline have ended.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "project/project_file.h"

namespace halvik {

constexpr const char* kDefaultMusicFile = "xv-halvik.ogg";

// The soundtrack to play: the requested file when there is one (--music), else
// kDefaultMusicFile in the current directory, else in the player's data folders (an
// installed tree's share/halvik, or beside the executable as in the build folder; see
// platform/data_folders.h), else the plain name, so that the message about it names it.
std::string findSoundtrack(const std::string& requested);
// The same with the two folders given.
std::string findSoundtrack(const std::string& requested, const std::string& currentDirectory,
                           const std::string& executableDirectory);

// What a project says of its soundtrack, kept beside its stream.
struct ProjectMusic {
  bool fromText = false;         // a text project: it has a length of its own
  std::string music;             // `music:` as a path that can be opened; empty: none
  std::optional<double> length;  // `length:` in seconds
};
ProjectMusic projectMusicOf(const ProjectFile& file);

// The demo's own length of a text project (`length:`, else lastClipEnd); nullopt for the
// built-in demo and binary projects, which run until their music and timeline have ended.
std::optional<double> projectLength(const ProjectMusic& project, double lastClipEnd);

// $XDG_CACHE_HOME/halvik, else $HOME/.cache/halvik; empty when neither is set.
std::string scoreCacheFolder();

// A score (.yaml or .yml) rather than an Ogg file.
bool isScoreFile(const std::string& path);

// The cache name of a score's rendering: a hash of its bytes, the synthesizer's render
// version and the encoder settings.
std::string scoreCacheKey(std::span<const uint8_t> scoreBytes);

struct RenderedScore {
  std::string oggPath;  // the rendering, as a path that can be opened; empty on error
  std::string error;    // "FILE:LINE:COLUMN: ..." for a score with errors
  std::string warning;  // the cache could not be used (the rendering then lives in memory)
  bool fromCache = false;
};

// The Ogg rendering of the score at scorePath: from cacheFolder when it is there, else
// rendered (on all cores, progress on log, which may be null) and stored there, written
// atomically. A cache that cannot be read or written only warns.
RenderedScore renderScoreCached(const std::string& scorePath, const std::string& cacheFolder,
                                std::FILE* log);

struct Soundtrack {
  std::string path;            // the Ogg file to play; empty: none, the demo plays silent
  std::string named;           // the file messages name (a score rather than its rendering)
  std::string error;           // the music cannot be made (a score with errors): loading stops
  std::string warning;         // one line to show (a cache that could not be used)
  bool silentProject = false;  // a text project that names no music, without --music
};

// The soundtrack a run plays: --music (requested) when given, else the text project's own
// music, else (a text project without music) none, else the default beside the player.
Soundtrack chooseSoundtrack(const std::string& requested, const ProjectMusic& project,
                            const std::string& cacheFolder, std::FILE* log);

// The line said once for a text project that plays without music.
std::string silentProjectNote(double seconds);

}  // namespace halvik
