// ScopedProject (see scoped_project.h).
#include "halvik_tool/scoped_project.h"

#include "project/operator_catalog.h"

namespace halvik::tool {

// Reads the stream through a local loader and replaces project_ only once loading succeeds, so a
// failed call leaves the earlier project in place.
bool ScopedProject::load(std::span<const uint8_t> stream, const DisplaySettings& settings,
                         std::string& error) {
  ProjectLoader loader(stream, settings, operatorCatalog());
  loader.setStrict(true);
  loader.setPrecompute(false);
  // A failed open short-circuits, so load never runs after it.
  if (!loader.open() || !loader.load()) {
    error = "project: " + loader.error();
    return false;
  }
  project_ = loader.takeProject();
  return true;
}

}  // namespace halvik::tool
