// OutputFile and OutputFolder (see output_file.h).
//
// Everything after open() goes through descriptors (the folder's, the file's), never through
// the name again, so a link or a file planted beside the output while it is written changes
// nothing: the private file is made with O_TMPFILE or O_EXCL | O_NOFOLLOW, and the last step
// is one renameat in the folder that was opened.
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace halvik {

namespace {

namespace fs = std::filesystem;

std::string failure(const std::string& path, const std::string& why) {
  return path + ": cannot write: " + why;
}

std::string systemFailure(const std::string& path) {
  return failure(path, std::strerror(errno));
}

// Six random letters and digits, for private names.
std::string randomSuffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  std::string text;
  for (unsigned char b : bytes) text += kLetters[b % (sizeof kLetters - 1)];
  return text;
}

// ".NAME.XXXXXX" in the folder of NAME, short enough for any file system.
std::string privateName(const std::string& name) {
  return "." + name.substr(0, 200) + "." + randomSuffix();
}

// While the data goes out, a file size limit (a full quota) or a reader gone from a FIFO
// fails the write instead of ending the process, so that the caller can say so and keep the
// old file.
class WriteSignalsHeld {
 public:
  WriteSignalsHeld()
      : previousSize_(std::signal(SIGXFSZ, SIG_IGN)),
        previousPipe_(std::signal(SIGPIPE, SIG_IGN)) {}
  ~WriteSignalsHeld() {
    std::signal(SIGXFSZ, previousSize_);
    std::signal(SIGPIPE, previousPipe_);
  }
  WriteSignalsHeld(const WriteSignalsHeld&) = delete;
  WriteSignalsHeld& operator=(const WriteSignalsHeld&) = delete;

 private:
  void (*previousSize_)(int);
  void (*previousPipe_)(int);
};

bool writeAll(int fd, std::span<const uint8_t> data) {
  const WriteSignalsHeld held;
  const uint8_t* at = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    at += n;
    left -= size_t(n);
  }
  return true;
}

mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool procFdUsable() {
  return access("/proc/self/fd", X_OK) == 0;
}

}  // namespace

// ---- OutputFile ----

OutputFile::~OutputFile() {
  abandon();
}

bool OutputFile::isStraight(const std::string& path) {
  if (path == "-") return true;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool OutputFile::open(const std::string& path, std::string& error) {
  abandon();
  path_ = path;
  if (path.empty()) {
    error = "no output file name given";
    return false;
  }
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    straight_ = true;
    ownsFd_ = false;
    return true;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return openReplacing(path, error);
    error = systemFailure(path);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    if (stat(path.c_str(), &st) != 0) {
      error = errno == ENOENT ? failure(path, "it is a link to a file that does not exist")
                              : systemFailure(path);
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      // Written through: the file the link leads to is replaced, the link stays.
      char* real = realpath(path.c_str(), nullptr);
      if (real == nullptr) {
        error = systemFailure(path);
        return false;
      }
      const std::string target = real;
      std::free(real);
      return openReplacing(target, error);
    }
  }
  if (S_ISDIR(st.st_mode)) {
    error = failure(path, "it is a folder");
    return false;
  }
  if (S_ISREG(st.st_mode)) return openReplacing(path, error);
  return openStraight(path, error);
}

bool OutputFile::openStraight(const std::string& path, std::string& error) {
  // No O_CREAT, no O_TRUNC: the device or FIFO is written into as it is.
  fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    error = systemFailure(path);
    return false;
  }
  ownsFd_ = true;
  straight_ = true;
  struct stat st {};
  if (fstat(fd_, &st) != 0 || S_ISREG(st.st_mode)) {
    // It turned into a regular file after it was looked at: written that way, it could not
    // be taken back. Opened again, it is replaced as any regular file is.
    closeAll();
    return openReplacing(path, error);
  }
  return true;
}

bool OutputFile::openReplacing(const std::string& target, std::string& error) {
  const fs::path given(target);
  name_ = given.filename().string();
  if (name_.empty() || name_ == "." || name_ == "..") {
    error = failure(path_, "it names a folder, not a file");
    return false;
  }
  const std::string folder = given.parent_path().empty() ? "." : given.parent_path().string();
  folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    error = systemFailure(path_);
    return false;
  }
  struct stat st {};
  if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    replacesFile_ = true;
    mode_ = st.st_mode & 0777;
  } else {
    replacesFile_ = false;
    mode_ = newFileMode();
  }
  // An anonymous file first: nothing to see or to clean up until it is named.
  if (procFdUsable()) {
    fd_ = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      ownsFd_ = true;
      return true;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = privateName(name_);
    fd_ = openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      temporary_ = name;
      ownsFd_ = true;
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = systemFailure(path_);
  closeAll();
  return false;
}

bool OutputFile::write(std::span<const uint8_t> data, std::string& error) {
  if (fd_ < 0) {
    error = failure(path_, "the file is not open");
    return false;
  }
  if (!writeAll(fd_, data)) {
    error = systemFailure(path_);
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (fd_ < 0) {
    error = failure(path_, "the file is not open");
    return false;
  }
  if (straight_) {
    const bool closed = !ownsFd_ || ::close(fd_) == 0;
    fd_ = -1;
    if (!closed) error = systemFailure(path_);
    closeAll();
    return closed;
  }
  // An old file is only replaced by one that is on the disk.
  if (fchmod(fd_, mode_) != 0 || (replacesFile_ && fsync(fd_) != 0)) {
    error = systemFailure(path_);
    abandon();
    return false;
  }
  std::string named = temporary_;
  if (named.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100 && named.empty(); ++attempt) {
      const std::string name = privateName(name_);
      if (linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        named = name;
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (named.empty()) {
      error = systemFailure(path_);
      abandon();
      return false;
    }
  }
  temporary_ = named;
  if (::close(fd_) != 0) {
    fd_ = -1;
    error = systemFailure(path_);
    abandon();
    return false;
  }
  fd_ = -1;
  if (renameat(folder_, named.c_str(), folder_, name_.c_str()) != 0) {
    error = systemFailure(path_);
    abandon();
    return false;
  }
  temporary_.clear();
  closeAll();
  return true;
}

void OutputFile::abandon() {
  if (!temporary_.empty() && folder_ >= 0) unlinkat(folder_, temporary_.c_str(), 0);
  temporary_.clear();
  closeAll();
}

void OutputFile::closeAll() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  if (folder_ >= 0) ::close(folder_);
  fd_ = folder_ = -1;
  ownsFd_ = straight_ = replacesFile_ = false;
}

bool writeOutputFile(const std::string& path, std::span<const uint8_t> data, std::string& error) {
  OutputFile file;
  return file.open(path, error) && file.write(data, error) && file.commit(error);
}

// ---- OutputFolder ----

OutputFolder::~OutputFolder() {
  abandon();
}

bool OutputFolder::open(const std::string& path, std::string& error) {
  abandon();
  path_ = path;
  // The folders that do not exist yet, made outermost first and remembered innermost first.
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path at = fs::path(path); !at.empty() && !fs::exists(fs::symlink_status(at, ec));
       at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
      error = failure(path, "cannot make the folder " + it->string() + ": " + std::strerror(errno));
      abandon();
      return false;
    }
    madeFolders_.insert(madeFolders_.begin(), it->string());
  }
  folder_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    error = errno == ENOTDIR ? failure(path, "it is not a folder") : systemFailure(path);
    abandon();
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = ".halvik-" + randomSuffix();
    if (mkdirat(folder_, name.c_str(), 0700) == 0) {
      stagingName_ = name;
      break;
    }
    if (errno != EEXIST) break;
  }
  if (stagingName_.empty()) {
    error = systemFailure(path);
    abandon();
    return false;
  }
  staging_ = openat(folder_, stagingName_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (staging_ < 0) {
    error = systemFailure(path);
    abandon();
    return false;
  }
  return true;
}

bool OutputFolder::write(const std::string& name, std::span<const uint8_t> data,
                         std::string& error) {
  const std::string shown = (fs::path(path_) / name).string();
  if (staging_ < 0) {
    error = failure(shown, "the folder is not open");
    return false;
  }
  const int fd =
      openat(staging_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = systemFailure(shown);
    return false;
  }
  files_.push_back(name);
  bool written = writeAll(fd, data);
  const int writeError = errno;
  if (::close(fd) != 0 && written) {
    written = false;
  } else if (!written) {
    errno = writeError;
  }
  if (!written) error = systemFailure(shown);
  return written;
}

bool OutputFolder::commit(std::string& error) {
  if (staging_ < 0) {
    error = failure(path_, "the folder is not open");
    return false;
  }
  for (size_t i = 0; i < files_.size(); ++i) {
    const std::string& name = files_[i];
    if (renameat(staging_, name.c_str(), folder_, name.c_str()) != 0) {
      error = systemFailure((fs::path(path_) / name).string());
      files_.erase(files_.begin(), files_.begin() + std::ptrdiff_t(i));  // those are in place
      madeFolders_.clear();
      abandon();
      return false;
    }
  }
  files_.clear();
  madeFolders_.clear();  // kept: they hold the files now
  abandon();
  return true;
}

void OutputFolder::abandon() {
  if (staging_ >= 0) {
    for (const std::string& name : files_) unlinkat(staging_, name.c_str(), 0);
    ::close(staging_);
  }
  if (folder_ >= 0 && !stagingName_.empty()) {
    unlinkat(folder_, stagingName_.c_str(), AT_REMOVEDIR);
  }
  if (folder_ >= 0) ::close(folder_);
  // Only empty folders go: whatever else came into them meanwhile stays.
  for (const std::string& made : madeFolders_) rmdir(made.c_str());
  files_.clear();
  madeFolders_.clear();
  stagingName_.clear();
  staging_ = folder_ = -1;
}

}  // namespace halvik
