// Fuzz target: any text given to the OBJ importer either imports or fails with a message that
// names the file and line; an imported scene passes the stored-scene checks that untrusted
// streams get, and written into a stream it parses strictly and reads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "graph/stored_scene.h"
#include "graph/stream_reader.h"
#include "project/obj_import.h"

using namespace halvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  StoredScene scene;
  std::string error;
  if (!importObj(text, "fuzz.obj", scene, error)) {
    if (error.rfind("fuzz.obj", 0) != 0) {
      std::fprintf(stderr, "import failed without a located message: %s\n", error.c_str());
      std::abort();
    }
    return 0;
  }
  const std::string problem = validateStoredScene(scene);
  if (!problem.empty()) {
    std::fprintf(stderr, "an imported scene is inconsistent: %s\n", problem.c_str());
    std::abort();
  }
  StreamWriter writer;
  writeStoredScene(writer, scene);
  StreamReader reader(writer.bytes());
  reader.setStrict(true);
  StoredScene back;
  if (!readStoredScene(reader, back) || !reader.atEnd()) {
    std::fprintf(stderr, "an imported scene does not read back: %s\n", reader.error().c_str());
    std::abort();
  }
  StreamWriter again;
  writeStoredScene(again, back);
  if (again.bytes() != writer.bytes()) {
    std::fprintf(stderr, "an imported scene reads back differently\n");
    std::abort();
  }
  return 0;
}
