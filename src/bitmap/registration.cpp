// Registers the bitmap operator classes with the catalogue.
#include "bitmap/registration.h"

#include "bitmap/fills.h"
#include "bitmap/perlin_noise.h"
#include "bitmap/text.h"

namespace halvik {

void registerBitmapOperators(OperatorRegistry& registry) {
  registry.add<Canvas>();
  registry.add<Gradient>();
  registry.add<PerlinNoise>();
  registry.add<Radial>();
  registry.add<Rect>();
  registry.add<Text>();
}

}  // namespace halvik
