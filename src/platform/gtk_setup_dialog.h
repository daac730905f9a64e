// The setup dialog's GTK 3 window. It only shows and reports: what the lists hold, what is
// selected and what a click changes are decided by the SetupDialogHandler behind it
// (app/setup_dialog), which is why that logic runs in tests without a display.
//
// The window lives in a module of its own (halvik-setup-gtk.so, gtk_setup_window.cpp),
// loaded when the dialog is first shown: the player links no GTK, and runs with its default
// settings on a machine without it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gtk_setup_module.h"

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

// Opens the dialog and runs it until "start", "exit", Escape or closing the window, which
// leave no trace on screen. NoDisplay when GTK cannot open a display; NoToolkit, with a
// one-line reason in `problem`, when the module or GTK cannot be loaded (in both cases nothing
// is shown and the handler is not called).
SetupResult runGtkSetupDialog(SetupDialogHandler& handler, const BannerPainter& banner,
                              std::string& problem);

// Loads the dialog's module from the first of `folders` that holds it and returns its entry
// point, or null with a one-line reason in `problem`.
HalvikRunSetupDialog loadSetupModule(const std::vector<std::string>& folders, std::string& problem);

}  // namespace halvik
