// Helpers of the halvik-tool tests: a scratch folder per test, files in it, running a
// command line of the tool in process, PNG files read back, and included project files held
// in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "halvik_tool/tool.h"
#include "support/png_file.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace halvik::test {

struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

inline ToolRun runHalvikTool(std::initializer_list<std::string> arguments) {
  std::vector<std::string> words = {"halvik-tool"};
  words.insert(words.end(), arguments);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  std::ostringstream out, err;
  ToolRun run;
  run.exitCode = tool::runTool(int(argv.size()), argv.data(), out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A reader of included files (ProjectTextOptions::readFile) over texts by path; the map
// must outlive it.
inline std::function<bool(const std::string&, std::string&, std::string&)> readFrom(
    const std::map<std::string, std::string>& files) {
  return [&files](const std::string& path, std::string& text, std::string& error) {
    const auto found = files.find(path);
    if (found == files.end()) {
      error = "No such file or directory";
      return false;
    }
    text = found->second;
    return true;
  };
}

class ScratchFolder : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = makeScratchDirectory(std::string("halvik_tools_") + info->test_suite_name());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) const {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

#ifdef HALVIK_PLAYER_PATH
  // Runs the player in the scratch folder; returns its exit code, stderr in err.
  int runPlayer(std::vector<std::string> arguments, std::string& err) {
    arguments.insert(arguments.begin(), HALVIK_PLAYER_PATH);
    const ProcessResult run = runProgram(arguments, {{"SDL_AUDIODRIVER", "dummy"}}, dir_);
    err = run.err;
    return run.exitCode;
  }
#endif

  std::filesystem::path dir_;
};

}  // namespace halvik::test
