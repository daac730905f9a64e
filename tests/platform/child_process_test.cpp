// ChildProcess: a program run in the background with an argument vector: its exit status,
// a signal's, its working folder and output files, an extra input it is handed, a program that
// does not exist, and a child that is ended (its process group too) or outlives its owner, and
// what it started in process groups of their own.
#include "platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/case_name.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ChildProcessRun : public testing::Test {
 protected:
  void SetUp() override { dir_ = test::makeScratchDirectory("halvik_child_test"); }
  void TearDown() override { fs::remove_all(dir_); }

  bool start(ChildProcess& child, const std::vector<std::string>& arguments) {
    std::string error;
    const bool started = child.start(arguments, dir_.string(), (dir_ / "out").string(),
                                     (dir_ / "err").string(), error);
    EXPECT_TRUE(started) << error;
    return started;
  }

  fs::path dir_;
};

struct StatusCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
};

class ChildStatus : public ChildProcessRun, public testing::WithParamInterface<StatusCase> {};

TEST_P(ChildStatus, IsTheProgramsExitCode) {
  ChildProcess child;
  ASSERT_TRUE(start(child, GetParam().arguments));
  EXPECT_EQ(child.waitFor(30.0), GetParam().status);
  EXPECT_FALSE(child.running());
  EXPECT_EQ(child.poll(), std::nullopt) << "the status is reported once";
}

const StatusCase kStatusCases[] = {
    {"Success", {"true"}, 0},
    {"Failure", {"false"}, 1},
    {"ListOfAMissingFile", {"ls", "no-such-file"}, 2},
};
INSTANTIATE_TEST_SUITE_P(Cases, ChildStatus, testing::ValuesIn(kStatusCases), test::CaseName());

TEST_F(ChildProcessRun, RunsInItsFolderWritingItsOutputToFiles) {
  ChildProcess child;
  ASSERT_TRUE(start(child, {"pwd"}));
  EXPECT_EQ(child.waitFor(30.0), 0);
  EXPECT_EQ(readFile(dir_ / "out"), dir_.string() + "\n");
  ChildProcess failing;
  ASSERT_TRUE(start(failing, {"ls", "no-such-file"}));
  failing.waitFor(30.0);
  EXPECT_NE(readFile(dir_ / "err").find("no-such-file"), std::string::npos);
}

TEST_F(ChildProcessRun, ReadsTheExtraInputItIsHandedFromItsOffset) {
  // The file is handed over open (close-on-exec as every file here should be) and read from
  // its current offset; a descriptor not handed over stays closed in the child.
  const fs::path input = dir_ / "input";
  std::ofstream(input) << "the sound";
  const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int other = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
  ChildProcess child;
  std::string error;
  const std::string script = "cat <&" + std::to_string(ChildProcess::kExtraInput) +
                             "; [ -e /proc/self/fd/" + std::to_string(other) + " ] && echo leaked";
  ASSERT_TRUE(child.start({"sh", "-c", script}, dir_.string(), (dir_ / "out").string(),
                          (dir_ / "err").string(), error, fd))
      << error;
  EXPECT_EQ(child.waitFor(30.0), 1);
  close(fd);
  close(other);
  EXPECT_EQ(readFile(dir_ / "out"), "sound");
}

TEST_F(ChildProcessRun, AProgramThatDoesNotExistIsNamed) {
  ChildProcess child;
  std::string error;
  EXPECT_FALSE(child.start({"no-such-program-here"}, dir_.string(), (dir_ / "out").string(),
                           (dir_ / "err").string(), error));
  EXPECT_EQ(error, "cannot start no-such-program-here: No such file or directory");
  EXPECT_FALSE(child.running());
}

TEST_F(ChildProcessRun, ASignalsStatusIs128PlusItsNumber) {
  ChildProcess child;
  ASSERT_TRUE(start(child, {"sleep", "30"}));
  EXPECT_EQ(child.poll(), std::nullopt) << "still running";
  child.signal(SIGINT);
  EXPECT_EQ(child.waitFor(30.0), 128 + SIGINT);
}

TEST_F(ChildProcessRun, EndStopsAChildThatIgnoresSIGTERMAndItsGroup) {
  // A child that ignores SIGTERM (as GNU parallel may while its jobs finish) is killed with
  // its process group after the grace time.
  ChildProcess child;
  ASSERT_TRUE(start(child, {"perl", "-e", "$SIG{TERM} = 'IGNORE'; sleep 30"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto started = Clock::now();
  child.end(0.5);
  EXPECT_FALSE(child.running());
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
}

TEST_F(ChildProcessRun, NoChildOutlivesItsOwner) {
  pid_t pid = -1;
  {
    ChildProcess child;
    ASSERT_TRUE(start(child, {"perl", "-e", "print $$; close STDOUT; sleep 30"}));
    for (int i = 0; i < 300 && pid <= 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream(dir_ / "out") >> pid;
    }
  }
  ASSERT_GT(pid, 0);
  EXPECT_NE(kill(pid, 0), 0) << "the child was ended and waited for";
}

// Gone, or a zombie left for init to reap.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t after = line.rfind(')');
  return after != std::string::npos && line.compare(after, 3, ") Z") == 0;
}

TEST_F(ChildProcessRun, NothingItStartedOutlivesItEvenInAGroupOfItsOwn) {
  // As GNU parallel starts its jobs: each in a process group of its own. The child itself
  // has ended when its owner goes; what it started must go too.
  pid_t grandchild = -1;
  {
    ChildProcess child;
    ASSERT_TRUE(start(child, {"perl", "-e",
                              "my $p = fork; if (!$p) { setpgrp; exec 'sleep', '30'; } "
                              "print \"$p\\n\"; close STDOUT;"}));
    EXPECT_EQ(child.waitFor(30.0), 0);
    std::ifstream(dir_ / "out") >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_FALSE(ended(grandchild)) << "the job runs on after the child has ended";
  }
  for (int i = 0; i < 100 && !ended(grandchild); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended(grandchild)) << "the job was ended with its owner";
}

}  // namespace
}  // namespace halvik
