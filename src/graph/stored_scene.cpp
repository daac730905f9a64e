// Decoding, encoding and validation of the stored-scene record.
#include "graph/stored_scene.h"

#include "graph/stream_reader.h"

namespace halvik {

namespace {

// Assembles a little-endian word byte by byte, so p needs no alignment and the host's byte order
// does not matter; bytes 01 02 00 00 give 513. Each byte is widened to uint32_t before its shift,
// because a promoted int would overflow for a top byte of 0x80 or more. The caller must ensure
// that four bytes are readable at p.
uint32_t wordAt(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A count read with StreamReader::readCount; a negative word is remembered for writing back.
uint32_t readSceneCount(StreamReader& reader, StoredScene& scene, size_t minElementBytes,
                        const char* what, StoredScene::CountSite site, size_t element) {
  const size_t at = reader.cursor();
  const int32_t n = reader.readCount(minElementBytes, what);
  // After a failure the count is 0, so callers resize to nothing and take no bytes, and can leave
  // the test of reader.ok() for later.
  if (!reader.ok()) return 0;
  if (n == 0) {
    // readCount gives 0 for a zero word and for a negative one, so the raw word is looked up again
    // at the position noted before the read. A word of -1 is recorded with its site and element,
    // while a plain 0 leaves no entry.
    const int32_t word = static_cast<int32_t>(wordAt(reader.bytes().data() + at));
    if (word != 0) scene.negativeCounts.push_back({site, uint32_t(element), word});
  }
  return static_cast<uint32_t>(n);
}

// Takes n bytes that a checked count has already guaranteed to be there.
const uint8_t* takeBytes(StreamReader& reader, size_t n) {
  // The pointer leads into the reader's own bytes without a copy, so it must not outlive them.
  // When n is 0 the cursor stays where it is and nothing may be read through the pointer.
  const uint8_t* p = reader.bytes().data() + reader.cursor();
  reader.setCursor(reader.cursor() + n);
  return p;
}

float floatAt(const uint8_t* p) {
  return floatFromBits(wordAt(p));
}

// Fills a list the caller has already sized: out.size() decides how many bytes are consumed, so
// that size has to come from a count checked with the same 12-byte minimum.
void readFloat3s(StreamReader& reader, std::vector<Float3>& out) {
  const uint8_t* p = takeBytes(reader, out.size() * 12);
  for (Float3& v : out) {
    v = Float3{floatAt(p), floatAt(p + 4), floatAt(p + 8)};
    p += 12;
  }
}

// Writes the count of a list, or the negative word it was read with when it was empty.
class CountWriter {
 public:
  CountWriter(StreamWriter& writer, const StoredScene& scene) : writer_(writer), scene_(scene) {}
  // negativeCounts is in stream order and next_ marks the first entry not yet written, so one
  // comparison per empty list is enough. This works only if the sites are visited in the order in
  // which readStoredScene records them. If faces 1 and 4 were read with the word -1, face 1 gets
  // -1 back, next_ then waits for face 4, and another empty face in between gets a plain 0.
  void write(uint32_t n, StoredScene::CountSite site, size_t element) {
    if (n == 0 && next_ < scene_.negativeCounts.size()) {
      const StoredScene::NegativeCount& c = scene_.negativeCounts[next_];
      if (c.site == site && c.element == element) {
        writer_.writeI32(c.word);
        ++next_;
        return;
      }
    }
    writer_.writeU32(n);
  }

 private:
  StreamWriter& writer_;
  const StoredScene& scene_;
  size_t next_ = 0;
};

}  // namespace

void StoredScene::addCorner(uint32_t position, uint32_t normal, uint32_t color,
                            std::span<const uint32_t> tex) {
  // texFirst is the size of the index array before tex is appended, so this step has to precede
  // the insert. With 5 indices stored and 2 given, the corner gets texFirst 5 and texCount 2.
  corners.push_back(
      {position, normal, color, uint32_t(cornerTexIndices.size()), uint32_t(tex.size())});
  cornerTexIndices.insert(cornerTexIndices.end(), tex.begin(), tex.end());
}

void StoredScene::addFace(std::span<const uint32_t> cornerIndices) {
  faceCorners.insert(faceCorners.end(), cornerIndices.begin(), cornerIndices.end());
  // The size after the append ends this face and starts the next one: faces of 3 and then 4
  // corners leave faceOffsets at 0, 3, 7.
  faceOffsets.push_back(uint32_t(faceCorners.size()));
}

void StoredScene::addObject(std::span<const uint32_t> faceIndices) {
  objectFaces.insert(objectFaces.end(), faceIndices.begin(), faceIndices.end());
  objectOffsets.push_back(uint32_t(objectFaces.size()));
}

void StoredScene::clear() {
  positions.clear();
  normals.clear();
  colors.clear();
  texCoords.clear();
  corners.clear();
  cornerTexIndices.clear();
  // The leading 0 has to be put back, because faceCount() subtracts one from the size and would
  // wrap around to a huge number on an empty array.
  faceOffsets.assign(1, 0);
  faceCorners.clear();
  objectOffsets.assign(1, 0);
  objectFaces.clear();
  negativeCounts.clear();
}

bool readStoredScene(StreamReader& reader, StoredScene& scene) {
  using Site = StoredScene::CountSite;
  scene.clear();
  if (!reader.ok()) return false;

  uint32_t n = readSceneCount(reader, scene, 12, "a position count", Site::Positions, 0);
  scene.positions.resize(n);
  readFloat3s(reader, scene.positions);

  n = readSceneCount(reader, scene, 12, "a normal count", Site::Normals, 0);
  scene.normals.resize(n);
  readFloat3s(reader, scene.normals);

  n = readSceneCount(reader, scene, 4, "a colour count", Site::Colors, 0);
  scene.colors.resize(n);
  const uint8_t* rgba = takeBytes(reader, size_t(n) * 4);
  for (Color& v : scene.colors) {
    v = Color{rgba[0], rgba[1], rgba[2], rgba[3]};
    rgba += 4;
  }

  n = readSceneCount(reader, scene, 8, "a texture-coordinate count", Site::TexCoords, 0);
  scene.texCoords.resize(n);
  const uint8_t* t = takeBytes(reader, size_t(n) * 8);
  for (Float2& v : scene.texCoords) {
    v = Float2{floatAt(t), floatAt(t + 4)};
    t += 8;
  }

  // Sixteen bytes is the smallest corner: three indices and the count of its own list. The check
  // does not cover what those lists hold, so a read inside the loop can still fail, and the loop
  // condition stops it there.
  n = readSceneCount(reader, scene, 16, "a corner count", Site::Corners, 0);
  scene.corners.resize(n);
  for (uint32_t i = 0; i < n && reader.ok(); ++i) {
    StoredCorner& c = scene.corners[i];
    c.positionIndex = reader.readU32("a corner's position index");
    c.normalIndex = reader.readU32("a corner's normal index");
    c.colorIndex = reader.readU32("a corner's colour index");
    const uint32_t m =
        readSceneCount(reader, scene, 4, "a corner's texture-coordinate count", Site::CornerTex, i);
    c.texFirst = uint32_t(scene.cornerTexIndices.size());
    c.texCount = m;
    if (m > 0) {
      const uint8_t* p = takeBytes(reader, size_t(m) * 4);
      for (uint32_t k = 0; k < m; ++k) scene.cornerTexIndices.push_back(wordAt(p + 4 * k));
    }
  }

  n = readSceneCount(reader, scene, 4, "a face count", Site::Faces, 0);
  scene.faceOffsets.reserve(size_t(n) + 1);
  for (uint32_t i = 0; i < n && reader.ok(); ++i) {
    const uint32_t m =
        readSceneCount(reader, scene, 4, "a face's corner count", Site::FaceCorners, i);
    if (m > 0) {
      const uint8_t* p = takeBytes(reader, size_t(m) * 4);
      for (uint32_t k = 0; k < m; ++k) scene.faceCorners.push_back(wordAt(p + 4 * k));
    }
    // Pushed for an empty list as well, repeating the previous offset; otherwise every later face
    // would move down by one index.
    scene.faceOffsets.push_back(uint32_t(scene.faceCorners.size()));
  }

  n = readSceneCount(reader, scene, 4, "an object count", Site::Objects, 0);
  scene.objectOffsets.reserve(size_t(n) + 1);
  for (uint32_t i = 0; i < n && reader.ok(); ++i) {
    const uint32_t m =
        readSceneCount(reader, scene, 4, "an object's face count", Site::ObjectFaces, i);
    if (m > 0) {
      const uint8_t* p = takeBytes(reader, size_t(m) * 4);
      for (uint32_t k = 0; k < m; ++k) scene.objectFaces.push_back(wordAt(p + 4 * k));
    }
    scene.objectOffsets.push_back(uint32_t(scene.objectFaces.size()));
  }

  // A failed read leaves no half-filled scene behind.
  if (!reader.ok()) scene.clear();
  return reader.ok();
}

void writeStoredScene(StreamWriter& writer, const StoredScene& scene) {
  using Site = StoredScene::CountSite;
  // One CountWriter serves the whole record, since its place in negativeCounts carries over from
  // list to list.
  CountWriter counts(writer, scene);
  counts.write(uint32_t(scene.positions.size()), Site::Positions, 0);
  for (const Float3& p : scene.positions) {
    writer.writeF32(p.x);
    writer.writeF32(p.y);
    writer.writeF32(p.z);
  }
  counts.write(uint32_t(scene.normals.size()), Site::Normals, 0);
  for (const Float3& p : scene.normals) {
    writer.writeF32(p.x);
    writer.writeF32(p.y);
    writer.writeF32(p.z);
  }
  counts.write(uint32_t(scene.colors.size()), Site::Colors, 0);
  for (const Color& c : scene.colors) writer.writeU32(c.packed());
  counts.write(uint32_t(scene.texCoords.size()), Site::TexCoords, 0);
  for (const Float2& t : scene.texCoords) {
    writer.writeF32(t.x);
    writer.writeF32(t.y);
  }
  counts.write(uint32_t(scene.corners.size()), Site::Corners, 0);
  for (size_t i = 0; i < scene.corners.size(); ++i) {
    const StoredCorner& c = scene.corners[i];
    writer.writeU32(c.positionIndex);
    writer.writeU32(c.normalIndex);
    writer.writeU32(c.colorIndex);
    counts.write(c.texCount, Site::CornerTex, i);
    for (uint32_t t : scene.cornerTex(i)) writer.writeU32(t);
  }
  counts.write(uint32_t(scene.faceCount()), Site::Faces, 0);
  for (size_t f = 0; f < scene.faceCount(); ++f) {
    const auto list = scene.faceCornerList(f);
    counts.write(uint32_t(list.size()), Site::FaceCorners, f);
    for (uint32_t c : list) writer.writeU32(c);
  }
  counts.write(uint32_t(scene.objectCount()), Site::Objects, 0);
  for (size_t o = 0; o < scene.objectCount(); ++o) {
    const auto list = scene.objectFaceList(o);
    counts.write(uint32_t(list.size()), Site::ObjectFaces, o);
    for (uint32_t f : list) writer.writeU32(f);
  }
}

std::string validateStoredScene(const StoredScene& scene) {
  // Face 2 naming corner 9 when there are 8 corners gives "stored scene: face 2 refers to entry 9
  // of a list of 8".
  auto outOfRange = [](const char* what, size_t owner, uint32_t index, size_t size) {
    return std::string(what) + " " + std::to_string(owner) + " refers to entry " +
           std::to_string(index) + " of a list of " + std::to_string(size);
  };
  for (size_t i = 0; i < scene.corners.size(); ++i) {
    const StoredCorner& c = scene.corners[i];
    if (c.positionIndex >= scene.positions.size())
      return outOfRange("stored scene: position of corner", i, c.positionIndex,
                        scene.positions.size());
    if (c.normalIndex >= scene.normals.size())
      return outOfRange("stored scene: normal of corner", i, c.normalIndex, scene.normals.size());
    if (c.colorIndex >= scene.colors.size())
      return outOfRange("stored scene: colour of corner", i, c.colorIndex, scene.colors.size());
    for (uint32_t t : scene.cornerTex(i)) {
      if (t >= scene.texCoords.size())
        return outOfRange("stored scene: texture coordinate of corner", i, t,
                          scene.texCoords.size());
    }
  }
  for (size_t f = 0; f < scene.faceCount(); ++f) {
    const auto list = scene.faceCornerList(f);
    if (list.size() < 3)
      return "stored scene: face " + std::to_string(f) + " has " + std::to_string(list.size()) +
             " corners, fewer than 3";
    for (uint32_t c : list) {
      if (c >= scene.corners.size())
        return outOfRange("stored scene: face", f, c, scene.corners.size());
    }
  }
  // This pass indexes scene.corners with c untested, which relies on the face pass above having
  // returned already for a corner out of range. The face index f is new here, so it is tested
  // before its list is taken.
  for (size_t o = 0; o < scene.objectCount(); ++o) {
    bool known = false;
    uint32_t sets = 0;
    for (uint32_t f : scene.objectFaceList(o)) {
      if (f >= scene.faceCount())
        return outOfRange("stored scene: object", o, f, scene.faceCount());
      for (uint32_t c : scene.faceCornerList(f)) {
        const uint32_t count = scene.corners[c].texCount;
        // The first corner met sets the number that the object's other corners must match, across
        // all its faces. Two faces with 1, 1, 1 and 1, 2, 1 sets fail at the fifth corner. An
        // object without faces passes.
        if (!known) {
          known = true;
          sets = count;
        }
        if (count != sets)
          return "stored scene: the corners of object " + std::to_string(o) + " have " +
                 std::to_string(sets) + " and " + std::to_string(count) +
                 " texture-coordinate sets";
        if (count > 2)
          return "stored scene: object " + std::to_string(o) + " uses " + std::to_string(count) +
                 " texture-coordinate sets, more than 2";
      }
    }
  }
  return {};
}

}  // namespace halvik
