// StoredScene: the decoded stored-scene record of an ExternalScene node (shared lists of
// positions, normals, colours and texture coordinates; corners joining them; faces as lists
// of corners; objects as lists of faces).
//
// The records are the bulk of a project stream, so everything is held in flat arrays: the
// variable-length lists (a corner's texture-coordinate indices, a face's corners, an
// object's faces) are ranges into one shared index array each, and decoding makes a handful
// of allocations per scene, not one per element.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/value_types.h"

namespace halvik {

class StreamReader;
class StreamWriter;

struct StoredCorner {
  uint32_t positionIndex = 0;
  uint32_t normalIndex = 0;
  uint32_t colorIndex = 0;
  uint32_t texFirst = 0;  // first entry in StoredScene::cornerTexIndices
  uint32_t texCount = 0;  // one texture-coordinate index per texture-coordinate set
};

struct StoredScene {
  std::vector<Float3> positions;
  std::vector<Float3> normals;
  std::vector<Color> colors;
  std::vector<Float2> texCoords;

  std::vector<StoredCorner> corners;
  std::vector<uint32_t> cornerTexIndices;

  // Face f is faceCorners[faceOffsets[f] .. faceOffsets[f + 1]); faceOffsets has one entry
  // more than there are faces (it starts with 0). The same holds for objects.
  std::vector<uint32_t> faceOffsets{0};
  std::vector<uint32_t> faceCorners;
  std::vector<uint32_t> objectOffsets{0};
  std::vector<uint32_t> objectFaces;

  // Counts are signed in the stream and a negative count means none; the words of such
  // counts are kept here, in stream order, so that writing a scene back gives the bytes it
  // was read from. Empty for every scene the tools write themselves.
  enum class CountSite : uint8_t {
    Positions,
    Normals,
    Colors,
    TexCoords,
    Corners,
    Faces,
    Objects,
    CornerTex,    // element = corner index
    FaceCorners,  // element = face index
    ObjectFaces,  // element = object index
  };
  struct NegativeCount {
    CountSite site;
    uint32_t element;
    int32_t word;
  };
  std::vector<NegativeCount> negativeCounts;

  size_t faceCount() const { return faceOffsets.size() - 1; }
  size_t objectCount() const { return objectOffsets.size() - 1; }

  std::span<const uint32_t> cornerTex(size_t corner) const {
    const StoredCorner& c = corners[corner];
    return std::span<const uint32_t>(cornerTexIndices).subspan(c.texFirst, c.texCount);
  }
  std::span<const uint32_t> faceCornerList(size_t face) const {
    return std::span<const uint32_t>(faceCorners)
        .subspan(faceOffsets[face], faceOffsets[face + 1] - faceOffsets[face]);
  }
  std::span<const uint32_t> objectFaceList(size_t object) const {
    return std::span<const uint32_t>(objectFaces)
        .subspan(objectOffsets[object], objectOffsets[object + 1] - objectOffsets[object]);
  }

  // Builders for writers and tests.
  void addCorner(uint32_t position, uint32_t normal, uint32_t color, std::span<const uint32_t> tex);
  void addFace(std::span<const uint32_t> cornerIndices);
  void addObject(std::span<const uint32_t> faceIndices);

  void clear();
};

// Reads one stored-scene record at the reader's cursor into scene (which is cleared first).
// Every count is checked against the bytes left before anything is allocated, so a corrupt
// count fails the reader instead of allocating. Returns reader.ok().
bool readStoredScene(StreamReader& reader, StoredScene& scene);

void writeStoredScene(StreamWriter& writer, const StoredScene& scene);

// Consistency of an untrusted scene: every index designates an entry of its list, every
// face has at least 3 corners, and the corners of each object agree on the number of
// texture-coordinate sets, which is at most 2. Returns the first problem as a message, or
// an empty string when the scene is sound.
std::string validateStoredScene(const StoredScene& scene);

}  // namespace halvik
