// Fuzz target: a text project and the files it includes and reads, as files in a folder of
// the fuzzer's own. The input holds up to four files, split at lines of "%%": the project
// (p.yaml) and a.yaml, b.yaml, c.yaml beside it, which it may include, read as text or load
// as OBJ meshes, also through "..", absolute paths and sub-folders. Reading them never
// crashes or hangs: the project compiles, or fails with one line that starts with a file of
// the folder and holds no control characters.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "project/operator_catalog.h"
#include "project/project_file.h"

using namespace halvik;

namespace {

namespace fs = std::filesystem;

// A folder of the input's own, gone again when the input is done with (even when the
// fuzzer ends the process right after it).
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "halvik-include-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const char* const kNames[] = {"p.yaml", "a.yaml", "b.yaml", "c.yaml"};
  const Folder made;
  const auto folder = [&]() -> const fs::path& { return made.path(); };
  size_t at = 0;
  for (const char* name : kNames) {
    const size_t end = std::min(input.find("\n%%\n", at), input.size());
    std::ofstream(folder() / name, std::ios::binary | std::ios::trunc)
        << input.substr(std::min(at, input.size()), end - std::min(at, input.size()));
    at = end + 4;
  }
  const std::string root = (folder() / "p.yaml").string();
  const ProjectFile file = readProjectFile(root, operatorCatalog(), true);
  if (file.document != nullptr) return 0;
  if (file.error.rfind(folder().string(), 0) != 0) {
    std::fprintf(stderr, "an error that names no file of the project: %s\n", file.error.c_str());
    std::abort();
  }
  for (const char c : file.error) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      std::fprintf(stderr, "a control character in a message: %s\n", file.error.c_str());
      std::abort();
    }
  }
  return 0;
}
