// EncoderProcess: a video encoder (ffmpeg) in a process of its own, fed raw frames through a
// pipe on its standard input (and, when there is one, a second input from a file it is
// handed, such as the soundtrack). It is started with an argument vector (posix_spawnp, never a
// shell) in a process group of its own, so a Ctrl-C in the terminal reaches only this
// process, which decides whether and how to stop the encoder. What the encoder prints on its
// standard error is collected (an encoder may report a failure only there and still exit
// with 0). While it runs, writing to a pipe whose reader has died reports an error instead
// of ending this process (SIGPIPE is ignored, and restored when the encoder is finished).
//
// What counts as a failure, and what to do about a stop request, is the caller's policy.
#pragma once

#include <sys/types.h>

#include <csignal>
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
  ~EncoderProcess();

  // A write blocked on the pipe and interrupted by a signal gives up (returns false) when
  // *flag is non-zero, and goes on otherwise. The flag is the caller's (a signal handler sets
  // it); null: interrupted writes always go on.
  void setStopFlag(const volatile std::sig_atomic_t* flag) { stopFlag_ = flag; }

  // The file descriptor on which the encoder finds a second input (its arguments name it
  // pipe:3, say).
  static constexpr int kSecondInput = 3;
  // The file descriptor on which the encoder finds its output, when it is handed one (its
  // arguments name it /proc/self/fd/4 or pipe:4).
  static constexpr int kOutput = 4;

  // Starts arguments[0] with the arguments. secondInput (when not -1) is an open file the
  // encoder gets as its kSecondInput, to read from its current offset; output (when not -1)
  // an open file it gets as its kOutput. On failure error says why ("export: ...").
  bool start(const std::vector<std::string>& arguments, std::string& error, int secondInput = -1,
             int output = -1);
  // False once the encoder stopped reading (it has failed; finish tells how), or when a
  // signal interrupted the write while the stop flag was set.
  bool write(const uint8_t* data, size_t size);
  // True once the encoder has said anything (it is told to say only errors) or has ended
  // while frames were still coming: the writer stops at the first trouble instead of
  // drawing every frame for an encoder that can no longer write them.
  bool inTrouble();
  // Ends the encoder at once (SIGTERM; its output is abandoned) and waits for it.
  void stop();
  // Closes the pipe and waits; returns the encoder's exit status (-1 when killed or never
  // run).
  int finish();
  // What the encoder printed on its standard error, once it has finished (empty before, and
  // when nothing could be collected).
  std::string messages();

 private:
  pid_t pid_ = -1;
  int endedStatus_ = -1;  // the status of an encoder inTrouble() saw end
  int fd_ = -1;
  int messages_ = -1;
  bool sigpipeIgnored_ = false;
  void (*previousSigpipe_)(int) = nullptr;
  const volatile std::sig_atomic_t* stopFlag_ = nullptr;
};

}  // namespace halvik
