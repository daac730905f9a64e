// OBJ import of single faces of 100,000 corners, split into triangles: a disc, a cap with a
// hole joined by a seam, an open ring (all split exactly), and a comb of long teeth on a thin
// strip, which reaches the work limit and is partly split as a fan. Reported as corners per
// second; the time of a face stays in proportion to its corners.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace halvik
