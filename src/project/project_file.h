// Project files as the tools and the player read them: a binary project stream, or a text
// project (told apart by the stream's magic in the first four bytes) that is compiled on
// the way. Files a text project includes and OBJ files it names are read relative to the
// folder of the file that names them. The main-graph labels of a binary stream come from
// its annotations, when it has them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/stream_document.h"
#include "project/project_rules.h"

namespace halvik {

struct ProjectFile {
  std::vector<uint8_t> bytes;                 // the stream
  std::unique_ptr<StreamDocument> document;   // null on error
  std::map<std::string, int32_t> mainLabels;  // text projects: label -> main-graph index
  // Text projects: the name of each track of the stream, in order ("" for an unnamed one).
  // A binary stream keeps no track names: its tracks go by number.
  std::vector<std::string> trackNames;
  bool fromText = false;
  std::string error;  // one line naming the file ("FILE:LINE:COLUMN: ..." for text)
  // A strict read runs the project rules (project_rules.h): every error line (the first is
  // also error) and every warning line, to be shown as they are.
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::string fileName;  // as given, for the rules' messages
  SourcePlaces places;   // text projects: where each part was written
  // The file and, for a text project, every file it read or tried to read (included files,
  // OBJ files), as paths that can be opened; filled on error too, as far as reading went.
  std::vector<std::string> sourceFiles;
  // Text projects: the soundtrack they name (`music:`, as a path that can be opened; empty:
  // none) and their own length (`length:`). Kept beside the stream, which has no place for
  // them.
  std::string music;
  std::optional<double> length;
  std::optional<double> syncRowsPerBeat;  // text projects: `sync: {rowsPerBeat: N}`
};

// True when the bytes start with the stream's magic.
bool isProjectStream(std::span<const uint8_t> bytes);

// Reads and parses (strict: with the checks of untrusted input and the project rules) a
// stream or text project.
ProjectFile readProjectFile(const std::string& path, const OperatorRegistry& registry, bool strict);
// The same for bytes already in memory (fileName for messages and relative OBJ paths).
ProjectFile readProjectBytes(std::span<const uint8_t> bytes, const std::string& fileName,
                             const OperatorRegistry& registry, bool strict);

// The files a text project reads (includes, text files, OBJ meshes) lie in the folder of the
// project file that was named, or below it, once links are resolved; anything else is refused
// ("it lies outside the project's folder ..."), unless it lies in a folder allowed here (the
// player's and the tool's --allow-folder). Folders that do not exist are ignored.
void allowProjectFolder(const std::string& folder);

// Runs the project rules on a file read without them (a strict read runs them itself): fills
// errors and warnings; on an error, error is the first and the document is dropped.
void applyProjectRules(ProjectFile& file, const OperatorRegistry& registry);

}  // namespace halvik
