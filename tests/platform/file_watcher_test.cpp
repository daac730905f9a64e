// FileWatcher: which changes in a watched file's folder count, how saves by rename are seen,
// and that a burst of events counts once, after a quiet moment.
#include "platform/file_watcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/case_name.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One change made to the scratch folder while it is watched. The function gets the root that holds
// a, b and c, and seen tells whether the watcher must report it.
struct WatchCase {
  const char* name;
  std::function<void(const fs::path& dir)> change;
  bool seen;
};

// The stream is a temporary, so the file is written and closed when the statement ends. A poll
// right after the call finds the whole write done.
void writeFile(const fs::path& path, const char* text) {
  std::ofstream(path, std::ios::binary) << text;
}

const WatchCase kWatchCases[] = {
    {"WrittenInPlace", [](const fs::path& d) { writeFile(d / "a" / "project.yaml", "x"); }, true},
    {"RenamedOver",
     [](const fs::path& d) {
       // The swap file's own name is not watched, so writing it must not count. The rename puts a
       // different file under the watched name, and a watch tied to the old file itself would miss
       // later saves.
       writeFile(d / "a" / ".project.yaml.swp", "x");
       fs::rename(d / "a" / ".project.yaml.swp", d / "a" / "project.yaml");
     },
     true},
    {"DeletedAndWrittenAgain",
     [](const fs::path& d) {
       fs::remove(d / "a" / "project.yaml");
       writeFile(d / "a" / "project.yaml", "y");
     },
     true},
    {"Deleted", [](const fs::path& d) { fs::remove(d / "a" / "project.yaml"); }, true},
    {"Touched",
     [](const fs::path& d) {
       // Only the timestamp changes here, the contents stay as they were, and that still counts.
       fs::last_write_time(d / "a" / "project.yaml", fs::file_time_type::clock::now());
     },
     true},
    {"TheOtherWatchedFolder", [](const fs::path& d) { writeFile(d / "b" / "part.yaml", "x"); },
     true},
    {"AnotherFileInTheFolder", [](const fs::path& d) { writeFile(d / "a" / "notes.txt", "x"); },
     false},
    {"AFolderNotWatched", [](const fs::path& d) { writeFile(d / "c" / "project.yaml", "x"); },
     false},
};

class WatchedFolders : public testing::TestWithParam<WatchCase> {
 protected:
  void SetUp() override {
    // The process id and the case name keep the folders of parallel test runs apart.
    dir_ = fs::temp_directory_path() /
           ("halvik_watch_" + std::to_string(getpid()) + "_" + std::string(GetParam().name));
    fs::remove_all(dir_);
    for (const char* folder : {"a", "b", "c"}) fs::create_directories(dir_ / folder);
    // Both files exist before the test creates its watcher, so their creation is not among the
    // changes it may see. Folder c stays unwatched.
    writeFile(dir_ / "a" / "project.yaml", "first");
    writeFile(dir_ / "b" / "part.yaml", "first");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(WatchedFolders, SeeChangesToTheWatchedFilesOnly) {
  FileWatcher watcher;
  ASSERT_TRUE(
      watcher.watch({(dir_ / "a" / "project.yaml").string(), (dir_ / "b" / "part.yaml").string()}))
      << watcher.error();
  // Time is passed in by the caller, so the test steps through the quiet moment without sleeping.
  const auto start = FileWatcher::Clock::now();
  EXPECT_FALSE(watcher.changed(start));
  GetParam().change(dir_);
  EXPECT_FALSE(watcher.changed(start + 10ms)) << "not before a quiet moment";
  // The poll at 10 ms has met the change and the quiet moment runs from there, so the answer is
  // due at 10 ms plus kQuiet.
  EXPECT_EQ(watcher.changed(start + 10ms + FileWatcher::kQuiet), GetParam().seen);
  EXPECT_FALSE(watcher.changed(start + 1s)) << "a change is taken once";
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchedFolders, testing::ValuesIn(kWatchCases), test::CaseName());

TEST(FileWatcher, ABurstCountsOnceAfterItsLastEvent) {
  const fs::path dir =
      fs::temp_directory_path() / ("halvik_watch_burst_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "project.yaml";
  writeFile(file, "0");
  FileWatcher watcher;
  ASSERT_TRUE(watcher.watch({file.string()}));
  auto now = FileWatcher::Clock::now();
  // The polls come at 0, 60, 120, 180 and 240 ms, each just after a write, and now ends at 300 ms.
  // Each write has to start the wait again, or one of these polls would report too early.
  for (int i = 0; i < 5; ++i) {
    writeFile(file, "more");
    EXPECT_FALSE(watcher.changed(now));
    now += 60ms;  // each write comes before the quiet moment is over
  }
  EXPECT_TRUE(watcher.changed(now + FileWatcher::kQuiet));
  EXPECT_FALSE(watcher.changed(now + 2 * FileWatcher::kQuiet));
  fs::remove_all(dir);
}

TEST(FileWatcher, AFolderThatDoesNotExistIsAnError) {
  FileWatcher watcher;
  // The folder is what gets watched, so a missing one makes watch() fail, and the error has to
  // name it.
  EXPECT_FALSE(watcher.watch({"/nonexistent/folder/project.yaml"}));
  EXPECT_NE(watcher.error().find("/nonexistent/folder"), std::string::npos) << watcher.error();
}

}  // namespace
}  // namespace halvik
