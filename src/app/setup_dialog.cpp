// The setup dialog's logic (see setup_dialog.h).
#include "app/setup_dialog.h"

#include <algorithm>
#include <utility>

namespace halvik {

namespace {

template <class Entries>
std::vector<std::string> texts(const Entries& entries) {
  std::vector<std::string> result;
  for (const auto& entry : entries) result.emplace_back(entry.text);
  return result;
}

int listSize(SetupList list, const std::vector<Resolution>& resolutions) {
  switch (list) {
    case SetupList::Resolution:
      return int(resolutions.size());
    case SetupList::AspectRatio:
      return int(kAspectRatioEntries.size());
    case SetupList::Quality:
      return int(kQualityEntries.size());
    case SetupList::Sampling:
      return int(kSamplingEntries.size());
  }
  return 0;
}

bool contains(const std::vector<Resolution>& list, Resolution resolution) {
  return std::find(list.begin(), list.end(), resolution) != list.end();
}

}  // namespace

SetupDialog::SetupDialog(DisplayModeSource displayModes) : displayModes_(std::move(displayModes)) {
  selected_[size_t(SetupList::Quality)] = 1;      // "Medium"
  selected_[size_t(SetupList::Sampling)] = 1;     // "2x"
  selected_[size_t(SetupList::AspectRatio)] = 0;  // "4:3"
  selected_[size_t(SetupList::Resolution)] = -1;
}

std::vector<std::string> SetupDialog::entries(SetupList list) const {
  switch (list) {
    case SetupList::Resolution: {
      std::vector<std::string> result;
      for (Resolution r : resolutions_) {
        result.push_back(std::to_string(r.width) + "x" + std::to_string(r.height));
      }
      return result;
    }
    case SetupList::AspectRatio:
      return texts(kAspectRatioEntries);
    case SetupList::Quality:
      return texts(kQualityEntries);
    case SetupList::Sampling:
      return texts(kSamplingEntries);
  }
  return {};
}

int SetupDialog::selection(SetupList list) const {
  const int index = selected_[size_t(list)];
  return index >= 0 && index < listSize(list, resolutions_) ? index : -1;
}

void SetupDialog::select(SetupList list, int index) {
  // The fixed lists always keep a choice; only the resolution list may be left without one.
  const bool valid = index >= 0 && index < listSize(list, resolutions_);
  if (!valid && list != SetupList::Resolution) return;
  selected_[size_t(list)] = valid ? index : -1;
}

bool SetupDialog::refreshResolutions() {
  if (built_ && builtForFullscreen_ == fullscreen_) return false;

  // The size to keep selected across the rebuild: the one selected now, or, when nothing is
  // (the list was just rebuilt without it), the one remembered before, 1024 x 768 at first.
  if (const int current = selection(SetupList::Resolution); current >= 0) {
    remembered_ = resolutions_[size_t(current)];
  }

  resolutions_.clear();
  if (fullscreen_) {
    // Only 32-bit modes, each size once whatever its refresh rates, in the system's order.
    for (const DisplayMode& mode : displayModes_ ? displayModes_() : std::vector<DisplayMode>{}) {
      const Resolution size{mode.width, mode.height};
      if (mode.bitsPerPixel == 32 && !contains(resolutions_, size)) resolutions_.push_back(size);
    }
  } else {
    resolutions_.assign(kWindowedResolutions.begin(), kWindowedResolutions.end());
  }
  built_ = true;
  builtForFullscreen_ = fullscreen_;

  // Without the remembered size the index stays as it was, which may now designate another
  // size or none at all (settings() then falls back).
  const auto found = std::find(resolutions_.begin(), resolutions_.end(), remembered_);
  if (found != resolutions_.end()) rememberedIndex_ = int(found - resolutions_.begin());
  selected_[size_t(SetupList::Resolution)] = rememberedIndex_;
  return true;
}

DisplaySettings SetupDialog::settings() const {
  DisplaySettings result;
  result.multisampleCount = kSamplingEntries[size_t(selected_[size_t(SetupList::Sampling)])].value;
  result.quality = kQualityEntries[size_t(selected_[size_t(SetupList::Quality)])].value;
  result.aspectRatio = kAspectRatioEntries[size_t(selected_[size_t(SetupList::AspectRatio)])].value;
  result.fullscreen = fullscreen_;
  result.msLinear = msLinear_;

  Resolution size = kDefaultResolution;
  if (const int index = selection(SetupList::Resolution); index >= 0) {
    size = resolutions_[size_t(index)];
  } else if (!resolutions_.empty() && !contains(resolutions_, kDefaultResolution)) {
    size = resolutions_.front();
  }
  result.screenWidth = size.width;
  result.screenHeight = size.height;
  return result;
}

// ---- Running the dialog ----

SetupResult runSetupDialog(DisplaySettings& settings, const DisplayModeSource& displayModes,
                           const SetupDialogRunner& runner) {
  settings = DisplaySettings{};
  // The runner builds the resolution list once it has a display: asking for the modes first
  // would probe for one and complain on stderr when there is none.
  SetupDialog dialog(displayModes);
  const SetupResult result = runner(dialog);
  if (result != SetupResult::NoDisplay) settings = dialog.settings();
  return result;
}

SetupResult runSetupDialog(DisplaySettings& settings) {
  return runSetupDialog(settings, primaryDisplayModes, [](SetupDialogHandler& handler) {
    return runGtkSetupDialog(handler, nullptr);
  });
}

bool showSetupDialog(DisplaySettings& settings) {
  return runSetupDialog(settings) == SetupResult::Start;
}

}  // namespace halvik
