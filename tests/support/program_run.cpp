// The test programs' process runner (see program_run.h).
#include "support/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace halvik::test {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Both output files have fixed names in dir and are truncated at each start, so runs that overlap
// need separate folders.
pid_t startProgram(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment, const fs::path& dir) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Splits at the first '=' only: "A=b=c" gives the key A and the value "b=c".
    const size_t equals = entry.find('=');
    if (equals != std::string::npos) env[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  // Written after the inherited entries, so a key present in both takes the caller's value.
  for (const auto& [key, value] : environment) env[key] = value;
  std::vector<std::string> envEntries;
  for (const auto& [key, value] : env) envEntries.push_back(key + "=" + value);
  std::vector<char*> envp;
  // The pointers are taken once envEntries is complete, because growing it could move the strings
  // and leave them dangling.
  for (std::string& entry : envEntries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const fs::path outPath = dir / ".run.out", errPath = dir / ".run.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order added. With a relative dir, the output paths must be opened
  // before the child changes folder, or they would be looked up inside dir itself.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  // arguments must hold at least the program, since argv[0] is otherwise null. A name with a '/'
  // is used as a path, others are searched for on PATH.
  const std::string program = argv[0];
  const int spawned =
      program.find('/') != std::string::npos
          ? posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data())
          : posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

ProcessResult finishProgram(pid_t pid, const fs::path& dir) {
  ProcessResult run;
  if (pid < 0) {
    run.err = "cannot start the program";
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // An ordinary exit gives its own code, so exit(3) yields 3, while death by a signal yields -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const fs::path outPath = dir / ".run.out", errPath = dir / ".run.err";
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  // Removed once read, so the folder keeps only what the program itself left there.
  fs::remove(outPath);
  fs::remove(errPath);
  return run;
}

ProcessResult runProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const fs::path& dir) {
  return finishProgram(startProgram(arguments, environment, dir), dir);
}

}  // namespace halvik::test
