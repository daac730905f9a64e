// The player plays an external project given with --project: a text project renders
// headless; a malformed one is refused before anything starts.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>

#include "support/case_name.h"
#include "tool_fixtures.h"

namespace halvik {
namespace {

class PlayerProject : public test::ScratchFolder {};

TEST_F(PlayerProject, PlaysATextProjectHeadless) {
  write("red.yaml", R"(main:
  - Layer2D:
      label: sky
      inputs:
        - BitmapToRender:
            inputs:
              - Canvas: {size: [8, 8], colour: [200, 20, 10, 255]}
tracks:
  - [{operator: sky, start: 0, end: 1}]
)");
  std::string err;
  ASSERT_EQ(runPlayer({"--project", "red.yaml", "--screenshot", "shot.png", "--at", "0.5", "--size",
                       "32x24"},
                      err),
            0)
      << err;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path("shot.png").c_str()), 0);
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr), 0);
  EXPECT_EQ(image.width, 32u);
  EXPECT_EQ(image.height, 24u);
  // The canvas fills the frame.
  const size_t centre = (12 * 32 + 16) * 4;
  EXPECT_EQ(rgba[centre + 0], 200);
  EXPECT_EQ(rgba[centre + 1], 20);
  EXPECT_EQ(rgba[centre + 2], 10);
}

TEST_F(PlayerProject, RefusesAMalformedProjectWithItsPlace) {
  write("bad.yaml", "main:\n  - Canvas: {colour: [1, 2, 3]}\n");
  std::string err;
  EXPECT_EQ(runPlayer({"--project", "bad.yaml", "--screenshot", "shot.png", "--at", "0"}, err), 1);
  EXPECT_EQ(
      err,
      "halvik: bad.yaml:2:22: expected 4 components for 'colour' (Color), found a list of 3\n");
  EXPECT_FALSE(std::filesystem::exists(path("shot.png")));
}

}  // namespace
}  // namespace halvik
