// Runs programs from the tests as a user's shell would, but without one: an argument vector,
// extra environment entries and a working folder; the output is collected from files there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace halvik::test {

struct ProcessResult {
  int exitCode = -1;  // -1: did not start, or ended by a signal
  std::string out;
  std::string err;
};

std::string readFile(const std::filesystem::path& path);

// Starts a program (a path, or a name found on PATH) with extra environment entries, in dir,
// its output going to dir/.run.out and dir/.run.err; returns its pid (-1 when it cannot
// start).
pid_t startProgram(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment,
                   const std::filesystem::path& dir);

// Waits for a program started in dir and collects its exit code and output.
ProcessResult finishProgram(pid_t pid, const std::filesystem::path& dir);

ProcessResult runProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const std::filesystem::path& dir);

}  // namespace halvik::test
