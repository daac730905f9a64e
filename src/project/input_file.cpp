// Reading project inputs with limits (see input_file.h).
//
// The file is opened without blocking (a FIFO's open would wait for a writer) and without
// becoming the controlling terminal, then looked at through its descriptor, so what is read
// is what was checked.
#include "project/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace halvik {

std::string sizeLimitText(size_t limit) {
  return std::to_string(limit >> 20) + " MB";
}

bool readInputFile(const std::string& path, size_t limit, std::string& bytes, std::string& reason) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? "it is a folder"
                                 : "it is not a regular file (a device, a FIFO or a socket)";
    ::close(fd);
    return false;
  }
  if (uint64_t(st.st_size) > limit) {
    reason = "it is larger than " + sizeLimitText(limit);
    ::close(fd);
    return false;
  }
  // A regular file does not block; the flag only mattered for the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  bytes.resize(size_t(st.st_size));
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      // The file may have grown since it was looked at: read on, within the limit.
      if (bytes.size() > limit) break;
      bytes.resize(std::min(limit + 1, std::max<size_t>(4096, bytes.size() * 2)));
    }
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      ::close(fd);
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  ::close(fd);
  if (got > limit) {
    reason = "it is larger than " + sizeLimitText(limit);
    bytes.clear();
    return false;
  }
  bytes.resize(got);
  return true;
}

}  // namespace halvik
