// halvik-tool: compile, decompile, inspect and render project streams and text projects.
#include <iostream>

#include "halvik_tool/tool.h"
#include "platform/large_stack.h"

int main(int argc, char** argv) {
  // Deep graphs recurse deeply (see large_stack.h).
  return halvik::runOnLargeStack(
      [&] { return halvik::tool::runTool(argc, argv, std::cout, std::cerr); });
}
