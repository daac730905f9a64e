// Wavefront OBJ import (see obj_import.h).
#include "project/obj_import.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

namespace halvik {

namespace {

constexpr uint32_t kNone = UINT32_MAX;
// Marks a computed flat normal in a corner's normal reference.
constexpr uint32_t kFlat = 0x80000000u;

struct Vertex {
  uint32_t position, texCoord, normal;
};

bool parseFloat(std::string_view text, float& value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// An OBJ index (1-based, or negative counting back from the end) into a list of size n.
bool resolveIndex(std::string_view text, size_t n, uint32_t& index) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0) return false;
  const long long resolved = value > 0 ? value - 1 : (long long)(n) + value;
  if (resolved < 0 || resolved >= (long long)(n)) return false;
  index = uint32_t(resolved);
  return true;
}

class ObjReader {
 public:
  ObjReader(const std::string& fileName, StoredScene& scene) : fileName_(fileName), scene_(scene) {}

  bool read(std::string_view text) {
    scene_.clear();
    scene_.colors.push_back({255, 255, 255, 255});
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
      ++lineNumber_;
      if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
      std::istringstream words(line);
      std::string keyword;
      if (!(words >> keyword)) continue;
      std::vector<std::string> args;
      for (std::string w; words >> w;) args.push_back(w);
      if (!statement(keyword, args)) return false;
    }
    finishObject();
    if (scene_.objectCount() == 0) return fail("expected at least one face (f)");
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& message) {
    error_ = fileName_ + ":" + std::to_string(lineNumber_) + ": " + message;
    return false;
  }

  bool floats(const std::vector<std::string>& args, size_t low, size_t high, float* out,
              const char* expected) {
    if (args.size() < low || args.size() > high) return fail(std::string("expected ") + expected);
    for (size_t i = 0; i < args.size(); ++i) {
      if (!parseFloat(args[i], out[i])) {
        return fail(std::string("expected ") + expected + ", found '" + args[i] + "'");
      }
    }
    return true;
  }

  bool statement(const std::string& keyword, const std::vector<std::string>& args) {
    float v[4] = {0, 0, 0, 1};
    if (keyword == "v") {
      if (!floats(args, 3, 4, v, "a position: v x y z")) return false;
      positions_.push_back({v[0], v[1], v[2]});
    } else if (keyword == "vn") {
      if (!floats(args, 3, 3, v, "a normal: vn x y z")) return false;
      normals_.push_back({v[0], v[1], v[2]});
    } else if (keyword == "vt") {
      if (!floats(args, 1, 3, v, "a texture coordinate: vt u [v]")) return false;
      texCoords_.push_back({v[0], args.size() > 1 ? v[1] : 0.0f});
    } else if (keyword == "f") {
      return face(args);
    } else if (keyword == "o" || keyword == "g") {
      finishObject();
    }
    return true;
  }

  bool face(const std::vector<std::string>& args) {
    if (args.size() < 3) return fail("expected a face of at least 3 corners: f v/vt/vn ...");
    std::vector<Vertex> vertices;
    for (const std::string& arg : args) {
      Vertex vertex{kNone, kNone, kNone};
      std::string_view parts[3];
      size_t count = 0, start = 0;
      while (count < 3) {
        const size_t slash = arg.find('/', start);
        parts[count++] = std::string_view(arg).substr(
            start, slash == std::string::npos ? arg.npos : slash - start);
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
      if (!resolveIndex(parts[0], positions_.size(), vertex.position)) {
        return fail("expected a corner v, v/vt, v//vn or v/vt/vn with existing indices, found '" +
                    arg + "'");
      }
      if (count > 1 && !parts[1].empty() &&
          !resolveIndex(parts[1], texCoords_.size(), vertex.texCoord)) {
        return fail("corner '" + arg + "' names a texture coordinate that does not exist");
      }
      if (count > 2 && !parts[2].empty() &&
          !resolveIndex(parts[2], normals_.size(), vertex.normal)) {
        return fail("corner '" + arg + "' names a normal that does not exist");
      }
      vertices.push_back(vertex);
    }
    // Newell's normal for corners without one.
    uint32_t flat = kNone;
    for (Vertex& vertex : vertices) {
      if (vertex.normal != kNone) continue;
      if (flat == kNone) flat = faceNormal(vertices);
      vertex.normal = flat;
    }
    std::vector<uint32_t> corners;
    for (const Vertex& vertex : vertices) corners.push_back(corner(vertex));
    scene_.addFace(corners);
    objectFaces_.push_back(uint32_t(scene_.faceCount() - 1));
    return true;
  }

  // The face's flat normal (normalised; (0, 0, 1) when the face has no area) as a
  // corner's normal reference: kFlat | its index among the computed normals.
  uint32_t faceNormal(const std::vector<Vertex>& vertices) {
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
    return sceneIndex(flatNormals_, key, [&] {
      flatList_.push_back(normal);
      return kFlat | uint32_t(flatList_.size() - 1);
    });
  }

  static uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }

  template <class Key, class Make>
  static uint32_t sceneIndex(std::map<Key, uint32_t>& map, const Key& key, Make&& make) {
    const auto at = map.find(key);
    if (at != map.end()) return at->second;
    const uint32_t index = make();
    map.emplace(key, index);
    return index;
  }

  uint32_t corner(const Vertex& v) {
    const auto key = std::make_tuple(v.position, v.texCoord, v.normal);
    return sceneIndex(corners_, key, [&] {
      const uint32_t position = sceneIndex(usedPositions_, v.position, [&] {
        scene_.positions.push_back(positions_[v.position]);
        return uint32_t(scene_.positions.size() - 1);
      });
      const uint32_t normal = sceneIndex(usedNormals_, v.normal, [&] {
        scene_.normals.push_back((v.normal & kFlat) != 0 ? flatList_[v.normal & ~kFlat]
                                                         : normals_[v.normal]);
        return uint32_t(scene_.normals.size() - 1);
      });
      const uint32_t tex = sceneIndex(usedTexCoords_, v.texCoord, [&] {
        scene_.texCoords.push_back(v.texCoord == kNone ? Float2{0, 0} : texCoords_[v.texCoord]);
        return uint32_t(scene_.texCoords.size() - 1);
      });
      const uint32_t texList[1] = {tex};
      scene_.addCorner(position, normal, 0, texList);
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
  std::vector<Float3> positions_, normals_, flatList_;
  std::vector<Float2> texCoords_;
  std::vector<uint32_t> objectFaces_;
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> corners_;
  std::map<uint32_t, uint32_t> usedPositions_, usedNormals_, usedTexCoords_;
  std::map<std::array<uint32_t, 3>, uint32_t> flatNormals_;
};

}  // namespace

bool importObj(std::string_view text, const std::string& fileName, StoredScene& scene,
               std::string& error) {
  ObjReader reader(fileName, scene);
  if (reader.read(text)) return true;
  error = reader.error();
  return false;
}

bool importObjFile(const std::string& path, StoredScene& scene, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot open the file";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return importObj(text.str(), path, scene, error);
}

}  // namespace halvik
