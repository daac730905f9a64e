// The setup dialog as a program of its own: the conversation over its socket (both sides,
// the banner's pixels included), the player's side against stand-in programs (a missing
// one, one the loader refuses, one that talks and one that dies), and the real program
// without a display.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/gtk_setup_dialog.h"
#include "platform/setup_channel.h"
#include "support/scoped_environment.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

// A handler that answers from fixed lists and keeps what it was told.
class RecordingHandler : public SetupDialogHandler {
 public:
  // Resolution alone has entries; the empty answer for the other lists lets a test check that a
  // list of nothing also crosses the socket.
  std::vector<std::string> entries(SetupList list) const override {
    if (list == SetupList::Resolution) return {"1024x768", "1920x1080"};
    return {};
  }
  // Index 1 is the second resolution, 1920x1080; -1 goes with the lists that have no entries.
  int selection(SetupList list) const override { return list == SetupList::Resolution ? 1 : -1; }
  bool fullscreen() const override { return fullscreen_; }
  bool msLinear() const override { return false; }
  void select(SetupList list, int index) override {
    // The list is kept as its enum number, so a recorded line reads like the request that caused
    // it: "select 0 1" on the socket is kept as "select 0 1".
    said.push_back("select " + std::to_string(int(list)) + " " + std::to_string(index));
  }
  // Not noted in said: the change shows only in what fullscreen() answers next.
  void toggleFullscreen() override { fullscreen_ = !fullscreen_; }
  void toggleMsLinear() override { said.push_back("toggle-mslinear"); }
  bool refreshResolutions() override {
    said.push_back("refresh");
    return true;
  }
  std::vector<std::string> said;

 private:
  bool fullscreen_ = true;
};

// Byte i is i * 7 modulo 256, so byte 37 (259) is 3. The pattern repeats only after 256 bytes, so
// lost, swapped or slightly shifted bytes make the comparison fail.
RgbaImage stripes(int32_t width, int32_t height) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  for (int32_t i = 0; i < width * height * 4; ++i) image.pixels.push_back(uint8_t(i * 7));
  return image;
}

TEST(SetupChannel, TheDialogsQuestionsReachTheHandlerAndTheAnswersComeBack) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  SetupChannel player(sockets[0]);
  SetupChannel dialog(sockets[1]);
  RecordingHandler handler;
  // The player's side needs a thread of its own: a question from the dialog's side waits for its
  // answer, and on one thread nobody would give it. The loop ends at an outcome line, at a refused
  // line or when no line comes.
  std::thread answering([&] {
    while (auto line = player.readLine()) {
      // Asked before the line is treated as a request, because an outcome has no answer. The test
      // is whether there is a result at all, not which one.
      if (setupOutcome(*line)) break;
      if (!answerSetupRequest(player, *line, handler, stripes)) break;
    }
  });

  RemoteSetupHandler remote(dialog);
  EXPECT_EQ(remote.entries(SetupList::Resolution),
            (std::vector<std::string>{"1024x768", "1920x1080"}));
  EXPECT_TRUE(remote.entries(SetupList::Quality).empty());
  EXPECT_EQ(remote.selection(SetupList::Resolution), 1);
  EXPECT_EQ(remote.selection(SetupList::Sampling), -1);
  EXPECT_TRUE(remote.fullscreen());
  remote.toggleFullscreen();
  // The handler starts in fullscreen. Requests are answered one after another in the order sent,
  // so the toggle has been applied by the time this question is read.
  EXPECT_FALSE(remote.fullscreen());
  remote.select(SetupList::AspectRatio, 2);
  remote.toggleMsLinear();
  EXPECT_TRUE(remote.refreshResolutions());
  // 300 x 40 pixels of four bytes are 48000 bytes, sent over the same socket as the lines.
  const RgbaImage banner = remote.banner(300, 40);
  const RgbaImage expected = stripes(300, 40);
  EXPECT_EQ(banner.width, 300);
  EXPECT_EQ(banner.height, 40);
  EXPECT_EQ(banner.pixels, expected.pixels);
  // The outcome ends the answering loop; without it join() below would wait for a thread still
  // reading.
  ASSERT_TRUE(dialog.sendLine(setupOutcomeLine(SetupResult::Start)));
  answering.join();
  // Read only after the join, so the two threads never touch said at once. AspectRatio is list
  // number 1, hence "select 1 2".
  EXPECT_EQ(handler.said, (std::vector<std::string>{"select 1 2", "toggle-mslinear", "refresh"}));
}

TEST(SetupChannel, LinesThatAreNoRequestAreRefused) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  SetupChannel player(sockets[0]);
  SetupChannel dialog(sockets[1]);
  RecordingHandler handler;
  // In turn: nothing, a missing list, two list numbers out of range, a missing index, an index
  // that is no number, a missing height, a word too many and an unknown command.
  for (const char* line : {"", "entries", "entries 9", "entries -1", "select 0", "select 0 x",
                           "banner 10", "refresh now", "launch /bin/sh"}) {
    EXPECT_FALSE(answerSetupRequest(player, line, handler, stripes)) << line;
  }
  EXPECT_TRUE(handler.said.empty());
  // A banner out of all proportion is answered with none.
  ASSERT_TRUE(answerSetupRequest(player, "banner 100000 10", handler, stripes));
  // This is the first line the dialog's side receives, so the refused lines above got no answer at
  // all.
  EXPECT_EQ(dialog.readLine(), "0 0");
}

TEST(SetupChannel, OutcomeLinesRoundTrip) {
  for (const SetupResult result : {SetupResult::Start, SetupResult::Exit, SetupResult::NoDisplay}) {
    EXPECT_EQ(setupOutcome(setupOutcomeLine(result)), result);
  }
  // A known first word is not enough; the rest must name a result too.
  EXPECT_EQ(setupOutcome("done later"), std::nullopt);
}

TEST(SetupStartProblem, SaysWhatStoppedTheProgramWithoutItsPath) {
  struct Case {
    const char* output;
    int status;
    const char* problem;
  };
  // The loader's lines lose the program's path, but a library's path inside the reason stays. Of
  // other output the first line that is not blank is used, its leading spaces kept and its
  // trailing ones cut. With no output, only the status is left to tell.
  const Case cases[] = {
      {"/opt/halvik/lib/halvik-setup: error while loading shared libraries: libgtk-3.so.0: "
       "cannot open shared object file: No such file or directory\n",
       127,
       "the setup dialog needs GTK 3, which could not be loaded (libgtk-3.so.0: cannot open "
       "shared object file: No such file or directory)"},
      {"/opt/halvik/lib/halvik-setup: symbol lookup error: /lib/libgtk-3.so.0: undefined "
       "symbol: g_dir_unref\n",
       127,
       "the setup dialog needs GTK 3, which could not be loaded (symbol lookup error: "
       "/lib/libgtk-3.so.0: undefined symbol: g_dir_unref)"},
      {"\n  something else went wrong  \nand more\n", 3,
       "the setup dialog could not start (  something else went wrong)"},
      {"", 139, "the setup dialog could not start (it ended with status 139)"},
  };
  for (const Case& c : cases) EXPECT_EQ(setupStartProblem(c.output, c.status), c.problem);
}

class SetupProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = test::makeScratchDirectory("halvik_setup_program"); }
  void TearDown() override { fs::remove_all(folder_); }

  // A stand-in for the dialog program: a shell script (its conversation on descriptor 3).
  void install(const std::string& script) {
    const fs::path path = folder_ / kSetupProgramFile;
    // The temporary stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is started; Linux refuses to execute a file that is.
    std::ofstream(path) << "#!/bin/sh\n" << script;
    // A file made by a stream has no execute permission, and the script could not be started
    // without it.
    fs::permissions(path, fs::perms::owner_all);
  }
  SetupResult run(std::string& problem, bool verbose = false) {
    // The folder that does not exist comes first, so each run also shows that the search goes on
    // to the next one.
    return runGtkSetupDialog(handler_, stripes, {"/nonexistent", folder_.string()}, verbose,
                             problem);
  }

  fs::path folder_;
  RecordingHandler handler_;
};

// Nothing is installed, so the scratch folder is empty and both places fail.
TEST_F(SetupProgramTest, AMissingProgramIsNamed) {
  std::string problem;
  EXPECT_EQ(run(problem), SetupResult::NoToolkit);
  EXPECT_EQ(problem, "the setup dialog's program halvik-setup is not installed beside the player");
}

TEST_F(SetupProgramTest, AProgramTheLoaderRefusesGivesTheLoadersReason) {
  // The shell puts the script's own path in place of $0, as the loader begins its message with the
  // program's path. The script ends without a word on descriptor 3.
  install(
      "echo \"$0: error while loading shared libraries: libgtk-3.so.0: cannot open shared "
      "object file: No such file or directory\" >&2\nexit 127\n");
  std::string problem;
  EXPECT_EQ(run(problem), SetupResult::NoToolkit);
  EXPECT_EQ(problem,
            "the setup dialog needs GTK 3, which could not be loaded (libgtk-3.so.0: cannot open "
            "shared object file: No such file or directory)");
  EXPECT_TRUE(handler_.said.empty());
}

TEST_F(SetupProgramTest, TheProgramAsksAndTheChoiceComesBack) {
  // What it writes itself (a toolkit's warnings) never reaches the terminal unasked.
  install(
      "echo 'Gtk-WARNING: cannot open the accessibility bus' >&2\n"
      "echo 'hello 1' >&3\n"
      "echo 'refresh' >&3\nread -r answer <&3\n"
      "echo \"select 0 $answer\" >&3\nread -r ok <&3\n"
      "echo 'done start' >&3\n");
  std::string problem;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(problem), SetupResult::Start);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The handler's true came back as "1", and the script put that answer into its next request as
  // the index.
  EXPECT_EQ(handler_.said, (std::vector<std::string>{"refresh", "select 0 1"}));
}

TEST_F(SetupProgramTest, WithVerboseTheProgramsOutputFollowsAsOurLines) {
  install("echo 'Gtk-WARNING: no theme' >&2\necho 'hello 1' >&3\necho 'done exit' >&3\n");
  std::string problem;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(problem, true), SetupResult::Exit);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "halvik: setup dialog: Gtk-WARNING: no theme\n");
}

TEST_F(SetupProgramTest, AProgramThatDiesMidwayIsAProblemNotAHang) {
  // The script greets first and then kills its own shell with no outcome sent, so the problem says
  // "ended unexpectedly" and not "could not start".
  install("echo 'hello 1' >&3\necho 'refresh' >&3\necho 'Segmentation fault' >&2\nkill -9 $$\n");
  std::string problem;
  EXPECT_EQ(run(problem), SetupResult::NoToolkit);
  EXPECT_EQ(problem, "the setup dialog ended unexpectedly (Segmentation fault)");
}

TEST_F(SetupProgramTest, AProgramWhoseHelperKeepsItsOutputOpenDoesNotHoldThePlayer) {
  // A background process keeps the output pipe open for ten seconds after the program ended.
  install("sleep 10 3>&- &\necho 'hello 1' >&3\necho 'done start' >&3\n");
  std::string problem;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run(problem), SetupResult::Start);
  // Waiting for the end of the output would take the full ten seconds; four leaves room for a slow
  // machine and still tells the two apart.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

#ifdef HALVIK_SETUP_PROGRAM_DIR
TEST(SetupProgram, TheBuiltProgramReportsAMissingDisplay) {
  // GTK can reach a display through X11 or Wayland, so both variables have to be out of the way.
  test::ScopedEnvironment noX("DISPLAY", nullptr);
  test::ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
  RecordingHandler handler;
  std::string problem;
  EXPECT_EQ(runGtkSetupDialog(handler, stripes, {HALVIK_SETUP_PROGRAM_DIR}, false, problem),
            SetupResult::NoDisplay)
      << problem;
  // No list was refreshed and no choice made. Plain questions such as entries would leave no trace
  // here.
  EXPECT_TRUE(handler.said.empty());
}

TEST(SetupProgram, TheBuiltProgramStartedByHandSaysWhatItIs) {
  const std::string path = std::string(HALVIK_SETUP_PROGRAM_DIR) + "/" + kSetupProgramFile;
  // Descriptor 3 is no socket here: it says so and ends without opening a window.
  EXPECT_EQ(WEXITSTATUS(std::system((path + " 3</dev/null 2>/dev/null").c_str())), 2);
}
#endif

}  // namespace
}  // namespace halvik
