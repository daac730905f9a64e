// Project files as the tools and the player read them (see project_file.h).
#include "project/project_file.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graph/project_annotations.h"
#include "project/input_file.h"
#include "project/obj_import.h"
#include "project/project_text.h"

namespace halvik {

// Turns a project, from a path or from memory, into a ProjectFile. The magic in the first four
// bytes, low byte first, picks the way: a stream is parsed as it stands, text is compiled to
// stream bytes first. A strict read then runs the project rules, which need the document, labels,
// places and file name already in the result. The callbacks given to the text compiler test paths
// against the project's folder and one process-wide list, so extra folders must be allowed before
// the read.
bool isProjectStream(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == (kStreamMagic & 0xFF) &&
         bytes[1] == ((kStreamMagic >> 8) & 0xFF) && bytes[2] == ((kStreamMagic >> 16) & 0xFF) &&
         bytes[3] == (kStreamMagic >> 24);
}

namespace {

// One list for the whole process, built on first use. Its entries are resolved paths, which within
// needs, so add to it through allowProjectFolder.
std::vector<std::string>& allowedFolders() {
  static std::vector<std::string> folders;
  return folders;
}

// path with every link resolved (empty when it does not exist).
std::string resolved(const std::string& path) {
  // Given a null buffer, realpath allocates the result itself, hence the copy and the free. Its
  // other failures come back as an empty string too.
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string text = real;
  std::free(real);
  return text;
}

// Expects two resolved paths. The slash after the prefix keeps neighbours out: for folder /a/proj,
// /a/proj/x is within, while /a/project2 has an 'e' at position 7 and is not. The root needs its
// own case, since its slash is already part of the prefix.
bool within(const std::string& path, const std::string& folder) {
  return path == folder || folder == "/" ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

// The folder a text project's files must lie in, and the check of each file it reads.
class ProjectFolder {
 public:
  explicit ProjectFolder(const std::string& projectFile) {
    const std::filesystem::path given(projectFile);
    // A bare name such as demo.yaml has no parent path, and an empty path would not resolve, so it
    // becomes the current folder. shown_ keeps the spelling for messages; comparisons use real_.
    shown_ = given.parent_path().empty() ? "." : given.parent_path().string();
    real_ = resolved(shown_);
  }

  // True when path may be read; else reason says why.
  bool admits(const std::string& path, std::string& reason) const {
    // Links are followed before the comparison, so a link inside the folder is judged by where it
    // leads.
    const std::string real = resolved(path);
    // A file that does not exist is left to the read, which says so.
    if (real.empty() || real_.empty()) return true;
    if (within(real, real_)) return true;
    for (const std::string& folder : allowedFolders()) {
      if (within(real, folder)) return true;
    }
    reason = "it lies outside the project's folder " + shown_ +
             " (--allow-folder FOLDER lets the files of a folder in)";
    return false;
  }

 private:
  std::string shown_, real_;
};

}  // namespace

ProjectFile readProjectBytes(std::span<const uint8_t> bytes, const std::string& fileName,
                             const OperatorRegistry& registry, bool strict) {
  ProjectFile result;
  if (isProjectStream(bytes)) {
    result.sourceFiles = {fileName};
    result.bytes.assign(bytes.begin(), bytes.end());
    StreamParseResult parsed = parseStreamDocument(result.bytes, registry, strict);
    if (parsed.document == nullptr) {
      result.error = fileName + ": " + parsed.error;
      return result;
    }
    result.document = std::move(parsed.document);
    if (const auto annotations = decodeProjectAnnotations(result.document->trailing)) {
      const auto operators = int32_t(result.document->main.nodes.size());
      for (const auto& [index, label] : annotations->mainLabels) {
        // An index outside the main graph is dropped, and emplace keeps the first index when a
        // label occurs twice.
        if (designatesOperator(index, operators)) result.mainLabels.emplace(label, index);
      }
    }
    result.fileName = fileName;
    if (strict) applyProjectRules(result, registry);
    return result;
  }
  result.fromText = true;
  ProjectTextOptions options;
  const auto folder = std::make_shared<ProjectFolder>(fileName);
  options.loadObj = [folder](const std::string& path, StoredScene& scene, std::string& error) {
    std::string reason;
    if (!folder->admits(path, reason)) {
      error = path + ": cannot read the mesh: " + reason;
      return false;
    }
    return importObjFile(path, scene, error);
  };
  options.readFile = [folder](const std::string& path, std::string& text, std::string& reason) {
    // The order matters: a refused path is not opened, and reason keeps what admits wrote.
    return folder->admits(path, reason) && readInputFile(path, kIncludeFileLimit, text, reason);
  };
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  CompiledProject compiled = compileProjectText(text, fileName, registry, options);
  // Taken before the error check, so that the list is filled for a project that fails to compile.
  result.sourceFiles = std::move(compiled.sourceFiles);
  if (compiled.document == nullptr) {
    result.error = compiled.error;
    return result;
  }
  result.bytes = std::move(compiled.bytes);
  result.mainLabels = std::move(compiled.mainLabels);
  result.music = std::move(compiled.music);
  result.length = compiled.length;
  result.syncRowsPerBeat = compiled.syncRowsPerBeat;
  result.trackNames = std::move(compiled.trackNames);
  // This second parse is a check alone: its document is thrown away. The compiler's own document
  // moves into the result afterwards, so a failure here leaves document null.
  if (strict) {
    StreamParseResult parsed = parseStreamDocument(result.bytes, registry, true);
    if (parsed.document == nullptr) {
      result.error = fileName + ": the project does not make a valid stream: " + parsed.error;
      return result;
    }
  }
  result.document = std::move(compiled.document);
  result.fileName = fileName;
  result.places = std::move(compiled.places);
  if (strict) applyProjectRules(result, registry);
  return result;
}

void applyProjectRules(ProjectFile& file, const OperatorRegistry& registry) {
  if (file.document == nullptr) return;
  for (ProjectFinding& finding :
       checkProjectRules(*file.document, registry, file.fileName, file.mainLabels, file.places)) {
    (finding.error ? file.errors : file.warnings).push_back(std::move(finding.line));
  }
  // Warnings alone keep the document. Findings are appended to both lists, so a second run over
  // the same file would repeat them.
  if (file.errors.empty()) return;
  file.error = file.errors.front();
  file.document.reset();
}

void allowProjectFolder(const std::string& folder) {
  const std::string real = resolved(folder);
  if (!real.empty()) allowedFolders().push_back(real);
}

ProjectFile readProjectFile(const std::string& path, const OperatorRegistry& registry,
                            bool strict) {
  std::string bytes, reason;
  if (!readInputFile(path, kProjectFileLimit, bytes, reason)) {
    ProjectFile result;
    result.error = path + ": cannot read the project: " + reason;
    result.sourceFiles = {path};
    return result;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // The text limit can be applied only once the magic has been looked at; a stream is held to
  // kProjectFileLimit alone.
  if (!isProjectStream({data, bytes.size()}) && bytes.size() > kTextProjectLimit) {
    ProjectFile result;
    result.error = path + ": cannot read the project: it is a text project larger than " +
                   sizeLimitText(kTextProjectLimit);
    result.sourceFiles = {path};
    return result;
  }
  // Nothing in it is no project (and, under --watch, most often a file being saved).
  if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) {
    ProjectFile result;
    result.error = path + ": the project is empty";
    result.sourceFiles = {path};
    return result;
  }
  return readProjectBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, path,
                          registry, strict);
}

}  // namespace halvik
