// The offered aspect ratios and the one nearest to a picture size.
#include "core/display_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace halvik {
namespace {

struct SizeCase {
  int32_t width, height;
  const char* aspect;
};

TEST(NearestAspectRatio, OfCommonSizes) {
  const SizeCase cases[] = {
      {1024, 768, "4:3"},
      {800, 600, "4:3"},
      {1280, 1024, "5:4"},
      {1280, 720, "16:9"},
      {1920, 1080, "16:9"},
      {1366, 768, "16:9"},
      {3840, 2160, "16:9"},
      {1440, 900, "16:10"},
      {1920, 1200, "16:10"},
      {2560, 1080, "16:9"},  // wider than any: the widest
      {1000, 1000, "5:4"},   // square: the narrowest
      {480, 270, "16:9"},
      {160, 90, "16:9"},
      {64, 36, "16:9"},
      // 1.7 lies between 16:10 (1.6) and 16:9 (1.78), nearer the latter by ratio
      {1700, 1000, "16:9"},
      {0, 768, "4:3"},
      {1024, 0, "4:3"},  // no area: the default
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(nearestAspectRatio(c.width, c.height).name, c.aspect) << c.width << "x" << c.height;
  }
}

TEST(AspectRatioNamed, FindsTheOfferedOnesOnly) {
  ASSERT_NE(aspectRatioNamed("16:10"), nullptr);
  EXPECT_EQ(aspectRatioNamed("16:10")->value, 16.0f / 10.0f);
  EXPECT_EQ(aspectRatioNamed("3:2"), nullptr);
}

}  // namespace
}  // namespace halvik
