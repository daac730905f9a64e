// Verbose-mode reporting; everything here writes to stderr (or the given stream) only when
// asked, so the graph itself stays silent.
#include "render/diagnostics.h"

#include <set>
#include <string>

#include "platform/gl.h"
#include "render/offscreen_target.h"

namespace halvik {

namespace {
bool verboseMode = false;

const char* glString(GLenum name) {
  const auto* s = reinterpret_cast<const char*>(glGetString(name));
  return s != nullptr ? s : "(unknown)";
}
}  // namespace

void setRenderVerbose(bool verbose) {
  verboseMode = verbose;
}
bool renderVerbose() {
  return verboseMode;
}

void reportGlInfo(FILE* out) {
  std::fprintf(out, "render: GL renderer: %s\n", glString(GL_RENDERER));
  std::fprintf(out, "render: GL version: %s\n", glString(GL_VERSION));
  GLint maxSamples = 0;
  if (testMultisampleSupport() == 1) glGetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
  std::fprintf(out, "render: multisampled offscreen targets: %s (max samples %d)\n",
               multisampleSupport == 1 ? "yes" : "no", maxSamples);
}

void reportShaderFailure(const char* className, const char* stage, const char* infoLog) {
  static std::set<std::string> reported;
  if (!verboseMode) return;
  if (!reported.insert(className).second) return;
  // Driver logs span several lines; keep the report on one.
  std::string log = infoLog != nullptr ? infoLog : "";
  while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
  for (char& c : log) {
    if (c == '\n') c = ' ';
  }
  if (log.empty()) log = "(no log)";
  std::fprintf(stderr, "render: %s: shader %s failed, drawing a plain copy instead: %s\n",
               className, stage, log.c_str());
}

}  // namespace halvik
