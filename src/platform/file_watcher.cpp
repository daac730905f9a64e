// Watching files through their folders with inotify (see file_watcher.h).
#include "platform/file_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace halvik {

namespace {
// Everything by which a file in the folder can get new content or disappear.
constexpr uint32_t kFolderEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
}  // namespace

FileWatcher::FileWatcher() {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) error_ = std::string("watch: cannot use inotify: ") + std::strerror(errno);
}

FileWatcher::~FileWatcher() {
  if (fd_ >= 0) close(fd_);
}

bool FileWatcher::watch(const std::vector<std::string>& files) {
  if (fd_ < 0) return false;
  for (const auto& [descriptor, names] : namesByFolder_) inotify_rm_watch(fd_, descriptor);
  namesByFolder_.clear();
  pending_ = false;
  for (const std::string& file : files) {
    const std::filesystem::path path(file);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // The same folder gives the same descriptor, so files of one folder share it.
    const int descriptor = inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
    if (descriptor < 0) {
      error_ = "watch: " + folder.string() + ": " + std::strerror(errno);
      return false;
    }
    namesByFolder_[descriptor].push_back(path.filename().string());
  }
  return true;
}

void FileWatcher::readEvents(Clock::time_point now) {
  for (;;) {
    const ssize_t n = read(fd_, buffer_, sizeof buffer_);
    if (n <= 0) return;  // EAGAIN: nothing more is waiting
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer_ + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      // Events were lost: anything may have changed.
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        pending_ = true;
        lastEvent_ = now;
        continue;
      }
      const auto folder = namesByFolder_.find(event->wd);
      if (folder == namesByFolder_.end() || event->len == 0) continue;
      for (const std::string& name : folder->second) {
        if (std::strcmp(name.c_str(), event->name) != 0) continue;
        pending_ = true;
        lastEvent_ = now;
      }
    }
  }
}

bool FileWatcher::changed(Clock::time_point now, std::chrono::milliseconds quiet) {
  if (fd_ < 0) return false;
  readEvents(now);
  if (!pending_ || now - lastEvent_ < quiet) return false;
  pending_ = false;
  return true;
}

}  // namespace halvik
