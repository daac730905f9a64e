// The shipped data's folders: an installed tree's share/halvik first, then beside the
// executable; modules in lib/halvik, lib/ or beside it. Found by path alone, so a tree
// moved elsewhere keeps working.
#include "platform/data_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/case_name.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

// A folder to ask about and the lists expected for it in search order. Whole vectors are compared,
// so an extra, missing or swapped folder fails the case.
struct FolderCase {
  const char* name;
  const char* executableDirectory;
  std::vector<std::string> data;
  std::vector<std::string> modules;
};

// The trailing slash matters: std::filesystem takes "/opt/halvik/bin" as the parent of
// "/opt/halvik/bin/", so going up without dropping the slash would look for share inside bin.
const FolderCase kFolderCases[] = {
    {"InstalledUnderUsr",
     "/usr/bin",
     {"/usr/share/halvik", "/usr/bin"},
     {"/usr/lib/halvik", "/usr/bin/lib", "/usr/bin"}},
    {"TrailingSlashNamesTheSameFolder",
     "/opt/halvik/bin/",
     {"/opt/halvik/share/halvik", "/opt/halvik/bin"},
     {"/opt/halvik/lib/halvik", "/opt/halvik/bin/lib", "/opt/halvik/bin"}},
    {"UnknownExecutableGivesNothing", "", {}, {}},
};

class DataFolders : public testing::TestWithParam<FolderCase> {};

TEST_P(DataFolders, FollowTheExecutable) {
  const FolderCase& c = GetParam();
  EXPECT_EQ(dataFolders(c.executableDirectory), c.data);
  EXPECT_EQ(moduleFolders(c.executableDirectory), c.modules);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataFolders, testing::ValuesIn(kFolderCases), test::CaseName());

TEST(DataFolders, TheInstalledTreeWinsAndAMovedTreeStillFindsItsFiles) {
  const fs::path scratch = test::makeScratchDirectory("halvik_data_folders");
  const fs::path tree = scratch / "prefix";
  fs::create_directories(tree / "bin");
  fs::create_directories(tree / "share" / "halvik");
  // The same name exists in both places, so the order of the folders alone decides which copy is
  // found.
  std::ofstream(tree / "bin" / "song.ogg") << "beside";
  std::ofstream(tree / "share" / "halvik" / "song.ogg") << "shared";
  EXPECT_EQ(fs::path(findDataFile("song.ogg", (tree / "bin").string())).lexically_normal(),
            tree / "share" / "halvik" / "song.ogg");

  const fs::path moved = scratch / "elsewhere";
  // The rename carries the whole tree along. With the shared copy removed afterwards, the lookup
  // has to go on to the copy beside the executable.
  fs::rename(tree, moved);
  fs::remove(moved / "share" / "halvik" / "song.ogg");
  EXPECT_EQ(fs::path(findDataFile("song.ogg", (moved / "bin").string())).lexically_normal(),
            moved / "bin" / "song.ogg");
  // A file found in none of the folders gives an empty string.
  EXPECT_EQ(findDataFile("missing.ogg", (moved / "bin").string()), "");
  fs::remove_all(scratch);
}

TEST(DataFolders, TheRunningExecutableIsFound) {
  const std::string folder = executableDirectory();
  // An empty string stands for an unknown folder, so it is ruled out before the path is used.
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace halvik
