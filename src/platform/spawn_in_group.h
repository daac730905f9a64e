// Starting a program from an argument vector (posix_spawnp, never a shell) in a process group
// of its own, so a Ctrl-C in the terminal reaches only us and we decide what to pass on. The
// encoder and the background child processes share it.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace halvik {

// Spawns arguments[0] (a path, or a name looked up on PATH) with the given file actions;
// returns 0 and sets pid, or posix_spawnp's error number. With ownSession the child leads a
// session of its own (and its own process group): no terminal, and every process it starts
// stays in that session unless it makes a session itself, so all of them can be found again
// (endSession).
int spawnInOwnGroup(const std::vector<std::string>& arguments,
                    const posix_spawn_file_actions_t& actions, pid_t& pid, bool ownSession = false);

// Kills (SIGKILL) every process of the session `session` leads or led; the number killed.
// A session id is not reused while a process of that session lives, so what is found is ours.
int endSession(pid_t session);

}  // namespace halvik
