// Choosing a face by the name of its family, as the text rasteriser does (see
// text_rasterizer.h): how family names compare, which faces stand in for which, and which of
// the rasteriser's own faces a line gets. Names and rules only; opening and drawing the faces
// is the rasteriser's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvik {

// A face in one of the rasteriser's own font folders.
struct OwnFace {
  std::string file;
  int index = 0;
  std::string family;
  bool bold = false;
  bool italic = false;
};

// Family names compare as fontconfig compares them: without blanks, ignoring ASCII case.
std::string familyKey(std::string_view family);

// The metric twin of a common face that projects name ("arial" -> "liberationsans"), by
// family key; empty when it has none.
std::string_view metricTwin(std::string_view familyKey);

// Names that ask for a kind of face rather than a face ("sans-serif", "monospace").
bool isGenericFamily(std::string_view family);

// "Arial", "Arial Bold", "Arial Bold Italic": the face a line asked for (TextStyle bits), in a
// message.
std::string requestedFace(const std::string& family, int32_t styleBits);

// The own face of that family (or its metric twin) in that style; null when there is none.
const OwnFace* findOwnFace(const std::vector<OwnFace>& faces, const std::string& family,
                           int32_t styleBits);

// The nearest own face when fontconfig has none: the family in another style, else the style
// in the first family that has it, else the first face; null without own faces.
const OwnFace* ownStandIn(const std::vector<OwnFace>& faces, const std::string& family,
                          int32_t styleBits);

}  // namespace halvik
