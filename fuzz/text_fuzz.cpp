// Fuzz target: any text given to the text project compiler either compiles or fails with a
// located message; a project that compiles decompiles to text that compiles back to the
// same bytes, and the bytes parse as a stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "graph/stream_document.h"
#include "project/operator_catalog.h"
#include "project/project_text.h"

using namespace halvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // No OBJ reader: a fuzzed project names no files.
  const CompiledProject compiled = compileProjectText(text, "fuzz.yaml", operatorCatalog());
  if (compiled.document == nullptr) {
    if (compiled.error.rfind("fuzz.yaml", 0) != 0) {
      std::fprintf(stderr, "compile failed without a located message: %s\n",
                   compiled.error.c_str());
      std::abort();
    }
    return 0;
  }
  if (parseStreamDocument(compiled.bytes, operatorCatalog()).document == nullptr) {
    std::fprintf(stderr, "a compiled project does not parse as a stream\n");
    std::abort();
  }
  const std::string again = decompileProject(*compiled.document, operatorCatalog());
  const CompiledProject recompiled = compileProjectText(again, "again.yaml", operatorCatalog());
  if (recompiled.document == nullptr || recompiled.bytes != compiled.bytes) {
    std::fprintf(stderr, "decompile then compile changed the stream: %s\n",
                 recompiled.error.c_str());
    std::abort();
  }
  return 0;
}
