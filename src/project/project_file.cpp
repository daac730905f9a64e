// Project files as the tools and the player read them (see project_file.h).
#include "project/project_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "graph/project_annotations.h"
#include "project/obj_import.h"
#include "project/project_text.h"

namespace halvik {

bool isProjectStream(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == (kStreamMagic & 0xFF) &&
         bytes[1] == ((kStreamMagic >> 8) & 0xFF) && bytes[2] == ((kStreamMagic >> 16) & 0xFF) &&
         bytes[3] == (kStreamMagic >> 24);
}

namespace {

bool readTextFile(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "it is a folder";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) {
    error = "a read error";
    return false;
  }
  return true;
}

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
        if (designatesOperator(index, operators)) result.mainLabels.emplace(label, index);
      }
    }
    result.fileName = fileName;
    if (strict) applyProjectRules(result, registry);
    return result;
  }
  result.fromText = true;
  ProjectTextOptions options;
  options.loadObj = [](const std::string& path, StoredScene& scene, std::string& error) {
    return importObjFile(path, scene, error);
  };
  options.readFile = readTextFile;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  CompiledProject compiled = compileProjectText(text, fileName, registry, options);
  result.sourceFiles = std::move(compiled.sourceFiles);
  if (compiled.document == nullptr) {
    result.error = compiled.error;
    return result;
  }
  result.bytes = std::move(compiled.bytes);
  result.mainLabels = std::move(compiled.mainLabels);
  result.music = std::move(compiled.music);
  result.length = compiled.length;
  result.trackNames = std::move(compiled.trackNames);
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
  if (file.errors.empty()) return;
  file.error = file.errors.front();
  file.document.reset();
}

ProjectFile readProjectFile(const std::string& path, const OperatorRegistry& registry,
                            bool strict) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ProjectFile result;
    result.error = path + ": cannot open the file: " + std::strerror(errno);
    result.sourceFiles = {path};
    return result;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (file.bad()) {
    ProjectFile result;
    result.error = path + ": cannot read the file";
    result.sourceFiles = {path};
    return result;
  }
  return readProjectBytes(bytes, path, registry, strict);
}

}  // namespace halvik
