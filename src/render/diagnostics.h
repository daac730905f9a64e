// Diagnostics of the render subsystem for the player's verbose mode: shader build failures
// (reported once per class and project) and a summary of the GL driver. Quiet unless the
// project's world is verbose (ProjectLoader::setVerbose).
#pragma once

#include <cstdio>

namespace halvik {

class RenderOperator;

// Prints GL renderer, version and the multisample support found. Needs a current context
// whose entry points were loaded.
void reportGlInfo(FILE* out);

// Reports a shader of owner's that failed to compile or link, once per class name in the
// owner's project, when that project is verbose.
void reportShaderFailure(RenderOperator& owner, const char* className, const char* stage,
                         const char* infoLog);

}  // namespace halvik
