// Wavefront OBJ import: a stored scene (the payload of an ExternalScene) from the text of an
// OBJ file. Positions, normals and texture coordinates are taken as written; faces keep all
// their corners (3, 4 or more); every `o` or `g` statement starts a new object (objects
// without faces are left out; faces before the first statement form an object of their
// own). Each distinct (position, texture coordinate, normal) triple becomes one corner with
// one texture-coordinate index; one colour entry, opaque white, serves every corner. A face
// without normals gets its flat normal (Newell's method) and one without texture coordinates
// the coordinate (0, 0). Materials, smoothing groups, lines and points are ignored.
#pragma once

#include <string>
#include <string_view>

#include "graph/stored_scene.h"

namespace halvik {

// On failure returns false and error says "FILE:LINE: what was expected".
bool importObj(std::string_view text, const std::string& fileName, StoredScene& scene,
               std::string& error);
bool importObjFile(const std::string& path, StoredScene& scene, std::string& error);

}  // namespace halvik
