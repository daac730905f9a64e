// The display options, declared once: their names, the values each takes (the word on a
// command line and the text of the setup dialog's list), their defaults and their help. The
// player's command line, the tool's verbs that render frames and the setup dialog all read
// them from here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/display_settings.h"

namespace CLI {
class App;
class Option;
class Validator;
}  // namespace CLI

namespace halvik {

// One value of a display choice: its word on a command line, its text in the setup dialog.
template <class Value>
struct DisplayChoice {
  const char* word;
  const char* text;
  Value value;
};

inline constexpr std::array<DisplayChoice<int32_t>, 3> kQualityChoices{{
    {"low", "Low", 0},
    {"medium", "Medium", 1},
    {"high", "High", 2},
}};
inline constexpr std::array<DisplayChoice<int32_t>, 3> kSampleChoices{{
    {"0", "No", 0},
    {"2", "2x", 2},
    {"4", "4x", 4},
}};
// The aspect ratios, as core lists them (kAspectRatios, float32 4/3, 5/4, 16/9, 16/10).
inline constexpr std::array<DisplayChoice<float>, kAspectRatios.size()> kAspectChoices = [] {
  std::array<DisplayChoice<float>, kAspectRatios.size()> choices{};
  for (size_t i = 0; i < kAspectRatios.size(); ++i) {
    choices[i] = {kAspectRatios[i].name.data(), kAspectRatios[i].name.data(),
                  kAspectRatios[i].value};
  }
  return choices;
}();
inline constexpr std::array<DisplayChoice<bool>, 2> kMsLinearChoices{{
    {"on", "on", true},
    {"off", "off", false},
}};

// The largest side --size takes.
inline constexpr int kMaxDisplaySide = 16384;

// The word of a quality (for reports), "custom" for a value no choice has.
const char* qualityWord(int32_t quality);

// WIDTHxHEIGHT with sides 1 to kMaxDisplaySide.
bool parseDisplaySize(const std::string& text, int32_t& width, int32_t& height);
// The command-line check of such a size (for other sizes than the frame's, such as a plot's).
const CLI::Validator& displaySizeCheck();

// What a command line gave of the display options.
class DisplayOptions {
 public:
  // Which options a command line has: the player also chooses the window mode.
  enum class Set { Player, Frames };

  // Adds the options to a command (the player's, in the group `group`; a verb's, in its own
  // options). sizeHelp is --size's help, which says its default.
  void addTo(CLI::App& command, Set set, const std::string& sizeHelp,
             const std::string& group = {});

  // Any display option was given (the player then skips the setup dialog).
  bool given() const;
  bool sizeGiven() const;
  bool aspectGiven() const;
  // The size as given (WIDTHxHEIGHT; empty when not given).
  const std::string& size() const { return size_; }
  bool windowed() const { return windowed_; }
  bool fullscreen() const { return fullscreen_; }
  // Each choice that was given, set in `settings` (the others keep their values); a size
  // given without an aspect brings the offered aspect nearest to it (nearestAspectRatio).
  void applyTo(DisplaySettings& settings) const;
  // The choices given, as the player's options (for the farm, which hands them on).
  std::vector<std::string> playerArguments() const;

 private:
  bool windowed_ = false, fullscreen_ = false;
  std::string size_, quality_, aspect_, msLinear_;
  int samples_ = 2;
  CLI::Option* sizeOption_ = nullptr;
  CLI::Option* qualityOption_ = nullptr;
  CLI::Option* samplesOption_ = nullptr;
  CLI::Option* aspectOption_ = nullptr;
  CLI::Option* msLinearOption_ = nullptr;
};

}  // namespace halvik
