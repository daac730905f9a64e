// Where the player finds its soundtrack: --music wins; else xv-halvik.ogg in the current
// folder, else in an installed tree's share/halvik beside the executable's bin folder, else
// beside the executable, else the plain name (for the message).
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
  // Each flag puts one entry in the tree before the lookup. A case sets at most one of inCurrent
  // and currentHasAFolderOfThatName, because both would claim the same path.
  bool inCurrent, besideExecutable, currentHasAFolderOfThatName, inShare;
  const char* expected;  // "BESIDE" and "SHARE" stand for those folders' files
};

class FindSoundtrack : public testing::TestWithParam<LookupCase> {
 protected:
  void SetUp() override {
    // The process id and case name keep concurrent runs and cases out of each other's trees.
    root_ = fs::temp_directory_path() /
            ("halvik_soundtrack_" + std::to_string(getpid()) + "_" + GetParam().name);
    // A leftover file from an earlier run under the same id would change which place wins.
    fs::remove_all(root_);
    // All three folders exist in every case, since an ofstream creates no parent folders; share
    // sits beside bin, as in an installed tree.
    fs::create_directories(root_ / "cwd");
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "share" / "halvik");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_P(FindSoundtrack, LooksWhereThePlayerShould) {
  const LookupCase& c = GetParam();
  // The temporary stream closes at the end of its statement, so the file is on disk before the
  // lookup.
  if (c.inCurrent) std::ofstream(root_ / "cwd" / kDefaultMusicFile) << "ogg";
  if (c.besideExecutable) std::ofstream(root_ / "bin" / kDefaultMusicFile) << "ogg";
  if (c.currentHasAFolderOfThatName) fs::create_directories(root_ / "cwd" / kDefaultMusicFile);
  if (c.inShare) std::ofstream(root_ / "share" / "halvik" / kDefaultMusicFile) << "ogg";
  const std::string found =
      findSoundtrack(c.requested, (root_ / "cwd").string(), (root_ / "bin").string());
  std::string expected = c.expected;
  // The root is only known at run time, so the table holds markers that become full paths here.
  if (expected == "BESIDE") expected = (root_ / "bin" / kDefaultMusicFile).string();
  if (expected == "SHARE") expected = (root_ / "share" / "halvik" / kDefaultMusicFile).string();
  // Normalizing makes bin/../share/halvik equal share/halvik without touching the disk, so names
  // that were never created, like mine.ogg, compare too.
  EXPECT_EQ(fs::path(found).lexically_normal(), fs::path(expected).lexically_normal());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindSoundtrack,
    testing::Values(
        LookupCase{"MusicOptionWinsEvenWhenMissing", "mine.ogg", true, true, false, true,
                   "mine.ogg"},
        LookupCase{"CurrentFolderFirst", "", true, true, false, true, "xv-halvik.ogg"},
        LookupCase{"ThenTheInstalledShareFolder", "", false, true, false, true, "SHARE"},
        LookupCase{"ThenBesideThePlayer", "", false, true, false, false, "BESIDE"},
        LookupCase{"AFolderIsNoSoundtrack", "", false, true, true, false, "BESIDE"},
        LookupCase{"NowhereGivesThePlainName", "", false, false, false, false, "xv-halvik.ogg"}),
    test::CaseName());

}  // namespace
}  // namespace halvik
