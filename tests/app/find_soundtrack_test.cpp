// Where the player finds its soundtrack: --music wins; else xv-halvik.ogg in the current
// folder, else beside the player's executable, else the plain name (for the message).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/startup.h"
#include "support/case_name.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

struct LookupCase {
  const char* name;
  const char* requested;
  bool inCurrent, besideExecutable, currentHasAFolderOfThatName;
  const char* expected;  // "BESIDE" stands for the executable's folder's file
};

class FindSoundtrack : public testing::TestWithParam<LookupCase> {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("halvik_soundtrack_" + std::to_string(getpid()) + "_" + GetParam().name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "cwd");
    fs::create_directories(root_ / "bin");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_P(FindSoundtrack, LooksWhereThePlayerShould) {
  const LookupCase& c = GetParam();
  if (c.inCurrent) std::ofstream(root_ / "cwd" / kDefaultMusicFile) << "ogg";
  if (c.besideExecutable) std::ofstream(root_ / "bin" / kDefaultMusicFile) << "ogg";
  if (c.currentHasAFolderOfThatName) fs::create_directories(root_ / "cwd" / kDefaultMusicFile);
  const std::string found =
      findSoundtrack(c.requested, (root_ / "cwd").string(), (root_ / "bin").string());
  const std::string expected = std::string(c.expected) == "BESIDE"
                                   ? (root_ / "bin" / kDefaultMusicFile).string()
                                   : c.expected;
  EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindSoundtrack,
    testing::Values(
        LookupCase{"MusicOptionWinsEvenWhenMissing", "mine.ogg", true, true, false, "mine.ogg"},
        LookupCase{"CurrentFolderFirst", "", true, true, false, "xv-halvik.ogg"},
        LookupCase{"ThenBesideThePlayer", "", false, true, false, "BESIDE"},
        LookupCase{"AFolderIsNoSoundtrack", "", false, true, true, "BESIDE"},
        LookupCase{"NowhereGivesThePlainName", "", false, false, false, "xv-halvik.ogg"}),
    test::CaseName());

}  // namespace
}  // namespace halvik
