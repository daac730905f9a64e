// The verbs that compute pixels: bitmap (one bitmap operator on the CPU) and frame (the
// frame at a time, rendered headless). The sheet verb has a file of its own.
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "app/exporter.h"
#include "app/frame_writer.h"
#include "bitmap/bitmap_operator.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"
#include "halvik_tool/scoped_project.h"
#include "halvik_tool/tool.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "project/project_text_common.h"

namespace halvik::tool {

namespace {

// A temporary name beside path for outputs written by libraries that take a file name;
// renamed to path on success.
std::string temporaryBeside(const std::string& path) {
  const std::filesystem::path target(path);
  return (target.parent_path() / ("." + target.filename().string() + ".partial")).string();
}

bool finishOutput(const std::string& temporary, const std::string& path, std::ostream& err) {
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    err << "halvik-tool: " << path << ": cannot write: " << ec.message() << "\n";
    return false;
  }
  return true;
}

}  // namespace

bool writePngOutput(const std::string& path, int width, int height, const uint8_t* rgba,
                    std::ostream& err) {
  const std::string temporary = temporaryBeside(path);
  std::string error;
  if (!writePng(temporary, width, height, rgba, error)) {
    std::remove(temporary.c_str());
    err << "halvik-tool: " << path << ": " << error << "\n";
    return false;
  }
  return finishOutput(temporary, path, err);
}

int bitmapVerb(const BitmapOptions& options, std::ostream& out, std::ostream& err) {
  (void)out;
  const ProjectFile file = readProjectFile(options.input, operatorCatalog(), true);
  if (!reportFindings(file, err)) return kInvalidInput;
  const StreamGraph& main = file.document->main;
  int32_t index = 0;
  if (const auto at = file.mainLabels.find(options.operatorName); at != file.mainLabels.end()) {
    index = at->second;
  } else {
    int64_t number = 0;
    if (!project_text::parseInt64(options.operatorName, number) ||
        !designatesOperator(number, int32_t(main.nodes.size()))) {
      err << options.input << ": no main-graph operator is labelled or numbered '"
          << options.operatorName << "' (the main graph has " << main.nodes.size()
          << " operators)\n";
      return kInvalidInput;
    }
    index = int32_t(number);
  }
  ScopedProject scoped;
  std::string error;
  if (!scoped.load(file.bytes, DisplaySettings{}, error)) {
    err << options.input << ": " << error << "\n";
    return kInvalidInput;
  }
  // The loader creates the operators in stream order, the loading graph's first.
  const size_t position = file.document->loading.nodes.size() + size_t(index) - 1;
  Operator* op = scoped.project().operators.at(position).get();
  auto* bitmap = dynamic_cast<BitmapOperator*>(op);
  if (bitmap == nullptr) {
    const OperatorClass* c = operatorCatalog().find(op->typeId());
    err << options.input << ": operator '" << options.operatorName << "' is a "
        << (c != nullptr ? c->className : "?") << ", not a bitmap operator\n";
    return kInvalidInput;
  }
  timeline().setTime(float(options.time));
  if (bitmap->isDirty()) bitmap->compute();
  const PixelBuffer& pixels = bitmap->pixels();
  if (!pixels.hasPixels()) {
    err << options.input << ": operator '" << options.operatorName << "' has no pixels (size "
        << pixels.width << "x" << pixels.height << ")\n";
    return kInvalidInput;
  }
  return writePngOutput(options.output, pixels.width, pixels.height,
                        reinterpret_cast<const uint8_t*>(pixels.pixels.data()), err)
             ? kOk
             : kInvalidInput;
}

int frameVerb(const FrameOptions& options, std::ostream& out, std::ostream& err) {
  (void)out;
  const ProjectFile file = readProjectFile(options.input, operatorCatalog(), true);
  if (!reportFindings(file, err)) return kInvalidInput;
  ExportOptions e;
  e.kind = ExportKind::Screenshot;
  e.path = temporaryBeside(options.output);
  e.at = options.time;
  e.settings = options.settings;
  e.settings.fullscreen = false;
  e.showProgress = false;
  const int code = runExport(e, file.bytes);
  if (code != 0) {
    std::remove(e.path.c_str());
    return kInvalidInput;
  }
  return finishOutput(e.path, options.output, err) ? kOk : kInvalidInput;
}

}  // namespace halvik::tool
