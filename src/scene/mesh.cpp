// Flat normals, bounds and the draw of a mesh.
#include "scene/mesh.h"

#include <algorithm>
#include <cmath>

#include "platform/gl.h"

namespace halvik {

namespace {

// The cross product of a and b with the differences and products in double, each component
// rounded to float, then divided by its float length.
Vector3 unitCross(double ax, double ay, double az, double bx, double by, double bz) {
  // The two vectors must span an area, because the length of their cross product is the divisor.
  const float x = float(ay * bz - az * by);
  const float y = float(az * bx - ax * bz);
  const float z = float(ax * by - ay * bx);
  const float length = std::sqrt(float(double(x) * x + double(y) * y + double(z) * z));
  return Vector3(x / length, y / length, z / length);
}

// A difference of positions, formed in double and rounded to float.
struct Difference {
  // The fields hold float-rounded values but are double, so the products in unitCross are formed
  // in double.
  double x, y, z;
  Difference(const Vector3& a, const Vector3& b)
      : x(float(double(a.x) - b.x)), y(float(double(a.y) - b.y)), z(float(double(a.z) - b.z)) {}
};

Vector3 faceNormal(const Difference& a, const Difference& b) {
  return unitCross(a.x, a.y, a.z, b.x, b.y, b.z);
}

void foldPosition(const Vector3& p, Vector3& min, Vector3& max) {
  min.x = std::min(min.x, p.x);
  min.y = std::min(min.y, p.y);
  min.z = std::min(min.z, p.z);
  max.x = std::max(max.x, p.x);
  max.y = std::max(max.y, p.y);
  max.z = std::max(max.z, p.z);
}

// GL keeps these addresses and reads the vertices only at glDrawArrays, so the array must not be
// freed or resized in between. Set 1 starts 8 bytes after set 0, at offset 36.
void pointArrays(const MeshVertex* first, int32_t uvSet) {
  const char* base = reinterpret_cast<const char*>(first);
  constexpr GLsizei stride = sizeof(MeshVertex);
  glVertexPointer(3, GL_FLOAT, stride, base + offsetof(MeshVertex, position));
  glNormalPointer(GL_FLOAT, stride, base + offsetof(MeshVertex, normal));
  glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(MeshVertex, color));
  glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(MeshVertex, uv) + 8 * uvSet);
}

}  // namespace

void MeshOperator::bounds(Vector3& min, Vector3& size) {
  // Without this return the untouched starting corners below would give a size of -19999998 on
  // each axis.
  if (mesh.triangles.empty() && mesh.quads.empty()) {
    min = Vector3(0, 0, 0);
    size = Vector3(0, 0, 0);
    return;
  }
  // Must come before the loops, as a compute may replace the arrays they walk.
  compute();
  // The box starts inside out so that the first vertex sets both corners; this holds for
  // coordinates within plus or minus 9999999.
  Vector3 lo(9999999.0f, 9999999.0f, 9999999.0f);
  Vector3 hi(-9999999.0f, -9999999.0f, -9999999.0f);
  for (const MeshTriangle& t : mesh.triangles) {
    for (const MeshVertex& v : t.v) foldPosition(v.position, lo, hi);
  }
  for (const MeshQuad& q : mesh.quads) {
    for (const MeshVertex& v : q.v) foldPosition(v.position, lo, hi);
  }
  min = lo;
  size = Vector3(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
}

void computeFaceNormals(MeshData& mesh) {
  for (MeshTriangle& t : mesh.triangles) {
    // Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 1): the normal points to the side from
    // which the corners run counter-clockwise.
    const Vector3 n = faceNormal(Difference(t.v[1].position, t.v[0].position),
                                 Difference(t.v[2].position, t.v[0].position));
    for (MeshVertex& v : t.v) v.normal = n;
  }
  for (MeshQuad& q : mesh.quads) {
    // The cross product of the diagonals: also right for quads that are not quite planar.
    const Vector3 n = faceNormal(Difference(q.v[2].position, q.v[0].position),
                                 Difference(q.v[3].position, q.v[1].position));
    // For the unit square in XY the diagonals are (1, 1, 0) and (-1, 1, 0); their cross product
    // (0, 0, 2) is scaled to (0, 0, 1).
    for (MeshVertex& v : q.v) v.normal = n;
  }
}

void drawMesh(const MeshData& mesh, int32_t uvSet) {
  // Clamped so that the offset in pointArrays stays inside the vertex: -1 selects set 0, 5 selects
  // set 1.
  const int32_t set = uvSet >= 1 ? 1 : 0;
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // The emptiness check also guards front(), which is undefined on an empty vector.
  if (!mesh.triangles.empty()) {
    pointArrays(mesh.triangles.front().v, set);
    // A triangle is three vertices without padding, so the whole array reads as one run: 2
    // triangles are 6 vertices.
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(3 * mesh.triangles.size()));
  }
  if (!mesh.quads.empty()) {
    pointArrays(mesh.quads.front().v, set);
    glDrawArrays(GL_QUADS, 0, GLsizei(4 * mesh.quads.size()));
  }
  // Left enabled, these arrays would make later array draws read through the pointers set here.
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace halvik
