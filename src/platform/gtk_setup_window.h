// The setup dialog's GTK 3 window, shown by the dialog program halvik-setup
// (gtk_setup_main.cpp). It only shows and reports: what the lists hold, what is selected and
// what a click changes are decided by the SetupDialogHandler behind it, which in the
// program asks the player (setup_channel.h).
#pragma once

#include "platform/gtk_setup_dialog.h"

namespace halvik {

// Opens the window and runs it until "start", "exit", Escape or closing it, then takes it
// off the screen. NoDisplay, with nothing shown and the handler not called, when GTK cannot
// open a display.
SetupResult showGtkSetupWindow(SetupDialogHandler& handler, const BannerPainter& banner);

}  // namespace halvik
