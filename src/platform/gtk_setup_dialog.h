// The setup dialog's GTK 3 window. It only shows and reports: what the lists hold, what is
// selected and what a click changes are decided by the SetupDialogHandler behind it
// (app/setup_dialog), which is why that logic runs in tests without a display.
//
// The window is a program of its own (halvik-setup: gtk_setup_window.cpp and
// gtk_setup_main.cpp), started when the dialog is shown and asking the player everything
// over a socket (setup_channel.h). It links the system's GTK and nothing of ours, so it
// works with whatever GTK, glib and fonts libraries the desktop has, and the player links no
// GTK at all: on a machine without it, the dialog is missing and nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace halvik {

enum class SetupList { Resolution, AspectRatio, Quality, Sampling };

// How the dialog ended. NoDisplay: no window could be opened at all. NoToolkit: GTK or the
// dialog's module could not be loaded.
enum class SetupResult { Start, Exit, NoDisplay, NoToolkit };

// What the window asks of the dialog logic and tells it about the user's clicks.
class SetupDialogHandler {
 public:
  virtual ~SetupDialogHandler() = default;
  virtual std::vector<std::string> entries(SetupList list) const = 0;
  // The selected entry, or -1 when the list has none selected.
  virtual int selection(SetupList list) const = 0;
  virtual bool fullscreen() const = 0;
  virtual bool msLinear() const = 0;
  // The user selected `index` in `list` (-1: the selection was cleared).
  virtual void select(SetupList list, int index) = 0;
  virtual void toggleFullscreen() = 0;
  virtual void toggleMsLinear() = 0;
  // Rebuilds the resolution list when the fullscreen choice changed since it was last built
  // (the first call always builds). True when it did; the window then reloads that list.
  virtual bool refreshResolutions() = 0;
};

// Four bytes per pixel R, G, B, A, top row first.
struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// Makes the banner across the top at the size the window needs (in pixels).
using BannerPainter = std::function<RgbaImage(int32_t width, int32_t height)>;

// The dialog program's file name, looked for in the programs' module folders.
inline constexpr char kSetupProgramFile[] = "halvik-setup";

// Starts the dialog program from the first of `folders` that holds it and runs the dialog
// until "start", "exit", Escape or closing the window, which leave no trace on screen. The
// program's own output (GTK's warnings, the loader's complaints) is kept from the terminal:
// with `verbose` it follows, one "halvik: setup dialog: ..." line each, else it is dropped.
// NoDisplay when GTK cannot open a display; NoToolkit, with a one-line reason in `problem`,
// when the program is missing or cannot run (no GTK). In both cases nothing was shown and the
// handler is asked nothing more than the program asked before it failed.
SetupResult runGtkSetupDialog(SetupDialogHandler& handler, const BannerPainter& banner,
                              const std::vector<std::string>& folders, bool verbose,
                              std::string& problem);
// The same from the player's own module folders (moduleFolders of its executable).
SetupResult runGtkSetupDialog(SetupDialogHandler& handler, const BannerPainter& banner,
                              bool verbose, std::string& problem);

// Why a dialog program that never said hello did not run, from what it wrote on stderr
// (the dynamic loader's "PROGRAM: error while loading shared libraries: ...", say) and how
// it ended: one line without the program's path.
std::string setupStartProblem(const std::string& errorOutput, int exitStatus);

}  // namespace halvik
