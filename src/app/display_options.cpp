// The display options (see display_options.h), declared with CLI11.
#include "app/display_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace halvik {

namespace {

// Copies the words in table order into owned strings, the form the membership check is given; the
// table itself holds only character pointers.
template <class Value, size_t N>
std::vector<std::string> wordsOf(const std::array<DisplayChoice<Value>, N>& choices) {
  std::vector<std::string> words;
  for (const auto& choice : choices) words.push_back(choice.word);
  return words;
}

// Joins the words with bars for the help: the quality table gives low|medium|high. The text is
// empty only before the first word, so no bar leads.
template <class Value, size_t N>
std::string notationOf(const std::array<DisplayChoice<Value>, N>& choices) {
  std::string text;
  for (const auto& choice : choices) text += (text.empty() ? "" : "|") + std::string(choice.word);
  return text;
}

// The word of the choice whose value is `value` (the defaults, said in the help).
template <class Value, size_t N>
const char* wordOf(const std::array<DisplayChoice<Value>, N>& choices, Value value) {
  for (const auto& choice : choices) {
    // An exact comparison, for the float aspects too: a ratio that is merely close to an offered
    // one finds no word.
    if (choice.value == value) return choice.word;
  }
  return "custom";
}

// The way back from wordOf: "high" in the quality table gives 2.
template <class Value, size_t N>
Value valueOf(const std::array<DisplayChoice<Value>, N>& choices, const std::string& word) {
  for (const auto& choice : choices) {
    if (word == choice.word) return choice.value;
  }
  return choices[0].value;  // the parser's check lets no other word through
}

// A null pointer means addTo never declared the option, which counts as not given.
bool isGiven(const CLI::Option* option) {
  return option != nullptr && option->count() > 0;
}

}  // namespace

const char* qualityWord(int32_t quality) {
  return wordOf(kQualityChoices, quality);
}

// Writes width and height only on success, so a caller's values survive a text that does not
// parse.
bool parseDisplaySize(const std::string& text, int32_t& width, int32_t& height) {
  int w = 0, h = 0, used = 0;
  // %n stores how many characters were read and is not counted in the result, hence 2. "1280x720"
  // reads all 8 characters; "1280x720p" also yields 2 but stops at 8 of 9 and is refused.
  if (std::sscanf(text.c_str(), "%dx%d%n", &w, &h, &used) != 2 || size_t(used) != text.size()) {
    return false;
  }
  if (w <= 0 || h <= 0 || w > kMaxDisplaySide || h > kMaxDisplaySide) return false;
  width = w;
  height = h;
  return true;
}

const CLI::Validator& displaySizeCheck() {
  // Built on the first call and shared by later ones. CLI11 takes an empty result as valid and
  // other text as the error message.
  static const CLI::Validator check(
      [](std::string& text) -> std::string {
        int32_t w = 0, h = 0;
        return parseDisplaySize(text, w, h) ? std::string()
                                            : "expected WIDTHxHEIGHT with sides 1 to " +
                                                  std::to_string(kMaxDisplaySide) + ", got " + text;
      },
      "");
  return check;
}

// CLI11 writes the parsed values straight into this object's fields, so the object must stay at
// its address until parsing is done. The command owns the options behind the stored pointers and
// must outlive the queries below, which mean something only after the parse.
void DisplayOptions::addTo(CLI::App& command, Set set, const std::string& sizeHelp,
                           const std::string& group) {
  // Read only for the default words in the help; nothing here is stored as a choice.
  const DisplaySettings defaults;
  // A choice among words; the help lists them itself (validators add no notation).
  const auto oneOf = [](std::vector<std::string> words) {
    return CLI::IsMember(std::move(words)).description("");
  };
  const auto inGroup = [&](CLI::Option* option) {
    return group.empty() ? option : option->group(group);
  };
  if (set == Set::Player) {
    auto* windowedFlag = inGroup(command.add_flag("--windowed", windowed_, "Play in a window"));
    // Giving both flags is a parse error, so applyTo does not have to rank them.
    inGroup(command
                .add_flag("--fullscreen", fullscreen_,
                          "Play fullscreen, switching the display mode (the default unless "
                          "--windowed)")
                ->excludes(windowedFlag));
  }
  sizeOption_ = inGroup(
      command.add_option("--size", size_, sizeHelp)->check(displaySizeCheck())->option_text("WxH"));
  qualityOption_ = inGroup(command
                               .add_option("--quality", quality_,
                                           std::string("Size of the render targets (default ") +
                                               wordOf(kQualityChoices, defaults.quality) + ")")
                               ->check(oneOf(wordsOf(kQualityChoices)))
                               ->option_text(notationOf(kQualityChoices)));
  // The check compares numbers here, not words, because samples_ is an int.
  std::vector<int> sampleCounts;
  for (const auto& choice : kSampleChoices) sampleCounts.push_back(choice.value);
  samplesOption_ =
      inGroup(command
                  .add_option("--samples", samples_,
                              std::string("Multisampling of the render targets (default ") +
                                  wordOf(kSampleChoices, defaults.multisampleCount) + ")")
                  ->check(CLI::IsMember(sampleCounts).description(""))
                  ->option_text(notationOf(kSampleChoices)));
  aspectOption_ = inGroup(command
                              .add_option("--aspect", aspect_,
                                          std::string("Aspect ratio (default: the nearest to "
                                                      "--size, else ") +
                                              wordOf(kAspectChoices, defaults.aspectRatio) + ")")
                              ->check(oneOf(wordsOf(kAspectChoices)))
                              ->option_text(notationOf(kAspectChoices)));
  msLinearOption_ =
      inGroup(command
                  .add_option("--mslinear", msLinear_,
                              std::string("Linear filtering of multisampled targets (default ") +
                                  wordOf(kMsLinearChoices, defaults.msLinear) + ")")
                  ->check(oneOf(wordsOf(kMsLinearChoices)))
                  ->option_text(notationOf(kMsLinearChoices)));
}

// Values are judged by the option's count, not by their content: "--samples 2" equals the initial
// samples_ and still counts as given.
bool DisplayOptions::given() const {
  return windowed_ || fullscreen_ || isGiven(sizeOption_) || isGiven(qualityOption_) ||
         isGiven(samplesOption_) || isGiven(aspectOption_) || isGiven(msLinearOption_);
}

bool DisplayOptions::sizeGiven() const {
  return isGiven(sizeOption_);
}

bool DisplayOptions::aspectGiven() const {
  return isGiven(aspectOption_);
}

void DisplayOptions::applyTo(DisplaySettings& settings) const {
  // Must come before the aspect, which is worked out from the new sides: 1280x720 alone brings
  // 16/9. The result can be ignored, as the option's check has already parsed this text.
  if (isGiven(sizeOption_)) parseDisplaySize(size_, settings.screenWidth, settings.screenHeight);
  if (isGiven(qualityOption_)) settings.quality = valueOf(kQualityChoices, quality_);
  // Needs no lookup: the check admits only the table's values 0, 2 and 4.
  if (isGiven(samplesOption_)) settings.multisampleCount = samples_;
  // A size alone brings its own shape: the offered aspect nearest to it.
  if (isGiven(aspectOption_)) {
    settings.aspectRatio = valueOf(kAspectChoices, aspect_);
  } else if (isGiven(sizeOption_)) {
    settings.aspectRatio = nearestAspectRatio(settings.screenWidth, settings.screenHeight).value;
  }
  if (isGiven(msLinearOption_)) settings.msLinear = valueOf(kMsLinearChoices, msLinear_);
  // With neither flag, the window mode in settings stays as it was.
  if (windowed_) settings.fullscreen = false;
  if (fullscreen_) settings.fullscreen = true;
}

// Each choice is one "--name=value" element, so name and value cannot be separated. The window
// flags are left out, even when given.
std::vector<std::string> DisplayOptions::playerArguments() const {
  std::vector<std::string> a;
  if (isGiven(sizeOption_)) a.push_back("--size=" + size_);
  if (isGiven(qualityOption_)) a.push_back("--quality=" + quality_);
  if (isGiven(samplesOption_)) a.push_back("--samples=" + std::to_string(samples_));
  if (isGiven(aspectOption_)) a.push_back("--aspect=" + aspect_);
  if (isGiven(msLinearOption_)) a.push_back("--mslinear=" + msLinear_);
  return a;
}

}  // namespace halvik
