// The text project format: a YAML description of a whole project stream that authors write,
// read and diff, compiled to a StreamDocument (and so to the stream's bytes) and decompiled
// from one. Every class, parameter name, kind and default comes from the operator
// catalogue; nothing here lists classes or parameters. A project may be split into files
// (`include:`); a tempo and named parts are kept in the stream as its annotations (see
// graph/project_annotations.h), and decompiling gives them back.
//
// decompile then compile gives back the same bytes for every stream the document parser
// accepts (unknown value modes, stored negative counts, odd stream lengths and trailing
// bytes included), and compile then decompile then compile is stable.
//
// Errors name the file, line and column: "scene.yaml:12:7: expected ...".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/stored_scene.h"
#include "graph/stream_document.h"
#include "project/project_rules.h"

namespace halvik {

struct ProjectTextOptions {
  // Reads the Wavefront OBJ file an ExternalScene names with `obj: PATH` (the path as
  // written, relative to the folder of the file that names it). Without it such a key is
  // an error.
  std::function<bool(const std::string& path, StoredScene& scene, std::string& error)> loadObj;
  // Reads a file the project includes (the path as written, relative to the folder of the
  // including file): true with its text, or false with the reason. Without it `include:` is
  // an error.
  std::function<bool(const std::string& path, std::string& text, std::string& error)> readFile;
};

struct CompiledProject {
  std::unique_ptr<StreamDocument> document;   // null on error
  std::vector<uint8_t> bytes;                 // the stream
  std::map<std::string, int32_t> mainLabels;  // label -> main-graph stream index
  // The name of each track of the stream, in stream order ("" for an unnamed track).
  std::vector<std::string> trackNames;
  std::string error;  // "FILE:LINE:COLUMN: ..." when document is null
  // The project file and every file it read or tried to read (included files, then OBJ
  // files), as paths that can be opened; also filled on error, as far as reading went.
  std::vector<std::string> sourceFiles;
  // The soundtrack the project names (`music:`, an Ogg file or a score) as a path that can
  // be opened, and its own length (`length:`, in seconds). The stream has no place for
  // either: they travel beside it.
  std::string music;
  std::optional<double> length;
  std::optional<double> syncRowsPerBeat;  // `sync: {rowsPerBeat: N}`: a sync editor's rows
  SourcePlaces places;                    // where each operator, value, key and clip was written
};

// Compiles the project text; fileName names it in messages, and relative includes and
// OBJ paths start from its folder.
CompiledProject compileProjectText(std::string_view text, const std::string& fileName,
                                   const OperatorRegistry& registry,
                                   const ProjectTextOptions& options = {});

// The project text of a parsed stream document.
std::string decompileProject(const StreamDocument& document, const OperatorRegistry& registry);

// An ExternalScene node holding the scene, as one item of an operator list (for
// import-obj).
std::string externalSceneText(const StoredScene& scene, const OperatorRegistry& registry);

// The per-class reference of the text format (Markdown), generated from the catalogue.
std::string classReferenceMarkdown(const OperatorRegistry& registry);

}  // namespace halvik
