// Wavefront OBJ import (see obj_import.h).
#include "project/obj_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "project/face_triangulation.h"
#include "project/input_file.h"
#include "yaml_support/yaml_support.h"

namespace halvik {

namespace {

// A word of the file as a message quotes it: its start only.
std::string shown(std::string_view word) {
  constexpr size_t kShown = 60;
  return word.size() <= kShown ? std::string(word) : std::string(word.substr(0, kShown)) + "...";
}

// Stands for a reference the file did not give, and also marks a free slot in IndexTable, so an
// index handed out by make() must differ from it.
constexpr uint32_t kNone = UINT32_MAX;
// Marks a computed flat normal in a corner's normal reference.
constexpr uint32_t kFlat = 0x80000000u;
constexpr Color kWhite = {255, 255, 255, 255};

// Zero-based indices into the lists read from the file. texCoord stays kNone when the corner names
// none; a missing normal is replaced by a kFlat reference before corner() sees it.
struct Vertex {
  uint32_t position, texCoord, normal;
};

// The blanks that separate the words of a line (those of the C locale's isspace).
constexpr bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

// First-seen indices of keys of one to three 32-bit words, in one open-addressed table: the
// importer asks it once or more per corner, so it allocates only when it grows.
template <size_t Words>
class IndexTable {
 public:
  using Key = std::array<uint32_t, Words>;

  // The index stored for key, or the one make() returns, stored for it.
  template <class Make>
  uint32_t find(const Key& key, Make&& make) {
    // The table grows before it is more than half full, so probing always meets a free slot and
    // ends. With 64 slots the 32nd key still fits (64 > 64 is false); the next call grows to 128.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash(key) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.index == kNone) {
        // make() runs while slot refers into slots_, so it must not call find() on this same
        // table: a growth there would leave the reference dangling. corner() nests its lookups in
        // separate tables.
        const uint32_t index = make();
        slot = {key, index};
        ++count_;
        return index;
      }
      if (slot.key == key) return slot.index;
    }
  }

 private:
  struct Slot {
    Key key{};
    uint32_t index = kNone;
  };

  static size_t hash(const Key& key) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint32_t word : key) {
      h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 29;
    }
    return size_t(h ^ (h >> 32));
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    // Sizes run 64, 128, 256 and so on; a power of two is what lets size - 1 serve as the mask.
    // Entries are placed again because their position depends on the mask, and their stored
    // indices stay as they were.
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.index == kNone) continue;
      size_t at = hash(slot.key) & mask;
      while (slots_[at].index != kNone) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// from_chars takes no leading '+', so it is dropped first. The whole word must be a number: "1.5x"
// fails, as do "1e99", which a float cannot hold, and "inf" or "nan", which parse but are not
// finite.
bool parseFloat(std::string_view text, float& value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// The encoding of text that is not UTF-8 (nor ASCII), from its byte-order mark or, without
// one, from the NUL bytes beside ASCII characters; nullptr for anything else.
const char* foreignEncoding(std::string_view text) {
  using namespace std::string_view_literals;
  // UTF-32 is tested first because its little-endian mark FF FE 00 00 begins with the UTF-16 mark
  // FF FE.
  if (text.starts_with("\x00\x00\xFE\xFF"sv) || text.starts_with("\xFF\xFE\x00\x00"sv)) {
    return "UTF-32";
  }
  if (text.starts_with("\xFE\xFF"sv) || text.starts_with("\xFF\xFE"sv)) return "UTF-16";
  if (text.size() >= 4) {
    const bool zero[4] = {text[0] == 0, text[1] == 0, text[2] == 0, text[3] == 0};
    // Without a mark, an ASCII first character gives the pattern away: 'v' 0 0 0 or 0 0 0 'v' is
    // UTF-32; below, 'v' 0 or 0 'v' is UTF-16.
    if ((!zero[0] && zero[1] && zero[2] && zero[3]) ||
        (zero[0] && zero[1] && zero[2] && !zero[3])) {
      return "UTF-32";
    }
  }
  if (text.size() >= 2 && (text[0] == 0) != (text[1] == 0)) return "UTF-16";
  return nullptr;
}

// Half steps round up: 0.5 gives 127.5 and so 128. Values outside 0 to 1 are clamped, 1.7 to 255.
uint8_t colorByte(float component) {
  return uint8_t(std::lround(std::clamp(component, 0.0f, 1.0f) * 255.0f));
}

// An OBJ index (1-based, or negative counting back from the end) into a list of size n.
bool resolveIndex(std::string_view text, size_t n, uint32_t& index) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0) return false;
  // With n = 5, "1" gives 0, "5" and "-1" give 4, while "0", "6" and "-6" are refused. n is the
  // length when the face is read, so a face can refer only to statements above it.
  const long long resolved = value > 0 ? value - 1 : (long long)(n) + value;
  if (resolved < 0 || resolved >= (long long)(n)) return false;
  index = uint32_t(resolved);
  return true;
}

// Reads one text into one scene, statement by statement: v, vn and vt fill the file's own lists, f
// turns references into scene corners and faces, and o, g or the end of the text closes the
// object. The counters and lists are not reset by read(), so a reader serves one text. It keeps
// references to the file name and the scene, which must outlive it.
class ObjReader {
 public:
  ObjReader(const std::string& fileName, StoredScene& scene) : fileName_(fileName), scene_(scene) {}

  bool read(std::string_view text) {
    scene_.clear();
    if (const char* encoding = foreignEncoding(text)) {
      error_ = fileName_ + ": " + encoding + " text is not supported; save it as UTF-8";
      return false;
    }
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // One pass over the text: each line cut at its comment, split into words in place.
    size_t next = 0;
    while (next < text.size()) {
      const size_t newline = text.find('\n', next);
      std::string_view line = text.substr(next, newline == text.npos ? text.npos : newline - next);
      next = newline == text.npos ? text.size() : newline + 1;
      ++lineNumber_;
      if (const size_t hash = line.find('#'); hash != line.npos) line = line.substr(0, hash);
      if (line.find('\0') != line.npos) return fail("found a NUL byte; OBJ files are text");
      args_.clear();
      for (size_t at = 0;;) {
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at == line.size()) break;
        const size_t start = at;
        while (at < line.size() && !isBlank(line[at])) ++at;
        args_.push_back(line.substr(start, at - start));
      }
      if (args_.empty()) continue;
      // Counts ignored keywords too, so that a file of comments and blank lines is told apart
      // below from one that has statements but no faces.
      ++statements_;
      const std::string_view keyword = args_.front();
      if (!statement(keyword, std::span<const std::string_view>(args_).subspan(1))) return false;
    }
    // Objects are closed by the next o or g, so the last one has to be closed here or its faces
    // would belong to no object.
    finishObject();
    if (scene_.objectCount() == 0) {
      if (statements_ == 0) {
        error_ = fileName_ + ": empty file (no faces)";
        return false;
      }
      if (faces_ > 0) {
        error_ = fileName_ + ": no face has an area (" + std::to_string(faces_) +
                 (faces_ == 1 ? " face)" : " faces)");
        return false;
      }
      return fail("expected at least one face (f)");
    }
    return true;
  }

  const std::string& error() const { return error_; }

  // One line per kind of problem, at the first line where it was seen, in line order.
  std::vector<std::string> warnings() const {
    std::vector<const Notice*> seen;
    for (const Notice* notice : {&clamped_, &noArea_, &crossing_, &tooComplex_}) {
      if (notice->count > 0) seen.push_back(notice);
    }
    std::sort(seen.begin(), seen.end(),
              [](const Notice* a, const Notice* b) { return a->line < b->line; });
    std::vector<std::string> lines;
    for (const Notice* notice : seen) {
      std::string line =
          fileName_ + ":" + std::to_string(notice->line) + ": warning: " + notice->message;
      if (notice->count > 1) line += " (" + std::to_string(notice->count) + " in all)";
      lines.push_back(std::move(line));
    }
    return lines;
  }

 private:
  // A kind of problem that the import works around: where it was first seen, how often.
  struct Notice {
    int line = 0;
    size_t count = 0;
    std::string message;
  };

  void note(Notice& notice, const std::string& message) {
    if (notice.count++ > 0) return;
    notice.line = lineNumber_;
    notice.message = message;
  }

  bool fail(const std::string& message) {
    error_ = fileName_ + ":" + std::to_string(lineNumber_) + ": " + message;
    return false;
  }

  bool floats(std::span<const std::string_view> args, float* out, const char* expected) {
    for (size_t i = 0; i < args.size(); ++i) {
      if (!parseFloat(args[i], out[i])) {
        return fail(std::string("expected ") + expected + ", found '" + shown(args[i]) + "'");
      }
    }
    return true;
  }

  bool statement(std::string_view keyword, std::span<const std::string_view> args) {
    float v[6] = {0, 0, 0, 1, 1, 1};
    const size_t n = args.size();
    if (keyword == "v") {
      // x y z, x y z w (a weight, unused), or x y z r g b (a colour, components 0 to 1).
      const char* expected = "a position: v x y z [r g b]";
      if (n != 3 && n != 4 && n != 6) return fail(std::string("expected ") + expected);
      if (!floats(args, v, expected)) return false;
      positions_.push_back({v[0], v[1], v[2]});
      if (n == 6) {
        if (std::any_of(v + 3, v + 6, [](float c) { return c < 0.0f || c > 1.0f; })) {
          note(clamped_, "colour components outside 0 to 1 were clamped");
        }
        // Earlier positions without a colour are filled with white so that the indices of both
        // lists agree. If the fourth position is the first coloured one, three whites go in before
        // it. Later uncoloured positions add nothing; corner() treats them as white.
        positionColors_.resize(positions_.size() - 1, kWhite);
        positionColors_.push_back({colorByte(v[3]), colorByte(v[4]), colorByte(v[5]), 255});
      }
    } else if (keyword == "vn") {
      if (n != 3) return fail("expected a normal: vn x y z");
      if (!floats(args, v, "a normal: vn x y z")) return false;
      normals_.push_back({v[0], v[1], v[2]});
    } else if (keyword == "vt") {
      if (n < 1 || n > 3) return fail("expected a texture coordinate: vt u [v]");
      if (!floats(args, v, "a texture coordinate: vt u [v]")) return false;
      texCoords_.push_back({v[0], n > 1 ? v[1] : 0.0f});
    } else if (keyword == "f") {
      return face(args);
    } else if (keyword == "o" || keyword == "g") {
      // The name after o or g is not used. Other keywords fall through to success, which is how
      // materials, lines and smoothing groups are skipped.
      finishObject();
    }
    return true;
  }

  bool face(std::span<const std::string_view> args) {
    if (args.size() < 3) return fail("expected a face of at least 3 corners: f v/vt/vn ...");
    std::vector<Vertex>& vertices = vertices_;
    vertices.clear();
    for (const std::string_view arg : args) {
      Vertex vertex{kNone, kNone, kNone};
      std::string_view parts[3];
      size_t count = 0, start = 0;
      // Cuts the corner at its slashes: "7//3" gives "7", "" and "3", while "7/2" gives two parts.
      // An empty second or third part counts as not given and leaves kNone.
      while (count < 3) {
        const size_t slash = arg.find('/', start);
        parts[count++] = arg.substr(start, slash == arg.npos ? arg.npos : slash - start);
        if (slash == arg.npos) break;
        start = slash + 1;
      }
      if (!resolveIndex(parts[0], positions_.size(), vertex.position)) {
        return fail("expected a corner v, v/vt, v//vn or v/vt/vn with existing indices, found '" +
                    shown(arg) + "'");
      }
      if (count > 1 && !parts[1].empty() &&
          !resolveIndex(parts[1], texCoords_.size(), vertex.texCoord)) {
        return fail("corner '" + std::string(arg) +
                    "' names a texture coordinate that does not exist");
      }
      if (count > 2 && !parts[2].empty() &&
          !resolveIndex(parts[2], normals_.size(), vertex.normal)) {
        return fail("corner '" + std::string(arg) + "' names a normal that does not exist");
      }
      vertices.push_back(vertex);
    }
    // Newell's normal for corners without one.
    uint32_t flat = kNone;
    for (Vertex& vertex : vertices) {
      if (vertex.normal != kNone) continue;
      // Computed at most once per face and shared by its corners that lack a normal; corners that
      // name one keep it.
      if (flat == kNone) flat = faceNormal(vertices);
      vertex.normal = flat;
    }
    // Counted before splitting can drop the face, so read() can tell a file whose faces have no
    // area from one without faces.
    ++faces_;
    if (vertices.size() <= 4) {
      uint32_t corners[4];
      for (size_t i = 0; i < vertices.size(); ++i) corners[i] = corner(vertices[i]);
      addFace(std::span<const uint32_t>(corners, vertices.size()));
      return true;
    }
    // The mesh draws triangles and quads only: larger faces are split in their own plane.
    std::vector<Float3> points;
    points.reserve(vertices.size());
    // points runs parallel to vertices, so the triangle indices that come back select corners with
    // their texture coordinates and normals. A flat normal was taken from the whole face above, so
    // the triangles share it.
    for (const Vertex& vertex : vertices) points.push_back(positions_[vertex.position]);
    const FaceTriangles split = triangulateFace(points);
    const std::string corners = "a face of " + std::to_string(vertices.size()) + " corners";
    switch (split.split) {
      case FaceSplit::Exact:
        break;
      case FaceSplit::NoArea:
        note(noArea_, corners + " has no area and was left out");
        break;
      case FaceSplit::CrossesItself:
        note(crossing_, corners + " crosses itself and may draw wrong");
        break;
      case FaceSplit::TooComplex:
        note(tooComplex_, corners + " is too large to split exactly; part of it is a fan and " +
                              "may draw wrong");
        break;
    }
    for (const std::array<uint32_t, 3>& triangle : split.triangles) {
      const uint32_t list[3] = {corner(vertices[triangle[0]]), corner(vertices[triangle[1]]),
                                corner(vertices[triangle[2]])};
      addFace(list);
    }
    return true;
  }

  void addFace(std::span<const uint32_t> corners) {
    scene_.addFace(corners);
    objectFaces_.push_back(uint32_t(scene_.faceCount() - 1));
  }

  // The face's flat normal (normalised; (0, 0, 1) when the face has no area) as a
  // corner's normal reference: kFlat | its index among the computed normals.
  uint32_t faceNormal(const std::vector<Vertex>& vertices) {
    // Summed in double to lose less in the differences. The sum's length is twice the area: for
    // the unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0) it is (0, 0, 2), which normalises to (0,
    // 0, 1).
    double n[3] = {0, 0, 0};
    for (size_t i = 0; i < vertices.size(); ++i) {
      const Float3& a = positions_[vertices[i].position];
      const Float3& b = positions_[vertices[(i + 1) % vertices.size()].position];
      n[0] += (double(a.y) - b.y) * (double(a.z) + b.z);
      n[1] += (double(a.z) - b.z) * (double(a.x) + b.x);
      n[2] += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const Float3 normal =
        length > 0 ? Float3{float(n[0] / length), float(n[1] / length), float(n[2] / length)}
                   : Float3{0, 0, 1};
    const std::array<uint32_t, 3> key = {bitsOf(normal.x), bitsOf(normal.y), bitsOf(normal.z)};
    return flatNormals_.find(key, [&] {
      flatList_.push_back(normal);
      return kFlat | uint32_t(flatList_.size() - 1);
    });
  }

  static uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }

  uint32_t corner(const Vertex& v) {
    // A triple seen before returns its existing corner. A new one copies into the scene just the
    // position, normal, texture coordinate and colour not copied yet, so entries of the file that
    // no face uses are left out, and scene order is the order of first use.
    return corners_.find({v.position, v.texCoord, v.normal}, [&] {
      const uint32_t position = usedPositions_.find({v.position}, [&] {
        scene_.positions.push_back(positions_[v.position]);
        return uint32_t(scene_.positions.size() - 1);
      });
      // The key is the reference, not the value: two equal vn lines stay two normals. The top bit
      // keeps flat references apart from file indices.
      const uint32_t normal = usedNormals_.find({v.normal}, [&] {
        scene_.normals.push_back((v.normal & kFlat) != 0 ? flatList_[v.normal & ~kFlat]
                                                         : normals_[v.normal]);
        return uint32_t(scene_.normals.size() - 1);
      });
      // kNone is a valid key here, since a free slot is recognised by its index, so corners
      // without a coordinate share one (0, 0) entry.
      const uint32_t tex = usedTexCoords_.find({v.texCoord}, [&] {
        scene_.texCoords.push_back(v.texCoord == kNone ? Float2{0, 0} : texCoords_[v.texCoord]);
        return uint32_t(scene_.texCoords.size() - 1);
      });
      const Color color =
          v.position < positionColors_.size() ? positionColors_[v.position] : kWhite;
      // Colours are keyed by packed value, so equal colours of different positions share an entry.
      const uint32_t colorIndex = usedColors_.find({color.packed()}, [&] {
        scene_.colors.push_back(color);
        return uint32_t(scene_.colors.size() - 1);
      });
      const uint32_t texList[1] = {tex};
      scene_.addCorner(position, normal, colorIndex, texList);
      return uint32_t(scene_.corners.size() - 1);
    });
  }

  void finishObject() {
    if (objectFaces_.empty()) return;
    scene_.addObject(objectFaces_);
    objectFaces_.clear();
  }

  const std::string& fileName_;
  StoredScene& scene_;
  std::string error_;
  int lineNumber_ = 0;
  size_t statements_ = 0, faces_ = 0;
  Notice clamped_, noArea_, crossing_, tooComplex_;
  std::vector<Float3> positions_, normals_, flatList_;
  std::vector<Color> positionColors_;  // as long as positions_ up to the last coloured one
  std::vector<Float2> texCoords_;
  std::vector<uint32_t> objectFaces_;
  std::vector<std::string_view> args_;  // the words of the line being read
  std::vector<Vertex> vertices_;        // the corners of the face being read
  IndexTable<3> corners_, flatNormals_;
  IndexTable<1> usedPositions_, usedNormals_, usedTexCoords_, usedColors_;
};

}  // namespace

bool importObj(std::string_view text, const std::string& fileName, StoredScene& scene,
               std::string& error, std::vector<std::string>* warnings) {
  ObjReader reader(fileName, scene);
  // Control characters of the file are shown, not sent to the terminal.
  if (!reader.read(text)) {
    error = yaml_support::printable(reader.error());
    return false;
  }
  // Reached on success only: after a failure the caller's warnings are left untouched.
  if (warnings != nullptr) {
    *warnings = reader.warnings();
    for (std::string& warning : *warnings) warning = yaml_support::printable(warning);
  }
  return true;
}

bool importObjFile(const std::string& path, StoredScene& scene, std::string& error,
                   std::vector<std::string>* warnings) {
  std::string text, reason;
  if (!readInputFile(path, kObjFileLimit, text, reason)) {
    error = path + ": cannot read the mesh: " + reason;
    return false;
  }
  return importObj(text, path, scene, error, warnings);
}

}  // namespace halvik
