// Fuzz target: any byte string given to the ProjectLoader (strict, as for files given by
// users, without the precompute step) and to the document parser either loads or fails
// with an error; the two agree, a stream that parses writes back to its own bytes, and a
// failed or discarded load leaves the timeline empty.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "graph/project_loader.h"
#include "graph/stream_document.h"
#include "graph/timeline.h"
#include "project/operator_catalog.h"

using namespace halvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  bool loaded = false;
  {
    ProjectLoader loader(bytes, {}, operatorCatalog());
    loader.setStrict(true);
    loader.setPrecompute(false);
    loaded = loader.open() && loader.load();
    if (!loaded && loader.error().empty()) {
      std::fprintf(stderr, "loader failed without an error message\n");
      std::abort();
    }
    const Project left = loader.takeProject();
    if (!loaded && (!left.operators.empty() || left.timeline().tracks.count() != 0 ||
                    left.timeline().timeReceivers.count() != 0)) {
      std::fprintf(stderr, "a failed load left operators, tracks or receivers behind\n");
      std::abort();
    }
  }
  static StreamParser parser(operatorCatalog());
  StreamParseResult parsed = parser.parse(bytes, true);
  if (loaded != (parsed.document != nullptr)) {
    std::fprintf(stderr, "loader and parser disagree: parser '%s'\n", parsed.error.c_str());
    std::abort();
  }
  if (parsed.document != nullptr) {
    const std::vector<uint8_t> written = writeStreamDocument(*parsed.document);
    if (written.size() != size || !std::equal(written.begin(), written.end(), data)) {
      std::fprintf(stderr, "a parsed stream did not write back to its bytes\n");
      std::abort();
    }
  }
  return 0;
}
