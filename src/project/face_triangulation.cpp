// Ear clipping of one face (see face_triangulation.h).
#include "project/face_triangulation.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>
#include <utility>

namespace halvik {

namespace {

// Only reflex corners can lie inside an ear, and an ear test looks only at those near the
// ear's triangle, found through a z-order index; ears are clipped smallest first, so they
// stay small, and faces as modelling programs write them (discs, rings, caps with holes,
// outlines) cost about O(n log n) for n corners, 100,000 corners in a fraction of a second.
// Faces whose every split needs long triangles across many reflex corners (a comb of long
// teeth on a thin strip) still cost up to O(n²), minutes for 100,000 corners. So the work
// is limited in proportion to the corner count, which keeps an import's time in proportion
// to the size of its file: once the limit is reached the rest of the face becomes a fan
// (exact where the rest is convex), and the caller says so. Faces of up to a thousand or so
// corners never reach the limit, whatever their shape.
constexpr uint64_t kWorkPerCorner = 128;
constexpr uint64_t kWorkMinimum = uint64_t(1) << 22;

// Corners at which the boundary turns by less than this (the sine of the angle) lie on a
// line with their neighbours: coordinates written as decimals and read as floats are off a
// straight line by about 1e-7.
constexpr double kCollinear = 1e-6;

// A corner projected into the face's plane; the live corners form a ring.
struct Node {
  double x = 0, y = 0;
  uint32_t corner = 0;  // index into the corners given
  uint32_t prev = 0, next = 0;
  uint32_t version = 0;  // counts changes of the corner's neighbours (queued ears go stale)
  bool removed = false;
  bool shared = false;     // another corner lies on the same point (a seam)
  bool candidate = false;  // listed among the corners that may block an ear
};

// Twice the signed area of the triangle (a, b, c); positive when counter-clockwise.
double cross(const Node& a, const Node& b, const Node& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// 1 where the boundary a-b-c turns left at b (a convex corner: the polygon is held
// counter-clockwise), -1 where it turns right, 0 where a, b and c are on a line.
int turn(const Node& a, const Node& b, const Node& c) {
  const double area = cross(a, b, c);
  const double abx = b.x - a.x, aby = b.y - a.y, bcx = c.x - b.x, bcy = c.y - b.y;
  const double lengths = (abx * abx + aby * aby) * (bcx * bcx + bcy * bcy);
  if (area * area <= kCollinear * kCollinear * lengths) return 0;
  return area > 0 ? 1 : -1;
}

bool samePoint(const Node& a, const Node& b) {
  return a.x == b.x && a.y == b.y;
}

// b encloses no area and touches no other corner: it repeats a neighbour or is the tip of a
// spike. A corner in the middle of a straight side is not degenerate: it stays a corner of
// the triangles beside it, so that a neighbouring face which shares it meets them without a
// crack.
bool degenerate(const Node& a, const Node& b, const Node& c) {
  if (samePoint(a, b) || samePoint(b, c)) return true;
  return turn(a, b, c) == 0 && (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) < 0;
}

// p inside the counter-clockwise triangle (a, b, c) or on its edges.
bool inTriangle(const Node& a, const Node& b, const Node& c, const Node& p) {
  return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// q strictly inside the angle at v that turns counter-clockwise from v->first to v->second.
bool inWedge(const Node& v, const Node& first, const Node& second, const Node& q) {
  return cross(v, first, q) > 0 && cross(v, q, second) > 0;
}

class EarClipper {
 public:
  EarClipper(std::vector<Node> nodes, FaceTriangles& out)
      : nodes_(std::move(nodes)),
        out_(out),
        remaining_(nodes_.size()),
        budget_(kWorkMinimum + kWorkPerCorner * nodes_.size()) {}

  void run() {
    markShared();
    uint32_t start = dropDegenerateRing(0, false);
    if (remaining_ < 3) {
      out_.split = FaceSplit::NoArea;
      return;
    }
    buildIndex();
    bool clippedSinceScan = true;
    while (remaining_ > 3) {
      if (work_ > budget_) {
        fan(live(start));
        out_.split = FaceSplit::TooComplex;
        return;
      }
      if (queue_.empty()) {
        if (!clippedSinceScan) {
          // No corner is an ear: first drop corners on straight sides; failing that the face
          // crosses itself, and a convex corner is clipped whatever lies in its way.
          const size_t before = remaining_;
          start = dropDegenerateRing(live(start), true);
          if (remaining_ == before) {
            out_.split = FaceSplit::CrossesItself;
            forcedClip(start);
          }
          if (remaining_ <= 3) break;
        }
        // Clipping an ear can free others far away (those whose triangle held it), so once
        // the ears in view are used up every corner is looked at again.
        start = live(start);
        work_ += remaining_;
        uint32_t id = start;
        do {
          enqueue(id);
          id = nodes_[id].next;
        } while (id != start);
        clippedSinceScan = false;
        continue;
      }
      const Candidate top = queue_.top();
      queue_.pop();
      if (nodes_[top.id].removed || nodes_[top.id].version != top.version || !isEar(top.id)) {
        continue;
      }
      start = nodes_[top.id].next;
      clip(top.id);
      clippedSinceScan = true;
    }
    if (remaining_ == 3) {
      const uint32_t id = live(start);
      if (turnAt(id) != 0) emit(id);
    }
    if (out_.triangles.empty()) out_.split = FaceSplit::NoArea;
  }

 private:
  void markShared() {
    std::vector<uint32_t> order(nodes_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return nodes_[a].x != nodes_[b].x ? nodes_[a].x < nodes_[b].x : nodes_[a].y < nodes_[b].y;
    });
    for (size_t k = 1; k < order.size(); ++k) {
      if (samePoint(nodes_[order[k - 1]], nodes_[order[k]])) {
        nodes_[order[k - 1]].shared = nodes_[order[k]].shared = true;
      }
    }
  }

  // The corners that may block an ear, sorted by the z-order (Morton) code of their point
  // on a 65536 x 65536 grid over the face: the points of an aligned square block of the grid
  // have consecutive codes, so those near an ear are found with a few binary searches, even
  // where the corners crowd along a curve (a uniform grid would hold most of them in the
  // few cells on the curve).
  void buildIndex() {
    double minX = nodes_[0].x, maxX = minX, minY = nodes_[0].y, maxY = minY;
    for (const Node& n : nodes_) {
      minX = std::min(minX, n.x);
      maxX = std::max(maxX, n.x);
      minY = std::min(minY, n.y);
      maxY = std::max(maxY, n.y);
    }
    originX_ = minX;
    originY_ = minY;
    const double span = std::max(maxX - minX, maxY - minY);
    scale_ = span > 0 ? 65535.0 / span : 1.0;
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    for (uint32_t id = 0; id < nodes_.size(); ++id) {
      Node& n = nodes_[id];
      if (n.removed || !mayBlock(id)) continue;
      n.candidate = true;
      entries.push_back({zCode(gridX(n.x), gridY(n.y)), id});
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& [z, id] : entries) {
      indexCodes_.push_back(z);
      indexCorners_.push_back(id);
    }
  }

  uint32_t gridX(double x) const {
    return uint32_t(std::clamp((x - originX_) * scale_, 0.0, 65535.0));
  }
  uint32_t gridY(double y) const {
    return uint32_t(std::clamp((y - originY_) * scale_, 0.0, 65535.0));
  }

  // The bits of x and y interleaved, x in the even bits.
  static uint32_t zCode(uint32_t x, uint32_t y) {
    const auto spread = [](uint32_t v) {
      v = (v | (v << 8)) & 0x00FF00FFu;
      v = (v | (v << 4)) & 0x0F0F0F0Fu;
      v = (v | (v << 2)) & 0x33333333u;
      return (v | (v << 1)) & 0x55555555u;
    };
    return spread(x) | (spread(y) << 1);
  }

  int turnAt(uint32_t id) const {
    const Node& n = nodes_[id];
    return turn(nodes_[n.prev], n, nodes_[n.next]);
  }

  // Only reflex corners (and corners on a straight side) can lie in an ear of a simple
  // polygon; corners on a seam can too.
  bool mayBlock(uint32_t id) const { return nodes_[id].shared || turnAt(id) <= 0; }

  // After a forced clip a convex corner can turn reflex; such late ones are kept apart.
  void considerBlocking(uint32_t id) {
    Node& n = nodes_[id];
    if (n.candidate || !mayBlock(id)) return;
    n.candidate = true;
    late_.push_back(id);
  }

  // A removed node's successors lead to a live one: each was live when its predecessor went.
  uint32_t live(uint32_t id) const {
    while (nodes_[id].removed) id = nodes_[id].next;
    return id;
  }

  void remove(uint32_t id) {
    Node& n = nodes_[id];
    nodes_[n.prev].next = n.next;
    nodes_[n.next].prev = n.prev;
    n.removed = true;
    --remaining_;
    // Removed corners are skipped in the index, and swept out once they are half of it.
    if (++removedSinceSweep_ > indexCodes_.size() / 2 + 16) {
      size_t kept = 0;
      for (size_t k = 0; k < indexCodes_.size(); ++k) {
        if (nodes_[indexCorners_[k]].removed) continue;
        indexCodes_[kept] = indexCodes_[k];
        indexCorners_[kept++] = indexCorners_[k];
      }
      indexCodes_.resize(kept);
      indexCorners_.resize(kept);
      removedSinceSweep_ = 0;
    }
  }

  // Queues a convex corner as a possible ear, smallest first: small ears keep the triangles
  // well shaped and the searches for corners inside an ear short (clipping wherever an ear
  // is found first cuts ever longer chords across a ring, each over more of its hole).
  void enqueue(uint32_t id) {
    Node& n = nodes_[id];
    ++n.version;
    if (turnAt(id) <= 0) return;
    const Node& a = nodes_[n.prev];
    const Node& c = nodes_[n.next];
    const double dx = c.x - a.x, dy = c.y - a.y;
    queue_.push({dx * dx + dy * dy, id, n.version});
  }

  void emit(uint32_t id) {
    const Node& n = nodes_[id];
    out_.triangles.push_back({nodes_[n.prev].corner, n.corner, nodes_[n.next].corner});
  }

  // Cuts the ear at id off, then drops neighbours that became degenerate (a spike) and
  // theirs in turn.
  void clip(uint32_t id) {
    emit(id);
    const uint32_t prev = nodes_[id].prev, next = nodes_[id].next;
    pending_ = {prev, next};
    remove(id);
    while (!pending_.empty() && remaining_ > 3) {
      const uint32_t p = pending_.back();
      pending_.pop_back();
      const Node& n = nodes_[p];
      if (n.removed) continue;
      if (!degenerate(nodes_[n.prev], n, nodes_[n.next])) {
        considerBlocking(p);
        if (p != prev && p != next) enqueue(p);
        continue;
      }
      pending_.push_back(n.prev);
      pending_.push_back(n.next);
      remove(p);
    }
    for (const uint32_t p : {prev, next}) {
      if (!nodes_[p].removed) enqueue(p);
    }
  }

  // Drops every degenerate corner (and, when asked, every corner on a straight side), going
  // back a step after each; returns a live corner.
  uint32_t dropDegenerateRing(uint32_t start, bool straightSidesToo) {
    uint32_t p = start, end = start;
    while (remaining_ >= 3) {
      const Node& n = nodes_[p];
      if (degenerate(nodes_[n.prev], n, nodes_[n.next]) || (straightSidesToo && turnAt(p) == 0)) {
        const uint32_t back = n.prev;
        remove(p);
        p = end = back;
        continue;
      }
      p = n.next;
      if (p == end) break;
    }
    return live(p);
  }

  // A candidate ear: the triangle (a, b, c) at corner id, and its bounding box.
  struct Ear {
    uint32_t id;
    const Node &a, &b, &c;
    double minX, maxX, minY, maxY;
  };

  bool isEar(uint32_t id) {
    ++work_;
    const Node& b = nodes_[id];
    const Node& a = nodes_[b.prev];
    const Node& c = nodes_[b.next];
    if (turn(a, b, c) <= 0) return false;
    const Ear ear{id,
                  a,
                  b,
                  c,
                  std::min({a.x, b.x, c.x}),
                  std::max({a.x, b.x, c.x}),
                  std::min({a.y, b.y, c.y}),
                  std::max({a.y, b.y, c.y})};
    // The blocks of the smallest size not below the box's that the box overlaps: at most two
    // across and two down.
    const uint32_t x0 = gridX(ear.minX), x1 = gridX(ear.maxX);
    const uint32_t y0 = gridY(ear.minY), y1 = gridY(ear.maxY);
    int level = 0;
    while ((uint32_t(1) << level) <= std::max(x1 - x0, y1 - y0)) ++level;
    for (uint32_t by = y0 >> level; by <= y1 >> level; ++by) {
      for (uint32_t bx = x0 >> level; bx <= x1 >> level; ++bx) {
        if (blockedIn(ear, level, bx, by, 0, indexCodes_.size())) return false;
      }
    }
    for (uint32_t pid : late_) {
      if (blocks(ear, pid)) return false;
    }
    return true;
  }

  // Whether a corner of the index in block (bx, by) of the given level (2^level grid cells
  // on a side) blocks the ear; index entries from..to bound the search. Blocks that hold
  // many corners and that the ear's triangle crosses are searched by quarters, so that a long
  // thin ear looks at the corners along it, not at all those in its bounding box.
  bool blockedIn(const Ear& ear, int level, uint32_t bx, uint32_t by, size_t from, size_t to) {
    ++work_;
    const uint32_t mask = (uint32_t(1) << level) - 1;
    const uint32_t first = zCode(bx << level, by << level);
    const uint32_t last = zCode((bx << level) | mask, (by << level) | mask);
    const uint32_t* codes = indexCodes_.data();
    const size_t begin = size_t(std::lower_bound(codes + from, codes + to, first) - codes);
    const size_t end = size_t(std::upper_bound(codes + begin, codes + to, last) - codes);
    if (begin == end || !crosses(ear, level, bx, by)) return false;
    if (end - begin <= 8 || level == 0) {
      for (size_t k = begin; k != end; ++k) {
        if (blocks(ear, indexCorners_[k])) return true;
      }
      return false;
    }
    for (uint32_t quarter = 0; quarter < 4; ++quarter) {
      if (blockedIn(ear, level - 1, 2 * bx + (quarter & 1), 2 * by + (quarter >> 1), begin, end)) {
        return true;
      }
    }
    return false;
  }

  // Whether the ear's triangle may meet block (bx, by): false only when an axis or a side of
  // the triangle separates them. The block is taken a little larger than its cells, for the
  // rounding of points into cells.
  bool crosses(const Ear& ear, int level, uint32_t bx, uint32_t by) const {
    const double cell = 1.0 / scale_, slack = 0.5 * cell;
    const double x0 = originX_ + double(bx << level) * cell - slack;
    const double y0 = originY_ + double(by << level) * cell - slack;
    const double size = double(uint32_t(1) << level) * cell + 2 * slack;
    const double x1 = x0 + size, y1 = y0 + size;
    if (x1 < ear.minX || x0 > ear.maxX || y1 < ear.minY || y0 > ear.maxY) return false;
    const Node* corners[3] = {&ear.a, &ear.b, &ear.c};
    for (int k = 0; k < 3; ++k) {
      const Node& from = *corners[k];
      const Node& to = *corners[(k + 1) % 3];
      // All four block corners right of the side from -> to: outside the triangle.
      const double ex = to.x - from.x, ey = to.y - from.y;
      const auto left = [&](double x, double y) {
        return ex * (y - from.y) - ey * (x - from.x) >= 0;
      };
      if (!left(x0, y0) && !left(x1, y0) && !left(x0, y1) && !left(x1, y1)) return false;
    }
    return true;
  }

  // Whether corner pid lies in the ear.
  bool blocks(const Ear& ear, uint32_t pid) {
    ++work_;
    const Node& p = nodes_[pid];
    const Node &a = ear.a, &b = ear.b, &c = ear.c;
    if (p.removed || pid == ear.id || pid == b.prev || pid == b.next) return false;
    if (p.x < ear.minX || p.x > ear.maxX || p.y < ear.minY || p.y > ear.maxY) return false;
    // Reflex corners only ever become convex here (save after a forced clip).
    if (!mayBlock(pid)) return false;
    // A corner on one of the ear's corners (a seam) blocks it when one of its edges leaves
    // into the ear.
    if (samePoint(p, a)) return edgeEnters(p, a, b, c);
    if (samePoint(p, b)) return edgeEnters(p, b, c, a);
    if (samePoint(p, c)) return edgeEnters(p, c, a, b);
    return inTriangle(a, b, c, p);
  }

  bool edgeEnters(const Node& p, const Node& v, const Node& first, const Node& second) const {
    return inWedge(v, first, second, nodes_[p.prev]) || inWedge(v, first, second, nodes_[p.next]);
  }

  // Clips the first convex corner from start on (start itself if none is).
  void forcedClip(uint32_t start) {
    uint32_t id = start;
    do {
      if (turnAt(id) > 0) break;
      id = nodes_[id].next;
    } while (id != start);
    clip(id);
  }

  void fan(uint32_t apex) {
    const Node& a = nodes_[apex];
    for (uint32_t b = a.next, c = nodes_[b].next; c != apex; b = c, c = nodes_[c].next) {
      if (turn(a, nodes_[b], nodes_[c]) != 0) {
        out_.triangles.push_back({a.corner, nodes_[b].corner, nodes_[c].corner});
      }
    }
  }

  std::vector<Node> nodes_;
  FaceTriangles& out_;
  size_t remaining_;
  uint64_t work_ = 0;
  const uint64_t budget_;
  double originX_ = 0, originY_ = 0, scale_ = 1;
  // The corners that may block an ear and their z-order codes, in the order of the codes;
  // removed ones are skipped.
  std::vector<uint32_t> indexCodes_, indexCorners_;
  size_t removedSinceSweep_ = 0;
  std::vector<uint32_t> late_;  // corners that turned reflex later
  std::vector<uint32_t> pending_;
  struct Candidate {
    double size;  // squared length of the ear's new side
    uint32_t id, version;
  };
  struct Larger {
    bool operator()(const Candidate& a, const Candidate& b) const {
      return a.size != b.size ? a.size > b.size : a.id > b.id;
    }
  };
  std::priority_queue<Candidate, std::vector<Candidate>, Larger> queue_;
};

}  // namespace

FaceTriangles triangulateFace(std::span<const Float3> corners) {
  FaceTriangles out;
  const size_t n = corners.size();
  if (n < 3) {
    out.split = FaceSplit::NoArea;
    return out;
  }
  // Newell's normal; the polygon is projected along its largest axis, with the other two
  // axes ordered so that it winds counter-clockwise about the normal.
  double normal[3] = {0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    const Float3& a = corners[i];
    const Float3& b = corners[(i + 1) % n];
    normal[0] += (double(a.y) - b.y) * (double(a.z) + b.z);
    normal[1] += (double(a.z) - b.z) * (double(a.x) + b.x);
    normal[2] += (double(a.x) - b.x) * (double(a.y) + b.y);
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k) {
    if (std::abs(normal[k]) > std::abs(normal[axis])) axis = k;
  }
  if (normal[axis] == 0) {
    out.split = FaceSplit::NoArea;
    return out;
  }
  // (u, v) follows x -> y -> z -> x after the dropped axis; swapped when the normal points
  // down that axis.
  int u = (axis + 1) % 3, v = (axis + 2) % 3;
  if (normal[axis] < 0) std::swap(u, v);
  std::vector<Node> nodes(n);
  for (size_t i = 0; i < n; ++i) {
    const float xyz[3] = {corners[i].x, corners[i].y, corners[i].z};
    nodes[i].x = xyz[u];
    nodes[i].y = xyz[v];
    nodes[i].corner = uint32_t(i);
    nodes[i].prev = uint32_t((i + n - 1) % n);
    nodes[i].next = uint32_t((i + 1) % n);
  }
  EarClipper(std::move(nodes), out).run();
  return out;
}

}  // namespace halvik
