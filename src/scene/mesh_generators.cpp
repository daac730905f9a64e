// Plane, Cube, MeshTransform and the stored-mesh builder.
#include "scene/mesh_generators.h"

#include <algorithm>
#include <vector>

#include "graph/stored_scene.h"

namespace halvik {

namespace {

// Grid lines along one axis: n lines over size s give the fraction f(a) = a / (n - 1) and the
// coordinate c(a) = s * f(a) - s / 2, both formed in double and rounded to float once.
struct GridAxis {
  std::vector<float> coord;
  std::vector<double> fraction;  // unrounded: texture coordinates are sums formed from it

  // For example 3 lines over size 2 give fractions 0, 0.5, 1 and coordinates -1, 0, 1. A count of
  // zero or less leaves both lists empty.
  GridAxis(int32_t lines, float size) {
    const size_t n = size_t(std::max(lines, 0));
    coord.resize(n);
    fraction.resize(n);
    const double s = size;
    for (size_t a = 0; a < n; ++a) {
      // A single line makes this 0 / 0, a NaN. Nobody may read that entry: an axis without cells
      // has to be skipped by the loops that index it.
      const double f = double(a) / double(lines - 1);
      fraction[a] = f;
      coord[a] = float(s * f - s / 2.0);
    }
  }
  // Texture coordinates offset + scale * f(a) for every line, rounded to float.
  std::vector<float> texCoords(double offset, double scale) const {
    std::vector<float> out(fraction.size());
    for (size_t a = 0; a < fraction.size(); ++a) out[a] = float(offset + scale * fraction[a]);
    return out;
  }
};

// Cells along an axis of n lines; fewer than two lines make no cells.
int64_t cellsOf(int32_t lines) {
  // Widened before the subtraction, so the lowest int32 cannot overflow, and so products of cell
  // counts are formed in 64 bits.
  return std::max<int64_t>(int64_t(lines) - 1, 0);
}

// Normal, colour and uv[1] are left alone, so they keep whatever the quad was created with.
void setVertex(MeshVertex& v, float x, float y, float z, float u, float t) {
  v.position = Vector3(x, y, z);
  v.uv[0] = Float2{u, t};
}

// The cube's texture cross: K is 0.333 as a float, widened; the right column starts at the
// double 0.666, so its far edge is 0.999.
constexpr double kCubeColumn = double(0.333f);
constexpr double kCubeRightColumn = 0.666;

}  // namespace

// ---- Plane ----

void Plane::compute() {
  if (!isDirty()) return;
  const Int2 lines = segments.value();
  const Float2 extent = size.value();
  const int64_t cellsX = cellsOf(lines.x);
  const int64_t cellsZ = cellsOf(lines.y);
  // Both factors are below 2^31, so the product fits in int64 and the limit test sees the true
  // count.
  const int64_t count = cellsX * cellsZ;
  if (count > kMaxGeneratedQuads) {
    mesh.quads = {};
    // A refused size counts as computed too; the next compute returns at once while the operator
    // stays clean.
    markClean();
    return;
  }
  // Assigning fresh quads, not resizing, resets the fields setVertex does not write, even when the
  // count is unchanged.
  mesh.quads.assign(size_t(count), MeshQuad{});

  // An axis without cells is built with zero lines, which avoids the 0 / 0 of a single line.
  const GridAxis x(cellsX > 0 ? lines.x : 0, extent.x);
  const GridAxis z(cellsZ > 0 ? lines.y : 0, extent.y);
  const std::vector<float> u = x.texCoords(0.0, 1.0);
  const std::vector<float> v = z.texCoords(0.0, 1.0);
  MeshQuad* quad = mesh.quads.data();
  for (int64_t i = 0; i < cellsZ; ++i) {
    for (int64_t j = 0; j < cellsX; ++j, ++quad) {
      // Corners run counter-clockwise seen from +y for positive sizes. With the defaults the one
      // quad starts at (-0.5, 0, 0.5) with uv (0, 1), and its third corner is (0.5, 0, -0.5) with
      // uv (1, 0).
      setVertex(quad->v[0], x.coord[j], 0.0f, z.coord[i + 1], u[j], v[i + 1]);
      setVertex(quad->v[1], x.coord[j + 1], 0.0f, z.coord[i + 1], u[j + 1], v[i + 1]);
      setVertex(quad->v[2], x.coord[j + 1], 0.0f, z.coord[i], u[j + 1], v[i]);
      setVertex(quad->v[3], x.coord[j], 0.0f, z.coord[i], u[j], v[i]);
    }
  }
  // Comes after the loops because flat normals need the final corner positions.
  computeFaceNormals(mesh);
  markClean();
}

// ---- Cube ----

void Cube::compute() {
  if (!isDirty()) return;
  const Int3 lines = segments.value();
  const Float3 extent = size.value();
  const int64_t cellsX = cellsOf(lines.x);
  const int64_t cellsY = cellsOf(lines.y);
  const int64_t cellsZ = cellsOf(lines.z);
  // Each product is one face's cells, doubled for the opposite face. Lines {3, 2, 2} mean cells 2,
  // 1, 1 and 2 * (1 + 2 + 2) = 10 quads. The loops below must advance q exactly this often.
  const int64_t count = 2 * (cellsZ * cellsY + cellsZ * cellsX + cellsY * cellsX);
  if (count > kMaxGeneratedQuads) {
    mesh.quads = {};
    markClean();
    return;
  }
  mesh.quads.assign(size_t(count), MeshQuad{});

  const GridAxis x(lines.x, extent.x);
  const GridAxis y(lines.y, extent.y);
  const GridAxis z(lines.z, extent.z);
  // The half extents equal the outermost grid coordinates, since s * 1 - s / 2 is s / 2.
  // Neighbouring faces therefore share identical edge positions and leave no cracks.
  const float hx = float(double(extent.x) / 2.0);
  const float hy = float(double(extent.y) / 2.0);
  const float hz = float(double(extent.z) / 2.0);

  // Texture coordinates per grid line, by face family.
  const std::vector<float> uMiddle = x.texCoords(kCubeColumn, kCubeColumn);
  // The middle column stacks four rows by v: back 0 to 0.25, top 0.25 to 0.5, front 0.5 to 0.75,
  // bottom 0.75 to 1. Back and front run along y, top and bottom along z.
  const std::vector<float> vBack = y.texCoords(0.0, 0.25);
  const std::vector<float> vFront = y.texCoords(0.5, 0.25);
  // Left and right lie beside the back row and are turned: u follows y and v follows z.
  const std::vector<float> uLeft = y.texCoords(0.0, kCubeColumn);
  const std::vector<float> uRight = y.texCoords(kCubeRightColumn, kCubeColumn);
  const std::vector<float> vSide = z.texCoords(0.0, 0.25);
  const std::vector<float> vBottom = z.texCoords(0.75, 0.25);
  const std::vector<float> vTop = z.texCoords(0.25, 0.25);
  const std::vector<float>& cx = x.coord;
  const std::vector<float>& cy = y.coord;
  const std::vector<float>& cz = z.coord;

  // One pointer walks through all six faces, so the quad order is the loop order: back and front
  // alternate cell by cell, then left and right, for each y row; bottom and top follow at the end.
  // With positive sizes every face is wound counter-clockwise seen from outside.
  MeshQuad* q = mesh.quads.data();
  for (int64_t i = 0; i < cellsY; ++i) {
    for (int64_t j = 0; j < cellsX; ++j) {
      // back, z = -hz
      setVertex(q->v[0], cx[j + 1], cy[i], -hz, uMiddle[j + 1], vBack[i]);
      setVertex(q->v[1], cx[j], cy[i], -hz, uMiddle[j], vBack[i]);
      setVertex(q->v[2], cx[j], cy[i + 1], -hz, uMiddle[j], vBack[i + 1]);
      setVertex(q->v[3], cx[j + 1], cy[i + 1], -hz, uMiddle[j + 1], vBack[i + 1]);
      ++q;
      // front, z = +hz
      setVertex(q->v[0], cx[j], cy[i], hz, uMiddle[j], vFront[i]);
      setVertex(q->v[1], cx[j + 1], cy[i], hz, uMiddle[j + 1], vFront[i]);
      setVertex(q->v[2], cx[j + 1], cy[i + 1], hz, uMiddle[j + 1], vFront[i + 1]);
      setVertex(q->v[3], cx[j], cy[i + 1], hz, uMiddle[j], vFront[i + 1]);
      ++q;
    }
    for (int64_t k = 0; k < cellsZ; ++k) {
      // left, x = -hx
      setVertex(q->v[0], -hx, cy[i], cz[k + 1], uLeft[i], vSide[k + 1]);
      setVertex(q->v[1], -hx, cy[i + 1], cz[k + 1], uLeft[i + 1], vSide[k + 1]);
      setVertex(q->v[2], -hx, cy[i + 1], cz[k], uLeft[i + 1], vSide[k]);
      setVertex(q->v[3], -hx, cy[i], cz[k], uLeft[i], vSide[k]);
      ++q;
      // right, x = +hx
      setVertex(q->v[0], hx, cy[i], cz[k + 1], uRight[i], vSide[k + 1]);
      setVertex(q->v[1], hx, cy[i], cz[k], uRight[i], vSide[k]);
      setVertex(q->v[2], hx, cy[i + 1], cz[k], uRight[i + 1], vSide[k]);
      setVertex(q->v[3], hx, cy[i + 1], cz[k + 1], uRight[i + 1], vSide[k + 1]);
      ++q;
    }
  }
  // Bottom and top do not depend on y, so they stay outside the row loop; inside it they would be
  // emitted once per row and overrun the array.
  for (int64_t k = 0; k < cellsZ; ++k) {
    for (int64_t j = 0; j < cellsX; ++j) {
      // bottom, y = -hy
      setVertex(q->v[0], cx[j + 1], -hy, cz[k + 1], uMiddle[j + 1], vBottom[k + 1]);
      setVertex(q->v[1], cx[j], -hy, cz[k + 1], uMiddle[j], vBottom[k + 1]);
      setVertex(q->v[2], cx[j], -hy, cz[k], uMiddle[j], vBottom[k]);
      setVertex(q->v[3], cx[j + 1], -hy, cz[k], uMiddle[j + 1], vBottom[k]);
      ++q;
      // top, y = +hy
      setVertex(q->v[0], cx[j], hy, cz[k + 1], uMiddle[j], vTop[k + 1]);
      setVertex(q->v[1], cx[j + 1], hy, cz[k + 1], uMiddle[j + 1], vTop[k + 1]);
      setVertex(q->v[2], cx[j + 1], hy, cz[k], uMiddle[j + 1], vTop[k]);
      setVertex(q->v[3], cx[j], hy, cz[k], uMiddle[j], vTop[k]);
      ++q;
    }
  }
  computeFaceNormals(mesh);
  markClean();
}

// ---- MeshTransform ----

void MeshTransform::compute() {
  if (!isDirty()) return;
  // Cleared before the pull, so a mesh wired to itself finds the flag down and does not compute
  // again without end.
  markClean();
  // A missing input, or one that is not a mesh operator, ends up as null and empties the mesh.
  MeshOperator* source = inputs.count() == 1 ? dynamic_cast<MeshOperator*>(inputs[0]) : nullptr;
  if (source == nullptr) {
    mesh.clear();
    return;
  }
  pull(source);
  const MeshData& src = source->mesh;
  if (&src == &mesh) return;  // wired to itself: nothing to copy from

  // Colours and texture coordinates come along only with a change of count.
  if (src.triangles.size() != mesh.triangles.size()) mesh.triangles = src.triangles;
  // From here both arrays match the source in length, which keeps the writes through `to` in
  // bounds.
  if (src.quads.size() != mesh.quads.size()) mesh.quads = src.quads;

  const Matrix4 m = transformMatrix(scale.value(), translation.value(), rotation.value());
  // front() is undefined on an empty vector, hence the null; the loop then runs zero times. The
  // corners are walked as one flat array, so index 4 is corner 1 of triangle 1. That relies on
  // MeshTriangle holding nothing but its vertices.
  const MeshVertex* from = src.triangles.empty() ? nullptr : src.triangles.front().v;
  MeshVertex* to = mesh.triangles.empty() ? nullptr : mesh.triangles.front().v;
  for (size_t i = 0, n = 3 * src.triangles.size(); i < n; ++i) {
    // Reads the source, never the previous result, so repeated recomputes do not accumulate the
    // transform.
    to[i].position = transformPoint(m, from[i].position);
    to[i].normal = transformDirection(m, from[i].normal);
  }
  from = src.quads.empty() ? nullptr : src.quads.front().v;
  to = mesh.quads.empty() ? nullptr : mesh.quads.front().v;
  for (size_t i = 0, n = 4 * src.quads.size(); i < n; ++i) {
    to[i].position = transformPoint(m, from[i].position);
    to[i].normal = transformDirection(m, from[i].normal);
  }
}

// ---- Stored-mesh builder ----

std::unique_ptr<SimpleMesh> buildStoredMesh(const StoredScene& scene, size_t object) {
  if (object >= scene.objectCount()) return nullptr;
  // Counted first, so the lists are made once at their final size: growing them would copy
  // every vertex several times and touch twice the memory.
  size_t triangleCount = 0, quadCount = 0;
  for (const uint32_t faceIndex : scene.objectFaceList(object)) {
    // The filter and the triangle test must stay the same as in the filling loop, or the reserved
    // sizes no longer fit.
    if (faceIndex >= scene.faceCount()) continue;
    if (scene.faceCornerList(faceIndex).size() == 3) {
      ++triangleCount;
    } else {
      ++quadCount;
    }
  }
  auto result = std::make_unique<SimpleMesh>();
  std::vector<MeshTriangle>& triangles = result->mesh.triangles;
  std::vector<MeshQuad>& quads = result->mesh.quads;
  triangles.reserve(triangleCount);
  quads.reserve(quadCount);
  // Shared by all faces of the object, not reset per face.
  bool setsKnown = false;
  uint32_t sets = 0;

  for (const uint32_t faceIndex : scene.objectFaceList(object)) {
    if (faceIndex >= scene.faceCount()) continue;
    const std::span<const uint32_t> faceCorners = scene.faceCornerList(faceIndex);
    MeshVertex* out;
    size_t room;
    if (faceCorners.size() == 3) {
      triangles.emplace_back();
      // Taken anew for each face and used only until the next one is appended.
      out = triangles.back().v;
      room = 3;
    } else {
      // Faces of more than four corners keep their first four.
      quads.emplace_back();
      out = quads.back().v;
      room = 4;
    }
    // A face of 2 corners fills two vertices of its quad and leaves two at their defaults; one of
    // 5 gives min(4, 5) = 4.
    const size_t used = std::min(room, faceCorners.size());
    for (size_t c = 0; c < used; ++c) {
      const uint32_t cornerIndex = faceCorners[c];
      // A corner skipped here has no say in the number of texture-coordinate sets.
      if (cornerIndex >= scene.corners.size()) continue;
      const StoredCorner& corner = scene.corners[cornerIndex];
      MeshVertex& v = out[c];
      if (corner.positionIndex < scene.positions.size())
        v.position = scene.positions[corner.positionIndex];
      if (corner.normalIndex < scene.normals.size()) v.normal = scene.normals[corner.normalIndex];
      if (corner.colorIndex < scene.colors.size()) v.color = scene.colors[corner.colorIndex];
      if (!setsKnown) {
        setsKnown = true;
        sets = corner.texCount;
      }
      // Must precede the loop below, which indexes tex and v.uv by `sets`. If the first corner has
      // 1 set and a later one 2, the build stops and the partly filled mesh is freed with
      // `result`.
      if (corner.texCount != sets || sets > 2) return nullptr;
      const std::span<const uint32_t> tex = scene.cornerTex(cornerIndex);
      for (uint32_t s = 0; s < sets; ++s) {
        if (tex[s] < scene.texCoords.size()) v.uv[s] = scene.texCoords[tex[s]];
      }
    }
  }

  // An object without usable faces still yields a mesh, an empty one; null means a bad object
  // index or a texture-set conflict.
  return result;
}

}  // namespace halvik
