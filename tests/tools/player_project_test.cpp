// The player plays an external project given with --project: a text project renders
// headless; a malformed one is refused before anything starts.
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/png_file.h"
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
  const test::Png png = test::readPng(path("shot.png"));
  ASSERT_FALSE(png.rgba.empty());
  EXPECT_EQ(png.width, 32);
  EXPECT_EQ(png.height, 24);
  // The canvas fills the frame.
  EXPECT_EQ(png.at(16, 12)[0], 200);
  EXPECT_EQ(png.at(16, 12)[1], 20);
  EXPECT_EQ(png.at(16, 12)[2], 10);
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
