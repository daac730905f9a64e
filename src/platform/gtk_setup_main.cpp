// halvik-setup: the player's setup dialog as a program of its own (see gtk_setup_dialog.h).
// The player starts it with its end of their conversation as descriptor 3 and reads its
// standard output and error; it links the system's GTK and nothing the player carries.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/gtk_setup_window.h"
#include "platform/setup_channel.h"

namespace {

constexpr int kChannelFd = 3;

bool isSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

int main() {
  using namespace halvik;
  if (!isSocket(kChannelFd)) {
    std::fprintf(stderr, "halvik-setup: the halvik player's setup dialog; start halvik instead\n");
    return 2;
  }
  // Nothing the toolkit starts (a session bus, say) keeps the conversation open.
  fcntl(kChannelFd, F_SETFD, FD_CLOEXEC);
  // A player that goes away takes its dialog with it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() == 1) return 1;

  SetupChannel channel(kChannelFd);
  if (!channel.sendLine(kSetupHelloLine)) return 1;
  RemoteSetupHandler handler(channel);
  const SetupResult result = showGtkSetupWindow(
      handler, [&handler](int32_t width, int32_t height) { return handler.banner(width, height); });
  return channel.sendLine(setupOutcomeLine(result)) ? 0 : 1;
}
