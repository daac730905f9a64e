// Output files written as careful command-line tools write them: every writer of a file the
// user names (a video, frames, a screenshot, the tool's -o) goes through here.
//
// What happens depends on what the name is when it is opened:
//
// - nothing yet, or a regular file: the data goes into a new file of this process's own in
//   the same folder (O_TMPFILE, else a random name made with O_EXCL; never through a link),
//   which takes the name in one rename on commit(). Until then an old file stays exactly as
//   it was, a failure or abandon() leaves nothing behind, and two writers of one name never
//   share a file: each commits a whole file of its own, the last one's stays. A replaced
//   file keeps its permission bits; a new one gets 0666 less the umask.
// - a symlink to a regular file: the same for the file it leads to; the link stays a link.
//   A link to nothing is refused (nothing would say where the file belongs).
// - a device, a FIFO or a socket (directly or through links, as /dev/stdout is), or "-"
//   (standard output): written straight into. It is never replaced, removed or truncated
//   by a rename; a failed write there cannot be taken back.
// - a folder: refused.
//
// Messages name the file as it was asked for: "PATH: cannot write: why".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace halvik {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Abandons what was not committed.
  ~OutputFile();

  // Opens path for writing as above. Opening a FIFO waits for its reader, as any writer
  // of a FIFO does. On failure error says why.
  bool open(const std::string& path, std::string& error);
  // The descriptor to write to (a child process may be handed it).
  int fd() const { return fd_; }
  // True when the output is a device, a FIFO, a socket or standard output, written
  // straight into (it may not seek).
  bool straight() const { return straight_; }
  const std::string& path() const { return path_; }

  // Writes all of data; false with error on the first failure.
  bool write(std::span<const uint8_t> data, std::string& error);
  // Gives the file its name, whole: the private file replaces the old one (or, written
  // straight, the output is closed). False with error when that fails (nothing is then
  // left of the new file).
  bool commit(std::string& error);
  // Drops what was written (the private file goes; a straight output is only closed).
  void abandon();

  // True when path names (directly or through links) a device, a FIFO, a socket or "-":
  // an output written straight into.
  static bool isStraight(const std::string& path);

 private:
  bool openStraight(const std::string& path, std::string& error);
  bool openReplacing(const std::string& target, std::string& error);
  void closeAll();

  std::string path_;  // as asked for, for messages
  int fd_ = -1;
  int folder_ = -1;        // the target's folder (replaced outputs)
  std::string name_;       // the target's name in its folder
  std::string temporary_;  // the private file's name there; empty: an O_TMPFILE file
  mode_t mode_ = 0;        // the permission bits the committed file gets
  bool replacesFile_ = false;
  bool straight_ = false;
  bool ownsFd_ = false;  // false for standard output
};

// Writes data to path as OutputFile does, in one go.
bool writeOutputFile(const std::string& path, std::span<const uint8_t> data, std::string& error);

// A folder of output files that appear together (an export's numbered frames): each file is
// written into a private folder inside it, and all move to their names on commit(). Until
// then the folder's files are as they were; a failure or abandon() leaves the folder as it
// was (removing it when this made it), whatever files of the user's it holds.
class OutputFolder {
 public:
  OutputFolder() = default;
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();

  // Opens (making it and its parents when missing) the folder path. On failure error says
  // why.
  bool open(const std::string& path, std::string& error);
  // Writes a file of the batch (a plain name, no folders).
  bool write(const std::string& name, std::span<const uint8_t> data, std::string& error);
  // Moves every file written to its name in the folder.
  bool commit(std::string& error);
  void abandon();

 private:
  std::string path_;
  int folder_ = -1;
  int staging_ = -1;
  std::string stagingName_;
  std::vector<std::string> files_;
  std::vector<std::string> madeFolders_;  // the folders open() made, innermost first
};

}  // namespace halvik
