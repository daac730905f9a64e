// ProjectComposition: a text project made of several files. The root file names others
// with `include:` (paths relative to the including file); each file is a fragment that may
// hold the project's sections. This reads every file once, checks which sections each may
// hold, and gives every section's values in merge order: a file's own values first, then
// those of the files it includes, in include order (depth first).
//
// A file included a second time (by another file) is read once; a file that includes
// itself, directly or through others, is an error naming the chain. Sections that the
// project holds once (settings, tempo, the loading graph) may stand in any file, but only in
// one; raw stream words belong to the root file. What the sections mean is the compiler's.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvik::project_text {

// Reads a file: true with its text, or false with the reason (as strerror gives it).
using FileReader =
    std::function<bool(const std::string& path, std::string& text, std::string& error)>;

// One section's value as one file writes it.
struct SectionValue {
  YAML::Node key;    // the key node (for messages about the section itself)
  YAML::Node value;  // what follows the key
  size_t file = 0;   // index into ProjectComposition::files()
};

class ProjectComposition {
 public:
  // readFile may be empty: then any include is an error.
  explicit ProjectComposition(FileReader readFile) : readFile_(std::move(readFile)) {}

  // Reads the root text (named fileName) and every file it includes. Throws TextError
  // naming the file; files() then holds what was read up to there, and the file that could
  // not be read.
  void read(std::string_view text, const std::string& fileName);

  // The root first, then every included file in reading order: each name is the path as
  // it can be opened (the including file's folder joined with the path written).
  const std::vector<std::string>& files() const { return files_; }
  const std::string& fileName(size_t file) const { return files_[file]; }
  // The text of a file that was read (empty for one that could not be).
  std::string_view text(size_t file) const {
    return file < texts_.size() ? std::string_view(texts_[file]) : std::string_view();
  }

  // A section's values in merge order; empty when no file has it.
  const std::vector<SectionValue>& values(std::string_view section) const;
  // A section the project holds once: its value, or null when no file has it.
  const SectionValue* single(std::string_view section) const;

 private:
  void readFile(std::string_view text, const std::string& name, std::vector<std::string>& chain);
  // Records the file's sections; returns its include list, if it has one.
  std::optional<YAML::Node> readSections(const YAML::Node& root, size_t file);
  void readIncludes(const YAML::Node& list, size_t file, std::vector<std::string>& chain);

  FileReader readFile_;
  std::vector<std::string> files_;
  std::vector<std::string> texts_;  // of files_[i] when read, in reading order
  std::vector<YAML::Node> roots_;   // keeps each file's document alive
  std::map<std::string, std::vector<SectionValue>, std::less<>> sections_;
};

}  // namespace halvik::project_text
