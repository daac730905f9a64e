// MeshDisplace, MeshNormals, MeshSubdivide and the smooth normals they share.
#include "scene/mesh_modifiers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "bitmap/bitmap_operator.h"
#include "scene/mesh_generators.h"

namespace halvik {

namespace {

// The mesh of input i when it is a mesh operator (computed first), else null.
const MeshData* meshInput(Operator& op, int32_t i) {
  // The index is tested before the slot is read, and dynamic_cast turns a null input into null, so
  // an unwired and a wrongly typed input end the same way.
  auto* source = i < op.inputs.count() ? dynamic_cast<MeshOperator*>(op.inputs[i]) : nullptr;
  if (source == nullptr) return nullptr;
  // A compute replaces the arrays, so the input is brought up to date before its mesh is handed
  // out. The mesh still belongs to the input; callers copy it.
  pull(source);
  return &source->mesh;
}

// The bit patterns of the three coordinates. Matching is exact, with no tolerance: positions one
// rounding step apart are two positions.
struct PositionKey {
  uint32_t x, y, z;
  friend bool operator==(PositionKey, PositionKey) = default;
};
struct PositionHash {
  size_t operator()(PositionKey k) const {
    uint64_t h = (uint64_t(k.x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full) ^
                 (uint64_t(k.z) * 0x165667B19E3779F9ull);
    // The table uses only the low bits of the hash. Round coordinates have none set (1.0f is
    // 0x3F800000, so its product ends in 23 zero bits); folding the high bits down keeps such
    // points from sharing one slot.
    return size_t(h ^ (h >> 29));
  }
};
// -0 and +0 are one position.
PositionKey keyOf(Vector3 p) {
  // -0.0f + 0.0f is +0.0f, so the pattern 0x80000000 becomes 0 before the bits are compared.
  return {std::bit_cast<uint32_t>(p.x + 0.0f), std::bit_cast<uint32_t>(p.y + 0.0f),
          std::bit_cast<uint32_t>(p.z + 0.0f)};
}

struct Sum {
  double x = 0, y = 0, z = 0;
};

// Twice the face's area along its normal: the cross product of a triangle's edges, or of a
// quad's diagonals.
Sum areaNormal(Vector3 a, Vector3 b) {
  // Both uses give the same factor of two, so triangles and quads weigh alike: edges (1,0,0) and
  // (0,1,0) give length 1 for area 0.5, the unit square's diagonals (1,1,0) and (-1,1,0) give
  // length 2 for area 1.
  return {double(a.y) * b.z - double(a.z) * b.y, double(a.z) * b.x - double(a.x) * b.z,
          double(a.x) * b.y - double(a.y) * b.x};
}
Vector3 difference(Vector3 a, Vector3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// ---- Noise: smooth value noise on an integer lattice in 3D, -1 .. 1 ----

float latticeValue3(int32_t i, int32_t j, int32_t k, int32_t seed) {
  // Unsigned arithmetic wraps by definition, so negative indices and large products are well
  // defined here.
  uint32_t n =
      uint32_t(i) * 1619u + uint32_t(j) * 31337u + uint32_t(k) * 6971u + uint32_t(seed) * 1013u;
  n = (n >> 13) ^ n;
  const uint32_t h = (n * (n * n * 60493u + 19990303u) + 1376312589u) & 0x7fffffffu;
  // h has 31 bits, so h / 2^30 runs from 0 to just under 2 and the result from 1 down to -1.
  return float(1.0 - double(h) / 1073741824.0);
}

// The slope is zero at t = 0 and t = 1, so neighbouring cells join without a crease; 0.25 gives
// 0.15625 and 0.5 stays 0.5.
double smooth(double t) {
  return t * t * (3.0 - 2.0 * t);
}

// A coordinate the lattice can take: NaN and infinities as 0, and far ones folded back by a
// whole number of lattice periods' worth (the lattice's integer indices stay within int32).
double onLattice(double x) {
  if (!std::isfinite(x)) return 0.0;
  // Below 1e9 the floor and the next index both fit int32; without the fold the conversion in
  // valueNoise would be undefined for far coordinates.
  return std::abs(x) < 1e9 ? x : std::fmod(x, 16777216.0);
}

double valueNoise(double x, double y, double z, int32_t seed) {
  x = onLattice(x);
  y = onLattice(y);
  z = onLattice(z);
  // Floor, not truncation: -0.25 belongs to cell -1 with fraction 0.75, so the fractions stay
  // within 0 .. 1 on the negative side too.
  const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const int32_t i = int32_t(fx), j = int32_t(fy), k = int32_t(fz);
  const double u = smooth(x - fx), v = smooth(y - fy), w = smooth(z - fz);
  double corner[2][2][2];
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c) corner[a][b][c] = latticeValue3(i + a, j + b, k + c, seed);
  const auto lerp = [](double p, double q, double t) { return p + (q - p) * t; };
  // Blended along x, then y, then z; the two digits in each name are the y and z corner. Blending
  // never leaves the range of the eight corner values.
  const double x00 = lerp(corner[0][0][0], corner[1][0][0], u);
  const double x10 = lerp(corner[0][1][0], corner[1][1][0], u);
  const double x01 = lerp(corner[0][0][1], corner[1][0][1], u);
  const double x11 = lerp(corner[0][1][1], corner[1][1][1], u);
  return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
}

// Two octaves: the second at twice the frequency and half the amplitude, the sum kept in
// -1 .. 1.
double displacementNoise(Vector3 p, double scale, Float3 offset, int32_t seed) {
  // The offset is added after scaling, so it counts in lattice cells, not in mesh units.
  const double x = p.x * scale + offset.x, y = p.y * scale + offset.y, z = p.z * scale + offset.z;
  // Dividing by 1 + 0.5 restores the range. The second octave takes another seed so that it does
  // not reuse the first one's lattice values.
  return (valueNoise(x, y, z, seed) + 0.5 * valueNoise(2 * x, 2 * y, 2 * z, seed + 1)) / 1.5;
}

// The brightness (the mean of red, green and blue, 0 .. 1) at texture coordinates uv, the
// bitmap repeating beyond 0 .. 1, read bilinearly between pixel centres.
double brightnessAt(const PixelBuffer& image, Float2 uv) {
  // Within one repeat first, so that far or broken coordinates stay in range.
  const auto repeat = [](double t) { return std::isfinite(t) ? t - std::floor(t) : 0.0; };
  // Subtracting 0.5 puts pixel centres on whole numbers. At width 4, u = 0.125 gives 0, exactly
  // pixel 0; u = 0 gives -0.5, halfway between pixels 3 and 0.
  const double x = repeat(uv.x) * image.width - 0.5, y = repeat(uv.y) * image.height - 0.5;
  const double fx = std::floor(x), fy = std::floor(y);
  // The % operator keeps the sign of v, hence the second step: -1 with n = 4 gives -1, then 3. n
  // must not be 0, so compute drops empty bitmaps first.
  const auto wrap = [](int64_t v, int32_t n) { return int32_t(((v % n) + n) % n); };
  const auto at = [&](int64_t px, int64_t py) {
    const Color c = image.row(wrap(py, image.height))[wrap(px, image.width)];
    return (double(c.r) + c.g + c.b) / (3.0 * 255.0);
  };
  const int64_t ix = int64_t(fx), iy = int64_t(fy);
  const double tx = x - fx, ty = y - fy;
  const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
  const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
  return top + (bottom - top) * ty;
}

// ---- Subdivision ----

MeshVertex midpoint(const MeshVertex& a, const MeshVertex& b) {
  const auto mid = [](float p, float q) { return (p + q) * 0.5f; };
  MeshVertex m;
  m.position = {mid(a.position.x, b.position.x), mid(a.position.y, b.position.y),
                mid(a.position.z, b.position.z)};
  m.normal = {mid(a.normal.x, b.normal.x), mid(a.normal.y, b.normal.y),
              mid(a.normal.z, b.normal.z)};
  // The sums are formed in int, so they cannot overflow, and the + 1 rounds halves up: 254 and 255
  // give 255.
  m.color = {uint8_t((a.color.r + b.color.r + 1) / 2), uint8_t((a.color.g + b.color.g + 1) / 2),
             uint8_t((a.color.b + b.color.b + 1) / 2), uint8_t((a.color.a + b.color.a + 1) / 2)};
  for (int s = 0; s < 2; ++s) m.uv[s] = {mid(a.uv[s].x, b.uv[s].x), mid(a.uv[s].y, b.uv[s].y)};
  return m;
}

void makeUnit(Vector3& n) {
  const double l = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
  // A zero normal, as from averaging two opposite ones, is left as it is instead of being divided
  // by zero.
  if (l > 0.0) n = {float(n.x / l), float(n.y / l), float(n.z / l)};
}

// Faces sharing an edge compute its midpoint separately, but p + q equals q + p exactly, so the
// copies coincide and sharedPositions still joins them. Each child keeps its parent's winding.
MeshData subdivided(const MeshData& in) {
  MeshData out;
  out.triangles.reserve(4 * in.triangles.size());
  out.quads.reserve(4 * in.quads.size());
  for (const MeshTriangle& t : in.triangles) {
    const MeshVertex m01 = midpoint(t.v[0], t.v[1]);
    const MeshVertex m12 = midpoint(t.v[1], t.v[2]);
    const MeshVertex m20 = midpoint(t.v[2], t.v[0]);
    out.triangles.push_back({{t.v[0], m01, m20}});
    out.triangles.push_back({{m01, t.v[1], m12}});
    out.triangles.push_back({{m20, m12, t.v[2]}});
    out.triangles.push_back({{m01, m12, m20}});
  }
  for (const MeshQuad& q : in.quads) {
    const MeshVertex m01 = midpoint(q.v[0], q.v[1]);
    const MeshVertex m12 = midpoint(q.v[1], q.v[2]);
    const MeshVertex m23 = midpoint(q.v[2], q.v[3]);
    const MeshVertex m30 = midpoint(q.v[3], q.v[0]);
    // Taken from two opposite edge midpoints, which averages the four corners. Normals are made
    // unit only in the final pass, so here all four corners count equally.
    const MeshVertex c = midpoint(m01, m23);
    out.quads.push_back({{q.v[0], m01, c, m30}});
    out.quads.push_back({{m01, q.v[1], m12, c}});
    out.quads.push_back({{c, m12, q.v[2], m23}});
    out.quads.push_back({{m30, c, m23, q.v[3]}});
  }
  for (MeshTriangle& t : out.triangles)
    for (MeshVertex& v : t.v) makeUnit(v.normal);
  for (MeshQuad& q : out.quads)
    for (MeshVertex& v : q.v) makeUnit(v.normal);
  return out;
}

}  // namespace

namespace {

// Every vertex (triangles first, then quads, in order) numbered by its position among the
// distinct positions of the mesh, found in an open-addressing table of indices at least
// twice as large as the vertex count.
struct SharedPositions {
  // One entry per vertex, each an index below count.
  std::vector<uint32_t> of;
  size_t count = 0;
};

SharedPositions sharedPositions(const MeshData& mesh) {
  SharedPositions shared;
  const size_t vertexCount = 3 * mesh.triangles.size() + 4 * mesh.quads.size();
  shared.of.resize(vertexCount);
  // A power of two lets a mask replace the modulo. The table stays at most half full, so a probe
  // always meets an empty slot: 24 vertices need 48 slots and get 64.
  size_t capacity = 16;
  while (capacity < 2 * vertexCount) capacity *= 2;
  constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<uint32_t> table(capacity, kEmpty);
  std::vector<PositionKey> keys;
  keys.reserve(vertexCount / 3 + 16);
  size_t vertex = 0;
  const auto number = [&](const MeshVertex* v, size_t n) {
    for (size_t i = 0; i < n; ++i, ++vertex) {
      const PositionKey key = keyOf(v[i].position);
      size_t slot = PositionHash{}(key) & (capacity - 1);
      while (table[slot] != kEmpty && keys[table[slot]] != key) slot = (slot + 1) & (capacity - 1);
      // A position seen for the first time takes the next number, so numbers follow first
      // appearance and have no gaps.
      if (table[slot] == kEmpty) {
        table[slot] = uint32_t(keys.size());
        keys.push_back(key);
      }
      shared.of[vertex] = table[slot];
    }
  };
  // Triangles before quads, as in each loop that later reads `of` with its own running vertex
  // counter; a different order would pair vertices with the wrong positions.
  for (const MeshTriangle& t : mesh.triangles) number(t.v, 3);
  for (const MeshQuad& q : mesh.quads) number(q.v, 4);
  shared.count = keys.size();
  return shared;
}

}  // namespace

void computeSmoothNormals(MeshData& mesh) {
  const SharedPositions shared = sharedPositions(mesh);
  std::vector<Sum> sums(shared.count);
  size_t vertex = 0;
  const auto add = [&](size_t n, Sum face) {
    for (size_t i = 0; i < n; ++i, ++vertex) {
      // The face vector is added without making it unit, which is what weights it by area.
      Sum& sum = sums[shared.of[vertex]];
      sum.x += face.x;
      sum.y += face.y;
      sum.z += face.z;
    }
  };
  for (const MeshTriangle& t : mesh.triangles) {
    add(3, areaNormal(difference(t.v[1].position, t.v[0].position),
                      difference(t.v[2].position, t.v[0].position)));
  }
  for (const MeshQuad& q : mesh.quads) {
    // Diagonals also serve a quad with two neighbouring corners merged, where they give the normal
    // of the remaining triangle.
    add(4, areaNormal(difference(q.v[2].position, q.v[0].position),
                      difference(q.v[3].position, q.v[1].position)));
  }

  std::vector<Vector3> normals(shared.count);
  std::vector<uint8_t> known(shared.count, 0);
  for (size_t p = 0; p < shared.count; ++p) {
    const Sum& s = sums[p];
    const double l = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    // Fails when the face vectors cancel or have no area; those vertices then keep the normal they
    // came with.
    if (l > 0.0) {
      normals[p] = {float(s.x / l), float(s.y / l), float(s.z / l)};
      known[p] = 1;
    }
  }
  vertex = 0;
  const auto apply = [&](MeshVertex* v, size_t n) {
    for (size_t i = 0; i < n; ++i, ++vertex) {
      const uint32_t p = shared.of[vertex];
      if (known[p]) v[i].normal = normals[p];
    }
  };
  for (MeshTriangle& t : mesh.triangles) apply(t.v, 3);
  for (MeshQuad& q : mesh.quads) apply(q.v, 4);
}

// ---- MeshDisplace ----

void MeshDisplace::compute() {
  if (!isDirty()) return;
  // Marked before the input checks, so the empty mesh of a failed check counts as computed too.
  markClean();
  const MeshData* src = meshInput(*this, 0);
  // Comparing with the own mesh catches an operator wired to itself.
  if (src == nullptr || src == &mesh || inputs.count() > 2) {
    mesh.clear();
    return;
  }
  mesh = *src;

  const double by = amount.value();
  const bool fromBitmap = source.value() == 1;
  const PixelBuffer* image = nullptr;
  if (fromBitmap) {
    auto* bitmap = inputs.count() == 2 ? dynamic_cast<BitmapOperator*>(inputs[1]) : nullptr;
    if (bitmap != nullptr) {
      pull(bitmap);
      image = &bitmap->pixels();
      // Without a usable bitmap the displacement is 0: the vertices stay put, but the normals are
      // still recomputed below.
      if (image->width <= 0 || image->height <= 0 || !image->hasPixels()) image = nullptr;
    }
  }
  const double noiseScale = scale.value();
  const Float3 noiseOffset = offset.value();
  const int32_t noiseSeed = seed.value();
  const auto displacementAt = [&](const MeshVertex& v) {
    if (!fromBitmap) return displacementNoise(v.position, noiseScale, noiseOffset, noiseSeed);
    return image != nullptr ? brightnessAt(*image, v.uv[0]) : 0.0;
  };
  // The bitmap is read at texture coordinates, which differ between vertices at one
  // position (a seam, a pole): each such position moves by the mean of its vertices', so a
  // closed mesh stays closed. Noise is read at the position itself.
  std::vector<double> mean;
  SharedPositions shared;
  if (fromBitmap) {
    // Numbered and averaged before any vertex moves, since moving them changes the positions being
    // matched.
    shared = sharedPositions(mesh);
    mean.assign(shared.count, 0.0);
    std::vector<uint32_t> count(shared.count, 0);
    size_t vertex = 0;
    const auto gather = [&](const MeshVertex* v, size_t n) {
      for (size_t i = 0; i < n; ++i, ++vertex) {
        mean[shared.of[vertex]] += displacementAt(v[i]);
        ++count[shared.of[vertex]];
      }
    };
    for (const MeshTriangle& t : mesh.triangles) gather(t.v, 3);
    for (const MeshQuad& q : mesh.quads) gather(q.v, 4);
    // No count is 0, because each number came from a vertex. Values 0.2 and 0.6 at one position
    // move both vertices by 0.4 times amount.
    for (size_t p = 0; p < shared.count; ++p) mean[p] /= double(count[p]);
  }
  size_t vertex = 0;
  const auto displace = [&](MeshVertex* v, size_t n) {
    for (size_t i = 0; i < n; ++i, ++vertex) {
      const double d = fromBitmap ? mean[shared.of[vertex]] : displacementAt(v[i]);
      const double s = by * d;
      v[i].position = {float(v[i].position.x + s * v[i].normal.x),
                       float(v[i].position.y + s * v[i].normal.y),
                       float(v[i].position.z + s * v[i].normal.z)};
    }
  };
  for (MeshTriangle& t : mesh.triangles) displace(t.v, 3);
  for (MeshQuad& q : mesh.quads) displace(q.v, 4);

  // Done last, because both functions work from the moved positions. With any other value the
  // copied normals stay.
  if (normals.value() == 1) computeSmoothNormals(mesh);
  if (normals.value() == 2) computeFaceNormals(mesh);
}

// ---- MeshNormals ----

void MeshNormals::compute() {
  if (!isDirty()) return;
  markClean();
  const MeshData* src = meshInput(*this, 0);
  if (src == nullptr || src == &mesh || inputs.count() != 1) {
    mesh.clear();
    return;
  }
  mesh = *src;
  // Any mode other than 1 is treated as smooth.
  if (mode.value() == 1) {
    computeFaceNormals(mesh);
  } else {
    computeSmoothNormals(mesh);
  }
}

// ---- MeshSubdivide ----

void MeshSubdivide::compute() {
  if (!isDirty()) return;
  markClean();
  const MeshData* src = meshInput(*this, 0);
  if (src == nullptr || src == &mesh || inputs.count() != 1) {
    mesh.clear();
    return;
  }
  mesh = *src;
  for (int32_t level = 0; level < std::min(levels.value(), 6); ++level) {
    // The face count after the next split, checked before memory is taken for it. From 2000 faces
    // five levels give 2048000; a sixth would give 8192000, above the limit of 4194304, so the
    // loop ends with the fifth.
    const int64_t faces = 4 * (int64_t(mesh.triangles.size()) + int64_t(mesh.quads.size()));
    if (faces > kMaxGeneratedQuads) break;
    mesh = subdivided(mesh);
  }
}

}  // namespace halvik
