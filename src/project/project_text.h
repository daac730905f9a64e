// The text project format: a YAML description of a whole project stream that authors write,
// read and diff, compiled to a StreamDocument (and so to the stream's bytes) and decompiled
// from one. Every class, parameter name, kind and default comes from the operator
// catalogue; nothing here lists classes or parameters.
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
#include <string>
#include <string_view>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/stored_scene.h"
#include "graph/stream_document.h"

namespace halvik {

struct ProjectTextOptions {
  // Reads the Wavefront OBJ file an ExternalScene names with `obj: PATH` (the path as
  // written in the project). Without it such a key is an error.
  std::function<bool(const std::string& path, StoredScene& scene, std::string& error)> loadObj;
};

struct CompiledProject {
  std::unique_ptr<StreamDocument> document;   // null on error
  std::vector<uint8_t> bytes;                 // the stream
  std::map<std::string, int32_t> mainLabels;  // label -> main-graph stream index
  std::string error;                          // "FILE:LINE:COLUMN: ..." when document is null
};

// Compiles the project text; fileName is used in error messages only.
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
