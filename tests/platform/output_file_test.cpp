// OutputFile and OutputFolder: what each kind of name becomes (a new file, a replaced one, a
// link written through, a FIFO or a terminal written straight into, a folder or a dangling
// link refused), that nothing but the output changes (files planted beside it, a user's
// other files), that an old file stays whole until the new one is, and that two writers of
// one name each give a whole file. Everything lives in the test's own folder; the device is
// a pseudo-terminal this test opens.
#include "platform/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "support/case_name.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = test::makeScratchDirectory("output_file"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// ---- What a name becomes ----

struct NameCase {
  const char* name;
  // Makes what stands under dir/out before the write (nothing for a new file).
  std::function<void(const fs::path& dir)> before;
  bool written;                 // the write succeeds
  const char* error;            // else: the end of the message
  const char* outContent;       // what dir/out reads as afterwards ("" with no file)
  std::set<std::string> names;  // the folder's names afterwards
};

const NameCase kNameCases[] = {
    {"NewFile", [](const fs::path&) {}, true, "", "new", {"out"}},
    {"ExistingFileIsReplaced",
     [](const fs::path& d) { writeFile(d / "out", "old"); },
     true,
     "",
     "new",
     {"out"}},
    // The link stays a link; the file it leads to gets the data.
    {"LinkToAFileIsWrittenThrough",
     [](const fs::path& d) {
       writeFile(d / "target", "old");
       fs::create_symlink("target", d / "out");
     },
     true,
     "",
     "new",
     {"out", "target"}},
    {"LinkToNothingIsRefused",
     [](const fs::path& d) { fs::create_symlink("missing", d / "out"); },
     false,
     ": cannot write: it is a link to a file that does not exist",
     "",
     {"out"}},
    {"FolderIsRefused",
     [](const fs::path& d) { fs::create_directory(d / "out"); },
     false,
     ": cannot write: it is a folder",
     "",
     {"out"}},
    // The attack: links planted where a fixed temporary name used to be, pointing at
    // a file of the user's, change nothing.
    {"PlantedLinksBesideItAreIgnored",
     [](const fs::path& d) {
       writeFile(d / "precious", "keep");
       fs::create_symlink("precious", d / ".out.partial");
       fs::create_symlink("precious", d / ".out.tmp");
     },
     true,
     "",
     "new",
     {"out", "precious", ".out.partial", ".out.tmp"}},
};

class OutputName : public OutputFileTest, public testing::WithParamInterface<NameCase> {};

TEST_P(OutputName, BecomesWhatItShould) {
  const NameCase& c = GetParam();
  c.before(dir_);
  const bool wasLink = fs::is_symlink(dir_ / "out");
  std::string error;
  const bool written = writeOutputFile((dir_ / "out").string(), bytesOf("new"), error);
  EXPECT_EQ(written, c.written) << error;
  if (!c.written) {
    EXPECT_TRUE(error.ends_with(c.error)) << error;
    EXPECT_EQ(error.rfind((dir_ / "out").string(), 0), 0u) << "names the file asked for";
  }
  if (c.outContent[0] != '\0') {
    EXPECT_EQ(readFile(dir_ / "out"), c.outContent);
  }
  EXPECT_EQ(namesIn(dir_), c.names);
  if (fs::exists(dir_ / "precious")) {
    EXPECT_EQ(readFile(dir_ / "precious"), "keep");
  }
  EXPECT_EQ(fs::is_symlink(dir_ / "out"), wasLink) << "a link stays a link, a file a file";
  if (wasLink && c.written) {
    EXPECT_EQ(readFile(dir_ / "target"), "new");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputName, testing::ValuesIn(kNameCases), test::CaseName());

// ---- Replacing a file ----

TEST_F(OutputFileTest, TheOldFileStaysWholeUntilCommitAndAbandonLeavesIt) {
  writeFile(dir_ / "out", "old");
  fs::permissions(dir_ / "out", fs::perms(0640));
  {
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open((dir_ / "out").string(), error)) << error;
    EXPECT_FALSE(file.straight());
    ASSERT_TRUE(file.write(bytesOf("half of the new"), error)) << error;
    EXPECT_EQ(readFile(dir_ / "out"), "old");
    EXPECT_EQ(namesIn(dir_), std::set<std::string>{"out"}) << "the new file has no name yet";
  }  // abandoned
  EXPECT_EQ(readFile(dir_ / "out"), "old");
  EXPECT_EQ(namesIn(dir_), std::set<std::string>{"out"});

  std::string error;
  ASSERT_TRUE(writeOutputFile((dir_ / "out").string(), bytesOf("new"), error)) << error;
  EXPECT_EQ(readFile(dir_ / "out"), "new");
  EXPECT_EQ(fs::status(dir_ / "out").permissions(), fs::perms(0640)) << "its permission bits stay";
}

TEST_F(OutputFileTest, ANewFileGetsTheUsualPermissions) {
  const mode_t mask = umask(022);
  std::string error;
  EXPECT_TRUE(writeOutputFile((dir_ / "out").string(), bytesOf("new"), error)) << error;
  umask(mask);
  EXPECT_EQ(fs::status(dir_ / "out").permissions(), fs::perms(0644));
}

TEST_F(OutputFileTest, TwoWritersOfOneNameEachCommitAWholeFileOfTheirOwn) {
  const std::string first(100000, 'a'), second(50000, 'b');
  OutputFile a, b;
  std::string error;
  ASSERT_TRUE(a.open((dir_ / "out").string(), error)) << error;
  ASSERT_TRUE(b.open((dir_ / "out").string(), error)) << error;
  struct stat sa {
  }, sb{};
  fstat(a.fd(), &sa);
  fstat(b.fd(), &sb);
  EXPECT_NE(sa.st_ino, sb.st_ino) << "each writes a file of its own";
  // Interleaved, as two exports started apart write.
  ASSERT_TRUE(a.write(bytesOf(first.substr(0, 50000)), error));
  ASSERT_TRUE(b.write(bytesOf(second), error));
  ASSERT_TRUE(a.write(bytesOf(first.substr(50000)), error));
  ASSERT_TRUE(a.commit(error)) << error;
  EXPECT_EQ(readFile(dir_ / "out"), first);
  ASSERT_TRUE(b.commit(error)) << error;
  EXPECT_EQ(readFile(dir_ / "out"), second);
  EXPECT_EQ(namesIn(dir_), std::set<std::string>{"out"});
}

TEST_F(OutputFileTest, ANameInAMissingFolderFailsInOneLine) {
  std::string error;
  EXPECT_FALSE(writeOutputFile((dir_ / "none" / "out").string(), bytesOf("x"), error));
  EXPECT_EQ(error, (dir_ / "none" / "out").string() + ": cannot write: No such file or directory");
  EXPECT_TRUE(fs::is_empty(dir_));
}

// ---- Written straight into ----

TEST_F(OutputFileTest, AFifoIsWrittenIntoAndStaysAFifo) {
  ASSERT_EQ(mkfifo((dir_ / "out").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readFile(dir_ / "out"); });
  std::string error;
  EXPECT_TRUE(OutputFile::isStraight((dir_ / "out").string()));
  const bool written = writeOutputFile((dir_ / "out").string(), bytesOf("through"), error);
  reader.join();
  EXPECT_TRUE(written) << error;
  EXPECT_EQ(received, "through");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir_ / "out")));
  EXPECT_EQ(namesIn(dir_), std::set<std::string>{"out"});
}

// A terminal reached through a link, as /dev/stdout reaches one: written into, the link and
// the device left as they are.
TEST_F(OutputFileTest, ADeviceThroughALinkIsWrittenIntoNeverReplaced) {
  int master = -1, terminal = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &terminal, name, nullptr, nullptr), 0);
  fs::create_symlink(name, dir_ / "out");
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open((dir_ / "out").string(), error)) << error;
  EXPECT_TRUE(file.straight());
  EXPECT_TRUE(file.write(bytesOf("hello"), error)) << error;
  EXPECT_TRUE(file.commit(error)) << error;
  char seen[16] = {};
  EXPECT_EQ(read(master, seen, 5), 5);
  EXPECT_EQ(std::string(seen, 5), "hello");
  EXPECT_TRUE(fs::is_symlink(dir_ / "out"));
  EXPECT_TRUE(fs::is_character_file(name));
  close(terminal);
  close(master);
}

TEST_F(OutputFileTest, DashIsStandardOutput) {
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open("-", error)) << error;
  EXPECT_TRUE(file.straight());
  EXPECT_EQ(file.fd(), STDOUT_FILENO);
  file.abandon();
  EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1) << "standard output stays open";
}

// ---- A folder of files ----

TEST_F(OutputFileTest, AFolderOfFilesAppearsOnCommitAndLeavesTheUsersFilesAlone) {
  writeFile(dir_ / "frame_000001.png", "the user's");
  writeFile(dir_ / "notes.txt", "the user's");
  std::string error;
  {
    OutputFolder folder;
    ASSERT_TRUE(folder.open(dir_.string(), error)) << error;
    ASSERT_TRUE(folder.write("frame_000000.png", bytesOf("new 0"), error)) << error;
    ASSERT_TRUE(folder.write("frame_000001.png", bytesOf("new 1"), error)) << error;
    EXPECT_EQ(readFile(dir_ / "frame_000001.png"), "the user's");
  }  // failed: abandoned
  EXPECT_EQ(namesIn(dir_), (std::set<std::string>{"frame_000001.png", "notes.txt"}));
  EXPECT_EQ(readFile(dir_ / "frame_000001.png"), "the user's");

  OutputFolder folder;
  ASSERT_TRUE(folder.open(dir_.string(), error)) << error;
  ASSERT_TRUE(folder.write("frame_000000.png", bytesOf("new 0"), error)) << error;
  ASSERT_TRUE(folder.write("frame_000001.png", bytesOf("new 1"), error)) << error;
  ASSERT_TRUE(folder.commit(error)) << error;
  EXPECT_EQ(namesIn(dir_),
            (std::set<std::string>{"frame_000000.png", "frame_000001.png", "notes.txt"}));
  EXPECT_EQ(readFile(dir_ / "frame_000001.png"), "new 1");
  EXPECT_EQ(readFile(dir_ / "notes.txt"), "the user's");
}

TEST_F(OutputFileTest, AFolderThisMadeGoesAgainWhenAbandoned) {
  std::string error;
  {
    OutputFolder folder;
    ASSERT_TRUE(folder.open((dir_ / "a" / "b").string(), error)) << error;
    ASSERT_TRUE(folder.write("f", bytesOf("x"), error)) << error;
  }
  EXPECT_TRUE(fs::is_empty(dir_));
  OutputFolder folder;
  writeFile(dir_ / "file", "x");
  EXPECT_FALSE(folder.open((dir_ / "file").string(), error));
  EXPECT_EQ(error, (dir_ / "file").string() + ": cannot write: it is not a folder");
}

}  // namespace
}  // namespace halvik
