// The verbs that turn one representation into another: compile, decompile, import-obj and
// docs.
#include <filesystem>
#include <ostream>

#include "halvik_tool/tool.h"
#include "platform/output_file.h"
#include "project/obj_import.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "project/project_text.h"

namespace halvik::tool {

int writeOutput(const std::string& output, const std::string& text, std::ostream& out,
                std::ostream& err) {
  if (output.empty() || output == "-") {
    out << text;
    return kOk;
  }
  std::string error;
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  if (!writeOutputFile(output, std::span<const uint8_t>(data, text.size()), error)) {
    err << "halvik-tool: " << error << "\n";
    return kInvalidInput;
  }
  return kOk;
}

namespace {

// A C++ source holding the stream as the player's embedded byte array.
std::string cppSource(std::span<const uint8_t> bytes, const std::string& from) {
  std::string text = "// The project stream built into the player, compiled by halvik-tool from " +
                     from +
                     ".\n// Generated at build time; do not edit.\n"
                     "#include \"project/embedded_stream.h\"\n\nnamespace halvik {\n\nnamespace {\n"
                     "constexpr uint8_t kStream[" +
                     std::to_string(bytes.size()) + "] = {\n";
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    text += i % 16 == 0 ? "    " : " ";
    text += "0x";
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
    text += ',';
    if (i % 16 == 15 || i + 1 == bytes.size()) text += '\n';
  }
  text +=
      "};\n}  // namespace\n\nstd::span<const uint8_t> embeddedProjectStream() {\n"
      "  return kStream;\n}\n\n}  // namespace halvik\n";
  return text;
}

}  // namespace

int compileVerb(const CompileOptions& options, std::ostream& out, std::ostream& err) {
  // Not strict (a stream may hold what only the player limits), but under the project rules.
  ProjectFile project = readProjectFile(options.input, operatorCatalog(), false);
  applyProjectRules(project, operatorCatalog());
  if (!reportFindings(project, err)) return kInvalidInput;
  if (options.cppSource) {
    const std::string from = std::filesystem::path(options.input).filename().string();
    return writeOutput(options.output, cppSource(project.bytes, from), out, err);
  }
  if (options.output == "-") {
    out.write(reinterpret_cast<const char*>(project.bytes.data()),
              std::streamsize(project.bytes.size()));
    return kOk;
  }
  std::string error;
  if (!writeOutputFile(options.output, project.bytes, error)) {
    err << "halvik-tool: " << error << "\n";
    return kInvalidInput;
  }
  return kOk;
}

int decompileVerb(const std::string& input, const std::string& output, std::ostream& out,
                  std::ostream& err) {
  const ProjectFile project = readProjectFile(input, operatorCatalog(), false);
  if (project.document == nullptr) {
    err << project.error << "\n";
    return kInvalidInput;
  }
  return writeOutput(output, decompileProject(*project.document, operatorCatalog()), out, err);
}

int importObjVerb(const std::string& input, const std::string& output, std::ostream& out,
                  std::ostream& err) {
  StoredScene scene;
  std::string error;
  std::vector<std::string> warnings;
  if (!importObjFile(input, scene, error, &warnings)) {
    err << error << "\n";
    return kInvalidInput;
  }
  for (const std::string& warning : warnings) err << warning << "\n";
  const std::string problem = validateStoredScene(scene);
  if (!problem.empty()) {
    err << input << ": " << problem << "\n";
    return kInvalidInput;
  }
  return writeOutput(output, externalSceneText(scene, operatorCatalog()), out, err);
}

int docsVerb(const std::string& output, std::ostream& out, std::ostream& err) {
  return writeOutput(output, classReferenceMarkdown(operatorCatalog()), out, err);
}

}  // namespace halvik::tool
