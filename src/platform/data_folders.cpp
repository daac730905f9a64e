// The shipped data's folders (see data_folders.h).
#include "platform/data_folders.h"

#include <filesystem>

namespace halvik {

namespace fs = std::filesystem;

namespace {

// "dir/" and "dir" name the same folder; parent_path only agrees when there is no slash.
fs::path folderPath(const std::string& folder) {
  fs::path path = fs::path(folder).lexically_normal();
  // A normalised "/opt/x/bin/" keeps its slash and has no filename, so parent_path gives
  // "/opt/x/bin". Without this step the callers' own parent_path would stop at bin and look for
  // share inside it.
  if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
  return path;
}

}  // namespace

std::string executableDirectory() {
  std::error_code error;
  // The link names the real file, so a program started through a symlink still finds the folder it
  // is installed in.
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return executable.parent_path().string();
}

std::vector<std::string> dataFolders(const std::string& executableDirectory) {
  // An empty folder would otherwise yield relative paths, searched from the current directory.
  if (executableDirectory.empty()) return {};
  const fs::path bin = folderPath(executableDirectory);
  return {(bin.parent_path() / "share" / "halvik").string(), bin.string()};
}

std::vector<std::string> dataFolders() {
  return dataFolders(executableDirectory());
}

std::string findDataFile(const std::string& name, const std::string& executableDirectory) {
  std::error_code ignored;
  for (const std::string& folder : dataFolders(executableDirectory)) {
    const fs::path candidate = fs::path(folder) / name;
    // The error_code overload makes a missing or unreadable candidate count as no match instead of
    // throwing.
    if (fs::is_regular_file(candidate, ignored)) return candidate.string();
  }
  return {};
}

std::vector<std::string> moduleFolders(const std::string& executableDirectory) {
  if (executableDirectory.empty()) return {};
  const fs::path bin = folderPath(executableDirectory);
  return {(bin.parent_path() / "lib" / "halvik").string(), (bin / "lib").string(), bin.string()};
}

}  // namespace halvik
