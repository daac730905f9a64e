// FileWatcher: tells when files change on disk, with Linux inotify, without blocking.
//
// It watches the folders that hold the files and matches names, so a file an editor saves by
// writing a new one and renaming it over the old (or by deleting and re-creating it) is seen
// like one written in place. Bursts of events (an editor's write, rename and attribute
// change; a build writing several files) count as one change once no event has come for a
// quiet moment.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace halvik {

class FileWatcher {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kQuiet{100};

  FileWatcher();
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Watches these files from now on, instead of those watched before. False, with error()
  // saying why, when inotify or a folder cannot be watched.
  bool watch(const std::vector<std::string>& files);
  const std::string& error() const { return error_; }

  // Reads the waiting events. True once a watched file changed and then `quiet` passed
  // without further events; the change is then taken (the next call is false until another
  // change). Allocates nothing.
  bool changed(Clock::time_point now, std::chrono::milliseconds quiet = kQuiet);

 private:
  void readEvents(Clock::time_point now);

  int fd_ = -1;
  std::map<int, std::vector<std::string>> namesByFolder_;  // watch descriptor -> file names
  bool pending_ = false;
  Clock::time_point lastEvent_{};
  alignas(8) char buffer_[8192];
  std::string error_;
};

}  // namespace halvik
