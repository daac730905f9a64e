// Splitting a face of many corners into triangles that cover it in its own plane, for the
// OBJ importer: meshes draw faces of 3 or 4 corners only. Ear clipping, so that concave faces
// come out right, and so do rings joined to their hole by a seam (the way modelling programs
// write a cap with a hole as one face, passing twice through the seam's corners).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/value_types.h"

namespace halvik {

enum class FaceSplit : uint8_t {
  Exact,          // the triangles cover the face exactly
  NoArea,         // nothing is left once repeated and collinear corners are dropped
  CrossesItself,  // no clean split exists; the rest was clipped corner by corner
  TooComplex,     // the work limit ran out (see the source); the rest became a fan
};

struct FaceTriangles {
  std::vector<std::array<uint32_t, 3>> triangles;  // indices into the corners given
  FaceSplit split = FaceSplit::Exact;
};

// The triangles of the polygon whose corners are given in order, each wound as the polygon
// is about its Newell normal. Repeated corners and the tips of spikes take part in no
// triangle; a corner in the middle of a straight side is a corner of the triangles beside
// it (a neighbouring face that shares it then meets them without a crack), never the tip of
// one without area.
FaceTriangles triangulateFace(std::span<const Float3> corners);

}  // namespace halvik
