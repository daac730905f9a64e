// The signals that matter while output is written (a video through the encoder process, or
// frame files), as scopes:
//
// - WriteSignalsIgnored: writing to a pipe whose reader has died (SIGPIPE), or past a file
//   size limit such as a full quota (SIGXFSZ), fails the write instead of ending the process.
// - StopSignals: SIGINT (Ctrl-C), SIGTERM and SIGHUP (the terminal closed) only ask the
//   writer to stop (the handler sets a flag and nothing else). They are installed without
//   SA_RESTART, so they also interrupt a write blocked on the encoder's pipe (see
//   EncoderProcess::setStopFlag). The writer checks caught() between frames, removes what it
//   wrote and ends with exitCode() (130, 143, 129).
//
// Both restore the previous dispositions when they end.
#pragma once

#include <csignal>

namespace halvik {

class WriteSignalsIgnored {
 public:
  WriteSignalsIgnored();
  ~WriteSignalsIgnored();
  WriteSignalsIgnored(const WriteSignalsIgnored&) = delete;
  WriteSignalsIgnored& operator=(const WriteSignalsIgnored&) = delete;

 private:
  void (*previousPipe_)(int);
  void (*previousSize_)(int);
};

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked to stop, 0 while none did.
  static int caught();
  // The flag the handler sets, for EncoderProcess::setStopFlag.
  static const volatile std::sig_atomic_t* flag();
  // The conventional exit code of a process ended by the signal: 128 + its number.
  static int exitCode(int signal) { return 128 + signal; }
  // The signal as messages name it: "Ctrl-C", "SIGTERM", "SIGHUP".
  static const char* name(int signal);

 private:
  struct sigaction previousInterrupt_ {};
  struct sigaction previousTerminate_ {};
  struct sigaction previousHangUp_ {};
};

}  // namespace halvik
