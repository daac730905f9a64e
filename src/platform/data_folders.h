// Where the programs find the files they ship with (the soundtrack, the fonts, the setup
// dialog's module): relative to the running executable, so that the build folder, an
// installed tree under any prefix and the unpacked portable folder all work as they are and
// can be moved. Nothing here reads the environment.
#pragma once

#include <string>
#include <vector>

namespace halvik {

// The folder of the running executable (from /proc/self/exe), empty when it cannot be read.
std::string executableDirectory();

// The folders that may hold the shipped data, the first match wins:
//   <executableDirectory>/../share/halvik   an installed tree (bin/ beside share/)
//   <executableDirectory>                   the build folder and the portable folder
// Empty when executableDirectory is empty. The folders need not exist.
std::vector<std::string> dataFolders(const std::string& executableDirectory);
std::vector<std::string> dataFolders();

// The first existing regular file `name` in dataFolders(executableDirectory), or empty.
std::string findDataFile(const std::string& name, const std::string& executableDirectory);

// The folders that may hold the programs' run-time modules, the first match wins:
//   <executableDirectory>/../lib/halvik     an installed tree
//   <executableDirectory>/lib               the portable folder
//   <executableDirectory>                   the build folder
std::vector<std::string> moduleFolders(const std::string& executableDirectory);

}  // namespace halvik
