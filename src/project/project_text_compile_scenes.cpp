// The text project compiler's stored scenes: an ExternalScene's lists written out, or the
// Wavefront OBJ file it names.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "graph/stream_reader.h"
#include "project/project_text_common.h"
#include "project/project_text_compiler.h"

namespace halvik::project_text {

namespace {

// The expected text goes to sequenceOf, which uses it to describe the list in its error; f then
// sees the items in written order.
template <class F>
void eachOf(const YAML::Node& node, const char* expected, F&& f) {
  for (const YAML::Node& item : sequenceOf(node, expected)) f(item);
}

// An empty list is accepted and gives an empty vector. A bad entry is reported at its own place as
// "an index", not as the whole list.
std::vector<uint32_t> indexList(const YAML::Node& node, const char* expected) {
  std::vector<uint32_t> list;
  eachOf(node, expected, [&](const YAML::Node& i) { list.push_back(indexOf(i, "an index")); });
  return list;
}

// Goes through the bit pattern so that scene numbers are read by the same parser as parameter
// values.
float floatOf(const YAML::Node& node) {
  return floatFromBits(floatBitsOf(node));
}

}  // namespace

// ---- Stored scenes ----

void Compiler::readScene(const YAML::Node& node, StoredScene& s) {
  // Checks the shape before an item is indexed, so that [1, 2] for a position is reported as a
  // whole item instead of failing at a missing third element.
  auto tuple = [](const YAML::Node& item, size_t n, const char* expected) -> const YAML::Node& {
    if (!item.IsSequence() || item.size() != n) {
      fail(item, std::string("expected ") + expected + ", found " + describeNode(item));
    }
    return item;
  };
  for (const auto& [key, value] : entriesOf(node, "a stored scene mapping")) {
    if (key == "positions" || key == "normals") {
      // Positions and normals have the same shape, so one loop fills whichever list the key chose.
      auto& list = key == "positions" ? s.positions : s.normals;
      eachOf(value, "a list of [x, y, z]", [&](const YAML::Node& item) {
        tuple(item, 3, "[x, y, z]");
        list.push_back({floatOf(item[0]), floatOf(item[1]), floatOf(item[2])});
      });
    } else if (key == "colours") {
      eachOf(value, "a list of [r, g, b, a]", [&](const YAML::Node& item) {
        tuple(item, 4, "[r, g, b, a]");
        uint8_t c[4];
        // integerOf limits each value to 0..255 before the cast, so 256 is an error and does not
        // wrap to 0.
        for (size_t k = 0; k < 4; ++k) c[k] = uint8_t(integerOf(item[k], 0, 255, "a colour byte"));
        s.colors.push_back({c[0], c[1], c[2], c[3]});
      });
    } else if (key == "texCoords") {
      eachOf(value, "a list of [u, v]", [&](const YAML::Node& item) {
        tuple(item, 2, "[u, v]");
        s.texCoords.push_back({floatOf(item[0]), floatOf(item[1])});
      });
    } else if (key == "corners") {
      eachOf(value, "a list of corners", [&](const YAML::Node& item) {
        tuple(item, 4, "a corner [position, normal, colour, [texture coordinates...]]");
        // The fourth element is itself a list: [5, 2, 0, [7]] means position 5, normal 2, colour 0
        // and texture coordinate 7. An empty inner list gives a corner without texture
        // coordinates.
        const std::vector<uint32_t> tex =
            indexList(item[3], "a list of texture-coordinate indices");
        s.addCorner(indexOf(item[0], "a position index"), indexOf(item[1], "a normal index"),
                    indexOf(item[2], "a colour index"), tex);
      });
    } else if (key == "faces") {
      eachOf(value, "a list of faces", [&](const YAML::Node& item) {
        // A face names corners, not positions: [0, 1, 2] refers to entries of the corners list.
        // Objects refer to faces in the same way, so reordering one list changes what the next one
        // means.
        s.addFace(indexList(item, "a face: a list of corner indices"));
      });
    } else if (key == "objects") {
      eachOf(value, "a list of objects", [&](const YAML::Node& item) {
        s.addObject(indexList(item, "an object: a list of face indices"));
      });
    } else if (key == "negativeCounts") {
      eachOf(value, "a list of [site, element, count]", [&](const YAML::Node& item) {
        tuple(item, 3, "[site, element, count]");
        const auto site = countSiteFromName(scalarOf(item[0], "a count site"));
        // An unknown name yields no site, so this must come before *site is read below.
        if (!site) fail(item[0], "expected a count site name, found " + describeNode(item[0]));
        // The range ends at -1, so a count of 0 or more is refused here; [SITE, 4, -1] records the
        // count -1 for element 4 of that site.
        s.negativeCounts.push_back(
            {*site, indexOf(item[1], "an element index"),
             int32_t(integerOf(item[2], INT32_MIN, -1, "a negative count"))});
      });
    } else {
      fail(value, "unknown stored-scene list '" + key +
                      "'; expected positions, normals, colours, "
                      "texCoords, corners, faces, objects or negativeCounts");
    }
  }
}

void Compiler::readObj(const YAML::Node& node, StoredScene& scene) {
  const std::string& written = scalarOf(node, "the path of a Wavefront OBJ file");
  // The loader is supplied by the caller through the options. Without one the path is refused
  // before it is recorded in objFiles_.
  if (!options_.loadObj) fail(node, "OBJ files cannot be read here");
  // Relative to the file that names it.
  const std::filesystem::path given(written);
  // A file show/main.yaml that names ../obj/a.obj gives obj/a.obj. The path is normalised as text
  // only, without looking at the disk, and an absolute path is kept exactly as written.
  const std::string path =
      given.is_absolute()
          ? written
          : (std::filesystem::path(fileName()).parent_path() / given).lexically_normal().string();
  // Each path is listed once, even if several scenes name it, though it is loaded for every one of
  // them. It is recorded before loading, so a file that fails to load is listed too.
  if (std::find(objFiles_.begin(), objFiles_.end(), path) == objFiles_.end()) {
    objFiles_.push_back(path);
  }
  std::string error;
  if (!options_.loadObj(path, scene, error)) fail(node, error);
}

}  // namespace halvik::project_text
