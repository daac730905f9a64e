// EncoderProcess: a video encoder (ffmpeg) in a process of its own, fed raw frames through a
// pipe on its standard input. It is started with an argument vector (posix_spawnp, never a
// shell). While it runs, writing to a pipe whose reader has died reports an error instead of
// ending this process (SIGPIPE is ignored, and restored when the encoder is finished).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace halvik {

class EncoderProcess {
 public:
  EncoderProcess() = default;
  EncoderProcess(const EncoderProcess&) = delete;
  EncoderProcess& operator=(const EncoderProcess&) = delete;
  ~EncoderProcess() { finish(); }

  // Starts arguments[0] with the arguments. On failure error says why ("export: ...").
  bool start(const std::vector<std::string>& arguments, std::string& error);
  // False once the encoder stopped reading (it has failed; finish tells how).
  bool write(const uint8_t* data, size_t size);
  // Closes the pipe and waits; returns the encoder's exit status (-1 when killed or never
  // run).
  int finish();

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool sigpipeIgnored_ = false;
  void (*previousSigpipe_)(int) = nullptr;
};

}  // namespace halvik
