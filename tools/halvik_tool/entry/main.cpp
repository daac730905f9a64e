// halvik-tool: compile, decompile, inspect and render project streams and text projects.
#include <iostream>

#include "halvik_tool/tool.h"
#include "platform/large_stack.h"
#include "platform/text_rasterizer.h"

int main(int argc, char** argv) {
  // A face the text asks for and nobody has, said once instead of drawn silently otherwise.
  halvik::textRasterizer().setWarningHandler(
      [](const std::string& message) { std::cerr << "halvik-tool: " << message << "\n"; });
  // Deep graphs recurse deeply (see large_stack.h).
  return halvik::runOnLargeStack(
      [&] { return halvik::tool::runTool(argc, argv, std::cout, std::cerr); });
}
