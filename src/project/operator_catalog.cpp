/*
 * Assembles the one registry of operator classes by running the five registration functions in
 * turn; a local static keeps it, initialised once even when threads race.
 */
#include "project/operator_catalog.h"

#include "bitmap/registration.h"
#include "render/registration.h"
#include "scene/registration.h"
#include "sim/registration.h"

namespace halvik {

const OperatorRegistry& operatorCatalog() {
  static const OperatorRegistry catalog = [] {
    OperatorRegistry registry;
    registerGraphOperators(registry);
    registerBitmapOperators(registry);
    registerSceneOperators(registry);
    registerSimulationOperators(registry);
    registerRenderOperators(registry);
    return registry;
  }();
  return catalog;
}

}  // namespace halvik
