// A project's soundtrack and length (see project_music.h).
#include "app/project_music.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/data_folders.h"
#include "platform/music.h"
#include "platform/output_file.h"
#include "platform/progress_report.h"
#include "project/input_file.h"
#include "synth/ogg_writer.h"
#include "synth/renderer.h"
#include "synth/score_parser.h"

namespace halvik {

namespace {

// The encoder settings of a project's rendered score: those of `halvik-tool music`, so the
// player plays what the tool writes.
synth::OggSettings oggSettingsOf(const synth::Score& score) {
  // Quality and serial stay at their defaults, which is what scoreCacheKey hashes. The title needs
  // no place in that salt, since it comes from the score's own bytes; any other setting taken from
  // outside the score would have to join it.
  synth::OggSettings ogg;
  ogg.title = score.title;
  return ogg;
}

bool readBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::string text, reason;
  if (!readInputFile(path, kIncludeFileLimit, text, reason)) {
    error = "music: " + path + ": cannot read the score: " + reason;
    return false;
  }
  // The same bytes are later hashed and parsed, so the cache name fits the rendering even if the
  // file is edited in between.
  bytes.assign(text.begin(), text.end());
  return true;
}

// A rendering the cache could not take lives in an anonymous memory file for the rest of the
// process (the decoder, the scan and an export open it by path, perhaps more than once).
std::string keepInMemory(const std::vector<uint8_t>& bytes, std::string& error) {
  // Flags 0 leave close-on-exec unset, so the descriptor survives an exec.
  const int fd = memfd_create("halvik-music", 0);
  if (fd < 0) {
    error = std::string("no memory for the rendered music: ") + std::strerror(errno);
    return {};
  }
  size_t written = 0;
  while (written < bytes.size()) {
    // write may take fewer bytes than offered, so each round continues at the offset reached; a
    // call interrupted by a signal is simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("cannot hold the rendered music: ") + std::strerror(errno);
      ::close(fd);
      return {};
    }
    written += size_t(n);
  }
  // The descriptor stays open on purpose: this path resolves through it, and closing it would free
  // the memory file. "self" means the path is good in the process that holds the descriptor.
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

ProjectMusic projectMusicOf(const ProjectFile& file) {
  ProjectMusic music;
  music.fromText = file.fromText;
  music.music = file.music;
  music.length = file.length;
  return music;
}

std::optional<double> projectLength(const ProjectMusic& project, double lastClipEnd) {
  if (!project.fromText) return std::nullopt;
  // A declared length wins even over a longer timeline: length 30 with clips up to 42 gives 30,
  // and 42 without it.
  return project.length.value_or(lastClipEnd);
}

std::string scoreCacheFolder() {
  namespace fs = std::filesystem;
  // A relative XDG_CACHE_HOME is invalid and ignored, as the base directory rules ask.
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // "/data/c" gives "/data/c/halvik", while a relative "c" falls through to HOME.
  if (xdg != nullptr && fs::path(xdg).is_absolute()) return (fs::path(xdg) / "halvik").string();
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return (fs::path(home) / ".cache" / "halvik").string();
  return {};
}

bool isScoreFile(const std::string& path) {
  // The comparison is case-sensitive: "song.yaml" is a score, "song.YAML" is treated as audio to
  // be played directly.
  const std::string extension = std::filesystem::path(path).extension().string();
  return extension == ".yaml" || extension == ".yml";
}

std::string scoreCacheKey(std::span<const uint8_t> scoreBytes) {
  const synth::OggSettings ogg;
  // Everything besides the score that shapes the rendering goes into the salt. A new render
  // version or encoder default thus changes each key, and old cache files are no longer matched.
  const std::string salt = "halvik score render " + std::to_string(synth::kRenderVersion) +
                           " vorbis q" + std::to_string(ogg.quality) + " serial " +
                           std::to_string(ogg.serial) + '\n';
  // Two 64-bit FNV-1a hashes from different starting values: a cache key needs no secrecy,
  // only no accidental match between two edits of a score, and this needs no library.
  uint64_t first = 0xcbf29ce484222325ull;
  uint64_t second = 0x84222325cbf29ce4ull;
  const auto add = [&](uint8_t byte) {
    first = (first ^ byte) * 0x100000001b3ull;
    second = (second ^ byte) * 0x100000001b3ull;
  };
  for (char c : salt) add(uint8_t(c));
  for (uint8_t byte : scoreBytes) add(byte);
  static const char kHex[] = "0123456789abcdef";
  std::string key;
  for (uint64_t word : {first, second}) {
    // Taking four bits at a time from the top keeps leading zeros, so each word gives 16 digits
    // and the key has 32.
    for (int shift = 60; shift >= 0; shift -= 4) key += kHex[(word >> shift) & 15];
  }
  return key;
}

RenderedScore renderScoreCached(const std::string& scorePath, const std::string& cacheFolder,
                                std::FILE* log) {
  namespace fs = std::filesystem;
  RenderedScore result;
  std::vector<uint8_t> bytes;
  // An unreadable score ends here with error set and oggPath empty, which is how callers tell
  // failure from a mere warning.
  if (!readBytes(scorePath, bytes, result.error)) return result;
  const std::string key = scoreCacheKey(bytes);
  std::string cached;
  if (cacheFolder.empty()) {
    // Not an error: cached stays empty, so the score is rendered below and kept in memory.
    result.warning = "music: no cache folder (neither XDG_CACHE_HOME nor HOME is set)";
  } else if (!key.empty()) {
    cached = (fs::path(cacheFolder) / (key + ".ogg")).string();
    std::error_code ignored;
    // An empty file counts as missing, so the score is rendered again and the file replaced.
    if (fs::is_regular_file(cached, ignored) && fs::file_size(cached, ignored) > 0) {
      result.oggPath = cached;
      result.fromCache = true;
      return result;
    }
  }

  // A view into bytes, not a copy: bytes must stay alive and unchanged while the parser reads it.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const synth::ScoreParse parsed = synth::parseScore(text, scorePath);
  if (!parsed.score) {
    result.error = parsed.error;
    return result;
  }
  std::vector<uint8_t> ogg;
  {
    ProgressReport progress(log, {"music: render " + scorePath});
    synth::RenderOptions options;
    // Rendering fills the first 80 % of the bar and encoding the rest: a half-done render shows
    // 0.4, a half-done encode 0.8 + 0.5 * 0.2 = 0.9.
    options.progress = [&](double done) { progress.update(done * 0.8); };
    const synth::Rendering song = synth::renderScore(*parsed.score, options);
    std::string error;
    if (!synth::encodeOggVorbis(song.left.data(), song.right.data(), song.left.size(),
                                oggSettingsOf(*parsed.score), ogg, error,
                                [&](double done) { progress.update(0.8 + done * 0.2); })) {
      result.error = "music: " + scorePath + ": " + error;
      return result;
    }
    progress.finish();
  }

  if (!cached.empty()) {
    std::error_code made;
    fs::create_directories(cacheFolder, made);
    std::string error;
    // Either failure, of the folder or of the file, leaves its reason in error for the shared
    // warning below. Success returns with fromCache still false, because this call did the
    // rendering.
    if (made) {
      error = cacheFolder + ": cannot create the folder: " + made.message();
    } else if (writeOutputFile(cached, ogg, error)) {
      result.oggPath = cached;
      return result;
    }
    result.warning = "music: cannot keep the rendered score in the cache: " + error;
  }
  std::string error;
  // Reached without a cache folder or after a failed store. A warning set earlier stays beside a
  // good oggPath; error is set when memory fails too.
  result.oggPath = keepInMemory(ogg, error);
  if (result.oggPath.empty()) result.error = "music: " + scorePath + ": " + error;
  return result;
}

Soundtrack chooseSoundtrack(const std::string& requested, const ProjectMusic& project,
                            const std::string& cacheFolder, std::FILE* log) {
  Soundtrack chosen;
  // Both cases go to findSoundtrack, which returns a non-empty request unchanged and otherwise
  // searches for the default. A text project without a request never falls back to that default
  // file.
  if (!requested.empty() || !project.fromText) {
    chosen.path = chosen.named = findSoundtrack(requested);
    return chosen;
  }
  if (project.music.empty()) {
    // The path stays empty without an error, so the flag is what marks this silence as intended.
    chosen.silentProject = true;
    return chosen;
  }
  // Set before any rendering, so messages name the project's own file and not a hashed cache name
  // or a /proc path.
  chosen.named = project.music;
  if (!isScoreFile(project.music)) {
    chosen.path = project.music;
    return chosen;
  }
  RenderedScore rendered = renderScoreCached(project.music, cacheFolder, log);
  chosen.path = std::move(rendered.oggPath);
  // A failed rendering hands on an empty path with its error; makeRunPlan checks the error first
  // and stops there.
  chosen.error = std::move(rendered.error);
  chosen.warning = std::move(rendered.warning);
  return chosen;
}

std::string silentProjectNote(double seconds) {
  char text[32];
  // Two decimals, so 12.5 reads "12.50 s".
  std::snprintf(text, sizeof text, "%.2f", seconds);
  return std::string(
             "the project names no music (music: FILE) and no --music is given; it "
             "plays silent for ") +
         text + " s";
}

std::string findSoundtrack(const std::string& requested, const std::string& currentDirectory,
                           const std::string& executableDirectory) {
  namespace fs = std::filesystem;
  if (!requested.empty()) return requested;
  std::error_code ignored;
  if (fs::is_regular_file(fs::path(currentDirectory) / kDefaultMusicFile, ignored)) {
    return kDefaultMusicFile;
  }
  const std::string shipped = findDataFile(kDefaultMusicFile, executableDirectory);
  return shipped.empty() ? kDefaultMusicFile : shipped;
}

std::string findSoundtrack(const std::string& requested) {
  // With "." as the folder, the plain name returned for a file found there opens that same file.
  return findSoundtrack(requested, ".", executableDirectory());
}

}  // namespace halvik
