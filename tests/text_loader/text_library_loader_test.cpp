// The text libraries loaded on first use (the portable build's): the system's copies first,
// the fallback folder's only for a library the system lacks, a missing helper library no
// error by itself, and text drawn through the forwarders.
#include "platform/text_library_loader.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <filesystem>

#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

TEST(TextLibraries, TheSystemsCopiesComeFirst) {
  const fs::path folder = test::makeScratchDirectory("halvik_text_fallback");
  const TextLibraries libraries(textLibraryNames(), folder.string());
  ASSERT_TRUE(libraries.loaded()) << libraries.error();
  EXPECT_TRUE(libraries.fromFallback().empty());
  EXPECT_NE(libraries.symbol("FT_Init_FreeType"), nullptr);
  EXPECT_NE(libraries.symbol("FcFontMatch"), nullptr);
  EXPECT_NE(libraries.symbol("hb_shape"), nullptr);
  EXPECT_EQ(libraries.symbol("FT_No_Such_Function"), nullptr);
  fs::remove_all(folder);
}

TEST(TextLibraries, ALibraryTheSystemLacksComesFromTheFallbackFolder) {
  // A copy of a library every system has, under a name no system has.
  const fs::path folder = test::makeScratchDirectory("halvik_text_fallback");
  fs::copy_file("/lib/x86_64-linux-gnu/libz.so.1", folder / "libhalvik-fallback-test.so.1");
  std::vector<std::string> names = {"libhalvik-fallback-test.so.1"};
  names.insert(names.end(), textLibraryNames().begin(), textLibraryNames().end());
  const TextLibraries libraries(names, folder.string());
  EXPECT_TRUE(libraries.loaded()) << libraries.error();
  EXPECT_EQ(libraries.fromFallback(), std::vector<std::string>{"libhalvik-fallback-test.so.1"});
  fs::remove_all(folder);
}

TEST(TextLibraries, AMissingHelperLibraryIsNoErrorButAMissingTextLibraryIs) {
  std::vector<std::string> names = {"libhalvik-no-such-helper.so.1"};
  names.insert(names.end(), textLibraryNames().begin(), textLibraryNames().end());
  EXPECT_TRUE(TextLibraries(names, "").loaded());

  names.push_back("libhalvik-no-such-helper.so.1");
  std::erase(names, std::string("libharfbuzz.so.0"));
  const TextLibraries withoutHarfBuzz(names, "");
  EXPECT_FALSE(withoutHarfBuzz.loaded());
  EXPECT_NE(withoutHarfBuzz.error().find("libharfbuzz.so.0"), std::string::npos)
      << withoutHarfBuzz.error();
  EXPECT_EQ(withoutHarfBuzz.symbol("FT_Init_FreeType"), nullptr);
}

TEST(TextLibraries, TheForwardersReachTheLoadedLibraries) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  EXPECT_EQ(FT_Done_FreeType(library), 0);
  hb_buffer_t* buffer = hb_buffer_create();
  ASSERT_NE(buffer, nullptr);
  hb_buffer_destroy(buffer);
}

}  // namespace
}  // namespace halvik
