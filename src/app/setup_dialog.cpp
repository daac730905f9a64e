// The setup dialog's logic (see setup_dialog.h).
#include "app/setup_dialog.h"

#include <algorithm>
#include <utility>

#include "bitmap/fills.h"
#include "bitmap/perlin_noise.h"
#include "bitmap/text.h"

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

// ---- The banner ----

// A dark noise band with a warm glow fading out to the right and the title over it, drawn
// by the engine's own bitmap operators.
RgbaImage paintSetupBanner(int32_t width, int32_t height) {
  RgbaImage image;
  if (width <= 0 || height <= 0) return image;

  Canvas canvas;
  resize(canvas.bitmap(), width, height);

  PerlinNoise noise;
  noise.connectInput(&canvas);
  noise.octaves.setValue(6);
  noise.persistence.setValue(150);
  noise.seed.setValue(23);
  noise.lowColour.setValue(rgba(14, 18, 30, 255));
  noise.highColour.setValue(rgba(40, 62, 92, 255));

  Gradient glow;
  glow.connectInput(&noise);
  glow.mode.setValue(0);
  glow.start.setValue(Int2{0, 128});
  glow.end.setValue(Int2{256, 128});
  glow.startColour.setValue(rgba(236, 128, 52, 150));
  glow.exponents.setValue(rgba(96, 96, 96, 72));
  glow.endColour.setValue(rgba(40, 150, 170, 0));

  Text title;
  title.connectInput(&glow);
  title.setText("tavok::halvik");
  title.position.setValue(Int2{6, 40});
  title.size.setValue(130);
  title.style.setValue(1);
  title.colour.setValue(rgba(244, 238, 226, 255));

  title.compute();
  const PixelBuffer& pixels = title.bitmap();
  if (!pixels.hasPixels()) return image;
  image.width = pixels.width;
  image.height = pixels.height;
  image.pixels.reserve(pixels.pixels.size() * 4);
  for (const Color c : pixels.pixels) image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b, c.a});
  return image;
}

// ---- Running the dialog ----

SetupResult runSetupDialog(DisplaySettings& settings, const DisplayModeSource& displayModes,
                           const SetupDialogRunner& runner) {
  settings = DisplaySettings{};
  // The runner builds the resolution list once it has a display: asking for the modes first
  // would probe for one and complain on stderr when there is none.
  SetupDialog dialog(displayModes);
  const SetupResult result = runner(dialog);
  if (result == SetupResult::Start || result == SetupResult::Exit) settings = dialog.settings();
  return result;
}

SetupResult runSetupDialog(DisplaySettings& settings, std::string& problem, bool verbose) {
  return runSetupDialog(settings, primaryDisplayModes,
                        [&problem, verbose](SetupDialogHandler& handler) {
                          return runGtkSetupDialog(handler, paintSetupBanner, verbose, problem);
                        });
}

bool showSetupDialog(DisplaySettings& settings) {
  std::string problem;
  return runSetupDialog(settings, problem) == SetupResult::Start;
}

}  // namespace halvik
