// The setup dialog's logic: the four lists and their values, the resolution list rebuilt
// whenever fullscreen is switched, the initial choices and the DisplaySettings they produce.
// The window itself is platform/gtk_setup_dialog; the display modes come through a function,
// so all of this runs in tests without a display.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/display_options.h"
#include "core/display_settings.h"
#include "platform/display_modes.h"
#include "platform/gtk_setup_dialog.h"

namespace halvik {

// What start-up adds after the reason when the dialog cannot be loaded (no GTK): it plays on.
inline constexpr char kNoToolkitMessage[] =
    "; playing with the default settings (the display options choose others, see --help)";
// What start-up prints when no options were given and no display can show the dialog.
inline constexpr char kNoDisplayMessage[] =
    "halvik: no display found; play windowed with --windowed, fullscreen with --fullscreen, "
    "or export a video with --export FILE.mkv";
// The exit code that goes with it.
inline constexpr int kNoDisplayExitCode = 2;

// The dialog's lists are the display choices' texts (declared once, display_options.h).
inline constexpr const auto& kQualityEntries = kQualityChoices;
inline constexpr const auto& kSamplingEntries = kSampleChoices;
inline constexpr const auto& kAspectRatioEntries = kAspectChoices;

struct Resolution {
  int32_t width = 0;
  int32_t height = 0;
  friend constexpr bool operator==(Resolution, Resolution) = default;
};

// The sizes offered for windowed play, in list order.
inline constexpr std::array<Resolution, 5> kWindowedResolutions{{
    {640, 480},
    {800, 600},
    {1024, 768},
    {1280, 1024},
    {1600, 1200},
}};

// Preferred when nothing else designates a resolution.
inline constexpr Resolution kDefaultResolution{1024, 768};

using DisplayModeSource = std::function<std::vector<DisplayMode>()>;

class SetupDialog final : public SetupDialogHandler {
 public:
  // Starts with FullScreen and MSLinear checked and "Medium", "2x", "4:3" selected; the
  // resolution list is empty until the first refreshResolutions.
  explicit SetupDialog(DisplayModeSource displayModes);

  std::vector<std::string> entries(SetupList list) const override;
  int selection(SetupList list) const override;
  bool fullscreen() const override { return fullscreen_; }
  bool msLinear() const override { return msLinear_; }
  void select(SetupList list, int index) override;
  void toggleFullscreen() override { fullscreen_ = !fullscreen_; }
  void toggleMsLinear() override { msLinear_ = !msLinear_; }
  bool refreshResolutions() override;

  const std::vector<Resolution>& resolutions() const { return resolutions_; }

  // The current choices as start-up consumes them. With no resolution selected (the list was
  // rebuilt without the remembered size) it takes 1024 x 768 when the list offers it, else
  // the first entry; an empty list keeps 1024 x 768.
  DisplaySettings settings() const;

 private:
  DisplayModeSource displayModes_;
  bool fullscreen_ = true;
  bool msLinear_ = true;
  std::array<int, 4> selected_{};  // by SetupList; the resolution's may designate no entry
  std::vector<Resolution> resolutions_;
  bool built_ = false;
  bool builtForFullscreen_ = false;
  int rememberedIndex_ = -1;
  Resolution remembered_ = kDefaultResolution;
};

// The picture across the top of the dialog, at any size (empty for a size without pixels).
RgbaImage paintSetupBanner(int32_t width, int32_t height);

// The toolkit side of a dialog run: once it knows a display exists it builds the resolution
// list (refreshResolutions), then shows the dialog over the handler until the user ends it.
using SetupDialogRunner = std::function<SetupResult(SetupDialogHandler&)>;

// Resets `settings` to their initial values, runs the dialog and, when it was shown, writes
// the choices into `settings` (on "exit" too).
SetupResult runSetupDialog(DisplaySettings& settings, const DisplayModeSource& displayModes,
                           const SetupDialogRunner& runner);
// The real dialog: a GTK window (the dialog program, started now) over the primary display's
// SDL modes. NoToolkit, with the reason in `problem`, when the program or GTK cannot run;
// `settings` then keep their initial values. With `verbose` the program's own output (GTK's
// warnings) follows on stderr.
SetupResult runSetupDialog(DisplaySettings& settings, std::string& problem, bool verbose = false);
// True when the user pressed "start". False on "exit", Escape or closing the dialog, and when
// there is no display or no GTK; start-up that must tell these apart calls runSetupDialog.
bool showSetupDialog(DisplaySettings& settings);

}  // namespace halvik
