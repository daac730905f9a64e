// Wavefront OBJ import: a stored scene (the payload of an ExternalScene) from the text of an
// OBJ file. Positions, normals and texture coordinates are taken as written; every `o` or `g`
// statement starts a new object (objects without faces are left out; faces before the first
// statement form an object of their own). Faces of 3 or 4 corners are kept as they are; the
// mesh draws no larger faces, so those are split into triangles in their own plane (ear
// clipping: concave faces and rings joined to their hole by a seam come out right; repeated
// corners are dropped, corners on straight sides kept, and a face without area is left out,
// with a warning). Each distinct (position, texture coordinate, normal) triple becomes one
// corner with one texture-coordinate index. Colours written after a position (`v x y z r g b`,
// 0 to 1) become its corners' colours; positions without one are opaque white, so a file
// without colours has one colour entry, opaque white, for every corner. A face without normals
// gets its flat normal (Newell's method) and one without texture coordinates the coordinate
// (0, 0). Materials, smoothing groups, lines and points are ignored. The text is UTF-8 (a
// byte-order mark is skipped); other encodings are refused by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "graph/stored_scene.h"

namespace halvik {

// On failure returns false and error says "FILE:LINE: what was expected" (or "FILE: what is
// wrong" for the file as a whole). On success, warnings (when given) get one line
// "FILE:LINE: warning: ..." per kind of problem worked around, at its first line.
bool importObj(std::string_view text, const std::string& fileName, StoredScene& scene,
               std::string& error, std::vector<std::string>* warnings = nullptr);
bool importObjFile(const std::string& path, StoredScene& scene, std::string& error,
                   std::vector<std::string>* warnings = nullptr);

}  // namespace halvik
