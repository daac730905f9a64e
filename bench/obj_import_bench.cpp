// OBJ import of single faces of 100,000 corners, split into triangles: a disc, a cap with a
// hole joined by a seam, an open ring (all split exactly), and a comb of long teeth on a thin
// strip, which reaches the work limit and is partly split as a fan. Reported as corners per
// second; the time of a face stays in proportion to its corners.
//
// Then a whole file as modelling programs export it, a sphere of quads with v/vt/vn corners
// (about 15 MB), read by the importer and, side by side, by the line-stream importer it
// replaced (tests/tools/obj_import_reference.h, the same scene byte for byte); reported as
// bytes per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "obj_import_reference.h"
#include "project/obj_import.h"

namespace halvik {
namespace {

struct Point {
  double x, y;
};

std::vector<Point> arc(int count, double radius, double turn, bool backwards = false) {
  std::vector<Point> points;
  const int steps = turn < 1 ? count - 1 : count;
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * std::numbers::pi * turn * (backwards ? count - 1 - i : i) / steps;
    points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  return points;
}

std::string faceObj(const std::vector<Point>& points, const std::vector<int>& face) {
  std::ostringstream obj;
  obj.precision(9);
  for (const Point& p : points) obj << "v " << p.x << " " << p.y << " 0\n";
  obj << "f";
  for (int i : face) obj << " " << i;
  obj << "\n";
  return obj.str();
}

std::vector<int> inOrder(size_t count) {
  std::vector<int> face;
  for (int i = 1; i <= int(count); ++i) face.push_back(i);
  return face;
}

constexpr int kCorners = 100000;

std::string disc() {
  return faceObj(arc(kCorners, 1.5, 1), inOrder(kCorners));
}

std::string capWithSeam() {
  std::vector<Point> points = arc(kCorners / 2, 1.5, 1);
  const std::vector<Point> hole = arc(kCorners / 2, 0.75, 1);
  points.insert(points.end(), hole.begin(), hole.end());
  std::vector<int> face = inOrder(kCorners / 2);
  face.push_back(1);
  face.push_back(kCorners / 2 + 1);
  for (int i = kCorners / 2; i >= 2; --i) face.push_back(kCorners / 2 + i);
  face.push_back(kCorners / 2 + 1);
  return faceObj(points, face);
}

std::string openRing() {
  std::vector<Point> points = arc(kCorners / 2, 1.5, 0.9);
  const std::vector<Point> inner = arc(kCorners / 2, 0.75, 0.9, true);
  points.insert(points.end(), inner.begin(), inner.end());
  return faceObj(points, inOrder(points.size()));
}

std::string comb() {
  const int teeth = kCorners / 4;
  std::vector<Point> points = {{0, -1}, {double(teeth), -1}};
  for (int i = teeth - 1; i >= 0; --i) {
    points.insert(points.end(), {{i + 0.5, 1}, {i + 0.5, 100}, {double(i), 100}, {double(i), 1}});
  }
  return faceObj(points, inOrder(points.size()));
}

void importFace(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    StoredScene scene;
    std::string error;
    if (!importObj(text, "face.obj", scene, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(scene.faceCount());
  }
  state.SetItemsProcessed(state.iterations() * kCorners);
}

void BM_ImportDisc(benchmark::State& state) {
  importFace(state, disc());
}
void BM_ImportCapWithSeam(benchmark::State& state) {
  importFace(state, capWithSeam());
}
void BM_ImportOpenRing(benchmark::State& state) {
  importFace(state, openRing());
}
void BM_ImportCombToTheWorkLimit(benchmark::State& state) {
  importFace(state, comb());
}

BENCHMARK(BM_ImportDisc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCapWithSeam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportOpenRing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCombToTheWorkLimit)->Unit(benchmark::kMillisecond);

// A UV sphere of rings x segments quads, every corner v/vt/vn, seven digits a number.
std::string sphereObj(int rings, int segments) {
  std::string obj = "# sphere\no sphere\n";
  char line[128];
  for (int r = 0; r <= rings; ++r) {
    for (int s = 0; s <= segments; ++s) {
      const double theta = std::numbers::pi * r / rings, phi = 2 * std::numbers::pi * s / segments;
      const double x = std::sin(theta) * std::cos(phi), y = std::cos(theta),
                   z = std::sin(theta) * std::sin(phi);
      std::snprintf(line, sizeof(line), "v %.6f %.6f %.6f\nvn %.6f %.6f %.6f\nvt %.6f %.6f\n", x, y,
                    z, x, y, z, double(s) / segments, double(r) / rings);
      obj += line;
    }
  }
  const auto at = [&](int r, int s) { return r * (segments + 1) + s + 1; };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const int a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
      std::snprintf(line, sizeof(line), "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b,
                    c, c, c, d, d, d);
      obj += line;
    }
  }
  return obj;
}

const std::string& largeSphere() {
  static const std::string text = sphereObj(300, 400);
  return text;
}

template <class Import>
void importFile(benchmark::State& state, Import&& import) {
  const std::string& text = largeSphere();
  for (auto _ : state) {
    StoredScene scene;
    std::string error;
    if (!import(text, "sphere.obj", scene, error, nullptr)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(scene.faceCount());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
  state.counters["MB"] = double(text.size()) / 1e6;
}

void BM_ImportSphereFile(benchmark::State& state) {
  importFile(state, importObj);
}
void BM_ImportSphereFileLineStream(benchmark::State& state) {
  importFile(state, obj_reference::importObjReference);
}

BENCHMARK(BM_ImportSphereFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSphereFileLineStream)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvik
