// Loading the setup dialog's GTK module: a clear one-line reason when it is missing or
// cannot be loaded (no GTK), and the real module found and run (without a display it says
// so and asks the player nothing).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/gtk_setup_dialog.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

TEST(GtkSetupModule, MissingModuleIsNamed) {
  std::string problem;
  EXPECT_EQ(loadSetupModule({"/nonexistent/a", "/nonexistent/b"}, problem), nullptr);
  EXPECT_EQ(problem,
            "the setup dialog's module halvik-setup-gtk.so is not installed beside "
            "the player");
}

TEST(GtkSetupModule, AModuleThatDoesNotLoadGivesTheLoadersReasonWithoutItsPath) {
  const fs::path folder = test::makeScratchDirectory("halvik_gtk_module");
  std::ofstream(folder / kSetupModuleFile) << "not a module";
  std::string problem;
  EXPECT_EQ(loadSetupModule({"/nonexistent", folder.string()}, problem), nullptr);
  EXPECT_EQ(problem.rfind("the setup dialog needs GTK 3, which could not be loaded (", 0), 0u)
      << problem;
  EXPECT_EQ(problem.find(folder.string()), std::string::npos) << problem;
  EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
  fs::remove_all(folder);
}

#ifdef HALVIK_SETUP_MODULE_DIR
TEST(GtkSetupModule, TheBuiltModuleRunsAndReportsAMissingDisplay) {
  std::string problem;
  const HalvikRunSetupDialog run = loadSetupModule({HALVIK_SETUP_MODULE_DIR}, problem);
  ASSERT_NE(run, nullptr) << problem;
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  int calls = 0;
  HalvikSetupHost host{};
  host.size = sizeof(host);
  host.context = &calls;
  host.refreshResolutions = [](void* c) {
    ++*static_cast<int*>(c);
    return int32_t(0);
  };
  EXPECT_EQ(run(&host), kHalvikSetupNoDisplay);
  EXPECT_EQ(calls, 0);
}
#endif

}  // namespace
}  // namespace halvik
