// An empty folder of the running test under the system's temporary folder, named after the
// process and the test. Parameterised tests and suites have a '/' in their names ("Test/Case",
// "Cases/Suite"), which would otherwise make nested folders whose parents are left behind.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace halvik::test {

// Removes any leftover of the same name and creates the folder empty.
inline std::filesystem::path makeScratchDirectory(const std::string& prefix) {
  std::string name = prefix + "_" + std::to_string(getpid()) + "_" +
                     testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace halvik::test
