// Registers the bitmap operator classes with the catalogue.
#include "bitmap/registration.h"

#include "bitmap/fills.h"
#include "bitmap/merge.h"
#include "bitmap/perlin_noise.h"
#include "bitmap/text.h"
#include "bitmap/transforms.h"

namespace halvik {

// Each call hands over only a class, no id or name, so what identifies an operator has to come
// from the type itself, as PerlinNoise's kTypeId of 31 does.
void registerBitmapOperators(OperatorRegistry& registry) {
  registry.add<Canvas>();
  registry.add<Gradient>();
  registry.add<ImageSize>();
  registry.add<Merge>();
  registry.add<PerlinNoise>();
  registry.add<Radial>();
  registry.add<Rect>();
  registry.add<Switch2D>();
  registry.add<Text>();
  registry.add<Transform2D>();
}

}  // namespace halvik
