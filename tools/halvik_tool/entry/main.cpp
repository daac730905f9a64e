// halvik-tool: compile, decompile, inspect and render project streams and text projects.
#include <iostream>

#include "halvik_tool/tool.h"

int main(int argc, char** argv) {
  return halvik::tool::runTool(argc, argv, std::cout, std::cerr);
}
