// The conversation between the player and its setup dialog, which runs as a program of its
// own (halvik-setup, see gtk_setup_dialog.h) so that the dialog uses the system's GTK and
// everything GTK brings, and the player never has two copies of one library in its
// process. The dialog program asks, the player answers: the lists, the selections and what
// a click changes are decided by the player's SetupDialogHandler, exactly as if the window
// were in-process.
//
// One stream socket carries it, one request per line from the dialog, each answered before
// the next:
//   hello 1                    the dialog runs (no answer)
//   entries L                  -> "N" and N lines (L: a SetupList number)
//   selection L                -> the index, -1 for none
//   fullscreen, mslinear       -> 0 or 1
//   select L I                 -> "ok"
//   toggle-fullscreen, toggle-mslinear -> "ok"
//   refresh                    -> 0 or 1 (the resolution list was rebuilt)
//   banner W H                 -> "W H" and W*H*4 bytes R G B A, "0 0" for none
//   done start|exit|nodisplay  how the dialog ended (no answer)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk_setup_dialog.h"

namespace halvik {

inline constexpr char kSetupHelloLine[] = "hello 1";

// Lines and bytes over a stream socket or pipe that this side owns (closed with it). Writes
// never raise SIGPIPE: a peer that went away is a failed write.
class SetupChannel {
 public:
  explicit SetupChannel(int fd) : fd_(fd) {}
  ~SetupChannel();
  SetupChannel(const SetupChannel&) = delete;
  SetupChannel& operator=(const SetupChannel&) = delete;

  int fd() const { return fd_; }
  bool sendLine(std::string_view line);
  bool sendBytes(const void* data, size_t size);
  // Blocks until a whole line (without its newline) has come; nothing at the end of the
  // stream or on an error. Lines longer than 64 KiB are an error.
  std::optional<std::string> readLine();
  // Blocks until exactly size bytes have come.
  bool readBytes(void* data, size_t size);

  // For a caller that waits on several files at once: reads what is there now (one read);
  // false at the end of the stream or on an error. takeLine then hands out whole lines.
  bool fill();
  std::optional<std::string> takeLine();

 private:
  int fd_;
  std::string buffer_;
};

// The dialog program's side: a SetupDialogHandler whose every call is a request to the
// player. A lost player ends the dialog program at once (exit code 1).
class RemoteSetupHandler final : public SetupDialogHandler {
 public:
  explicit RemoteSetupHandler(SetupChannel& channel) : channel_(channel) {}

  std::vector<std::string> entries(SetupList list) const override;
  int selection(SetupList list) const override;
  bool fullscreen() const override;
  bool msLinear() const override;
  void select(SetupList list, int index) override;
  void toggleFullscreen() override;
  void toggleMsLinear() override;
  bool refreshResolutions() override;
  // The banner the player paints for a width x height cell (empty when it paints none).
  RgbaImage banner(int32_t width, int32_t height) const;

 private:
  std::string ask(const std::string& request) const;
  SetupChannel& channel_;
};

// The player's side: answers one request line from the dialog through the handler and the
// banner painter. False for a line that is no request of the conversation (nothing is
// answered then).
bool answerSetupRequest(SetupChannel& channel, const std::string& request,
                        SetupDialogHandler& handler, const BannerPainter& banner);

// The outcome a "done" line names, or nothing for another line.
std::optional<SetupResult> setupOutcome(const std::string& line);
std::string setupOutcomeLine(SetupResult result);

}  // namespace halvik
