// Diagnostics of the render subsystem for the player's verbose mode: shader build failures
// (reported once per class) and a summary of the GL driver. Quiet unless switched on.
#pragma once

#include <cstdio>

namespace halvik {

void setRenderVerbose(bool verbose);
bool renderVerbose();

// Prints GL renderer, version and the multisample support found (running the support test
// if no target has been made yet). Needs a current context.
void reportGlInfo(FILE* out);

// Reports a shader that failed to compile or link, once per class name, when verbose.
void reportShaderFailure(const char* className, const char* stage, const char* infoLog);

}  // namespace halvik
