// WriteSignalsIgnored and StopSignals (see output_signals.h).
#include "platform/output_signals.h"

namespace halvik {

namespace {
// One flag for the whole process, since a signal handler is given no object. It keeps its value
// after a scope ends, until the next StopSignals is constructed.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) {
  // A plain store to a volatile sig_atomic_t is among the few things a handler may do; a later
  // signal overwrites an earlier one.
  stopSignal = signal;
}
}  // namespace

WriteSignalsIgnored::WriteSignalsIgnored() {
  previousPipe_ = std::signal(SIGPIPE, SIG_IGN);
  previousSize_ = std::signal(SIGXFSZ, SIG_IGN);
}

WriteSignalsIgnored::~WriteSignalsIgnored() {
  std::signal(SIGPIPE, previousPipe_);
  std::signal(SIGXFSZ, previousSize_);
}

StopSignals::StopSignals() {
  // Cleared before the handlers go in: afterwards, it could wipe out a signal that had just
  // arrived.
  stopSignal = 0;
  // The braces zero sa_flags, which leaves SA_RESTART off.
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInterrupt_);
  sigaction(SIGTERM, &action, &previousTerminate_);
  sigaction(SIGHUP, &action, &previousHangUp_);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &previousInterrupt_, nullptr);
  sigaction(SIGTERM, &previousTerminate_, nullptr);
  sigaction(SIGHUP, &previousHangUp_, nullptr);
}

int StopSignals::caught() {
  return stopSignal;
}

const char* StopSignals::name(int signal) {
  switch (signal) {
    case SIGINT:
      return "Ctrl-C";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "SIGTERM";
  }
}

const volatile std::sig_atomic_t* StopSignals::flag() {
  return &stopSignal;
}

}  // namespace halvik
