// The interface between the player and the setup dialog's GTK module (halvik-setup-gtk.so),
// which the player loads only when it shows the dialog, so that the player itself needs no
// GTK: without it the dialog is missing, nothing else. Plain C types only, so that the two
// sides share no C++ runtime state (each may carry its own copy of the runtime).
#pragma once

#include <cstdint>

extern "C" {

// What the dialog asks of the player's dialog logic (SetupDialogHandler) and the banner.
// Lists are numbered as SetupList; strings and pixels stay valid until the next call.
struct HalvikSetupHost {
  uint32_t size;  // sizeof(HalvikSetupHost) of the player that filled it in
  void* context;
  const char* (*entries)(void* context, int32_t list);  // one entry per line, '\n'-separated
  int32_t (*selection)(void* context, int32_t list);
  int32_t (*fullscreen)(void* context);
  int32_t (*msLinear)(void* context);
  void (*select)(void* context, int32_t list, int32_t index);
  void (*toggleFullscreen)(void* context);
  void (*toggleMsLinear)(void* context);
  int32_t (*refreshResolutions)(void* context);
  // Paints the banner for a width x height cell; 0 when there is none. The picture may come
  // at another size (the dialog scales it); its rows are width * 4 bytes, R G B A.
  int32_t (*paintBanner)(void* context, int32_t width, int32_t height, const uint8_t** pixels,
                         int32_t* paintedWidth, int32_t* paintedHeight);
};

// The module's one entry point: shows the dialog until the user ends it. Returns a
// HalvikSetupOutcome.
using HalvikRunSetupDialog = int32_t (*)(const HalvikSetupHost* host);

enum HalvikSetupOutcome : int32_t {
  kHalvikSetupStart = 0,
  kHalvikSetupExit = 1,
  kHalvikSetupNoDisplay = 2,
};
}

namespace halvik {

// The module's file name and its entry point's symbol (versioned: a module built for
// another interface is not found, rather than called wrongly).
inline constexpr char kSetupModuleFile[] = "halvik-setup-gtk.so";
inline constexpr char kSetupModuleEntry[] = "halvik_run_setup_dialog_v1";

}  // namespace halvik
