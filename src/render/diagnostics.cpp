// Verbose-mode reporting; everything here writes to stderr (or the given stream) only when
// asked, so the graph itself stays silent.
#include "render/diagnostics.h"

#include <string>

#include "platform/gl.h"
#include "render/render_operator.h"
#include "render/render_world.h"

namespace halvik {

namespace {
const char* glString(GLenum name) {
  const auto* s = reinterpret_cast<const char*>(glGetString(name));
  return s != nullptr ? s : "(unknown)";
}
}  // namespace

void reportGlInfo(FILE* out) {
  std::fprintf(out, "render: GL renderer: %s\n", glString(GL_RENDERER));
  std::fprintf(out, "render: GL version: %s\n", glString(GL_VERSION));
  // The specified path draws on a compatibility context; core and ES contexts are the
  // shader path's.
  const gl::ContextApi api = gl::currentContext().api;
  std::fprintf(out, "render: %s context, %s path\n", gl::contextApiName(api),
               api == gl::ContextApi::Compatibility ? "fixed-function" : "shader");
  GLint maxSamples = 0;
  if (gl::multisampleTargets()) glGetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
  std::fprintf(out, "render: multisampled offscreen targets: %s (max samples %d)\n",
               gl::multisampleTargets() ? "yes" : "no", maxSamples);
}

void reportShaderFailure(RenderOperator& owner, const char* className, const char* stage,
                         const char* infoLog) {
  if (owner.world() == nullptr || !owner.world()->verbose) return;
  if (!owner.renderWorld().reportedShaderFailures.insert(className).second) return;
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
