// Choosing a face by the name of its family (see font_names.h).
#include "platform/font_names.h"

#include <cctype>
#include <map>
#include <set>

#include "platform/text_rasterizer.h"

namespace halvik {

// Family names compare as fontconfig compares them: without blanks, ignoring ASCII case.
std::string familyKey(std::string_view family) {
  std::string key;
  for (char c : family) {
    if (c != ' ') key.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  }
  return key;
}

// The metric twins of common faces that projects name (the Text operator's default is
// "Arial"): the same advances and heights, so a line lays out as with the face it names.
// They stand in without a warning, as fontconfig's own aliases make them do, and from the
// own folders first, so that such text too draws the same on every machine.
std::string_view metricTwin(std::string_view familyKey) {
  static const std::map<std::string, std::string, std::less<>> kTwins = {
      {"arial", "liberationsans"},          {"helvetica", "liberationsans"},
      {"couriernew", "liberationmono"},     {"courier", "liberationmono"},
      {"timesnewroman", "liberationserif"}, {"times", "liberationserif"}};
  const auto it = kTwins.find(familyKey);
  return it != kTwins.end() ? std::string_view(it->second) : std::string_view();
}

// Names that ask for a kind of face rather than a face: whatever fontconfig picks for them
// is what was asked for.
bool isGenericFamily(std::string_view family) {
  static const std::set<std::string, std::less<>> kGeneric = {
      "sans", "sans-serif", "serif", "mono", "monospace", "cursive", "fantasy", "system-ui"};
  return kGeneric.count(familyKey(family)) != 0;
}

// "Arial", "Arial Bold", "Arial Bold Italic": the face a line asked for, in a message.
std::string requestedFace(const std::string& family, int32_t styleBits) {
  std::string name = family;
  if ((styleBits & kTextBold) != 0) name += " Bold";
  if ((styleBits & kTextItalic) != 0) name += " Italic";
  return name;
}

const OwnFace* findOwnFace(const std::vector<OwnFace>& ownFaces, const std::string& family,
                           int32_t styleBits) {
  const std::string key = familyKey(family);
  const std::string_view twin = metricTwin(key);
  const bool bold = (styleBits & kTextBold) != 0;
  const bool italic = (styleBits & kTextItalic) != 0;
  for (std::string_view wanted : {std::string_view(key), twin}) {
    if (wanted.empty()) continue;
    for (const OwnFace& face : ownFaces) {
      if (face.bold == bold && face.italic == italic && familyKey(face.family) == wanted) {
        return &face;
      }
    }
  }
  return nullptr;
}

// The nearest own face when fontconfig has none: the family in another style, else the
// style in the first family that has it, else the first face.
const OwnFace* ownStandIn(const std::vector<OwnFace>& ownFaces, const std::string& family,
                          int32_t styleBits) {
  if (ownFaces.empty()) return nullptr;
  const std::string key = familyKey(family);
  for (const OwnFace& face : ownFaces) {
    if (familyKey(face.family) == key) return &face;
  }
  const bool bold = (styleBits & kTextBold) != 0;
  const bool italic = (styleBits & kTextItalic) != 0;
  for (const OwnFace& face : ownFaces) {
    if (face.bold == bold && face.italic == italic) return &face;
  }
  return &ownFaces.front();
}

}  // namespace halvik
