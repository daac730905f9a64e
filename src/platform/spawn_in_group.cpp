// Starting a program in a process group of its own (see spawn_in_group.h).
#include "platform/spawn_in_group.h"

#include <dirent.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace halvik {

int spawnInOwnGroup(const std::vector<std::string>& arguments,
                    const posix_spawn_file_actions_t& actions, pid_t& pid, bool ownSession) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, ownSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return result;
}

namespace {

// The session id of a process, from /proc/PID/stat (the sixth field, after the name in
// parentheses, which may itself hold spaces and parentheses); -1 when it cannot be read.
pid_t sessionOf(const char* pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  char line[1024];
  const size_t length = std::fread(line, 1, sizeof line - 1, file);
  std::fclose(file);
  line[length] = '\0';
  const char* after = std::strrchr(line, ')');
  if (after == nullptr) return -1;
  char state = 0;
  int parent = 0, group = 0, session = 0;
  if (std::sscanf(after + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4) return -1;
  return session;
}

}  // namespace

int endSession(pid_t session) {
  if (session <= 0) return 0;
  int killed = 0;
  // Twice: a process may start another while the first sweep runs.
  for (int sweep = 0; sweep < 2; ++sweep) {
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return killed;
    while (const dirent* entry = readdir(processes)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      if (sessionOf(entry->d_name) != session) continue;
      if (kill(pid_t(std::atoi(entry->d_name)), SIGKILL) == 0) ++killed;
    }
    closedir(processes);
  }
  return killed;
}

}  // namespace halvik
