// Generated project streams for the stream tests, the loader benchmark and the fuzz seeds:
// at least one node of every class of a registry (iterated, so classes registered later are
// covered without changes here), every value mode (constant, animated, linked and an
// unknown mode), each interpolator and curve mapper, links to the vector adapters,
// connections with position 0, several tracks and a settings block.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/stream_document.h"
#include "graph/stream_reader.h"

namespace halvik::test {

struct FixtureOptions {
  int copies = 1;              // nodes per class
  int sceneSize = 4;           // triangles per object of each stored scene (a grid side)
  bool negativeCounts = true;  // write some empty lists with negative counts
};

namespace fixture_detail {

inline uint32_t bitsOf(float f) {
  return bitsFromFloat(f);
}

inline AnimationRecord makeCurve(int n, int keys) {
  AnimationRecord curve;
  curve.interpolator = uint32_t(n % 3);
  curve.before = uint32_t(n % 4);
  curve.after = uint32_t((n / 4) % 4);
  for (int k = 0; k < keys; ++k) {
    curve.keys.push_back({bitsOf(float(k)), bitsOf(float((n + k) % 5)), bitsOf(0.25f),
                          bitsOf(-0.5f), bitsOf(0.125f * float(k))});
  }
  if (keys == 0) curve.keyCountWord = -3;
  return curve;
}

inline StoredScene makeScene(int side, bool negativeCounts) {
  StoredScene s;
  for (int y = 0; y <= side; ++y) {
    for (int x = 0; x <= side; ++x) {
      s.positions.push_back({float(x), float(y), 0.5f});
      s.texCoords.push_back({float(x) / float(side), float(y) / float(side)});
    }
  }
  s.normals.push_back({0, 0, 1});
  s.colors.push_back({255, 255, 255, 255});
  const uint32_t row = uint32_t(side + 1);
  for (uint32_t p = 0; p < uint32_t(s.positions.size()); ++p) {
    const uint32_t tex[1] = {p};
    s.addCorner(p, 0, 0, tex);
  }
  std::vector<uint32_t> quads, triangles;
  for (uint32_t y = 0; y < uint32_t(side); ++y) {
    for (uint32_t x = 0; x < uint32_t(side); ++x) {
      const uint32_t a = y * row + x, b = a + 1, c = a + row + 1, d = a + row;
      if ((x + y) % 2 == 0) {
        const uint32_t quad[4] = {a, b, c, d};
        s.addFace(quad);
        quads.push_back(uint32_t(s.faceCount() - 1));
      } else {
        const uint32_t t1[3] = {a, b, c}, t2[3] = {a, c, d};
        s.addFace(t1);
        triangles.push_back(uint32_t(s.faceCount() - 1));
        s.addFace(t2);
        triangles.push_back(uint32_t(s.faceCount() - 1));
      }
    }
  }
  s.addObject(quads);
  s.addObject(triangles);
  if (negativeCounts) {
    s.addObject({});
    s.negativeCounts.push_back(
        {StoredScene::CountSite::ObjectFaces, uint32_t(s.objectCount() - 1), -1});
  }
  return s;
}

}  // namespace fixture_detail

// The document of the fixture stream (streamLength already set).
inline StreamDocument buildFixtureDocument(const OperatorRegistry& registry,
                                           const FixtureOptions& options = {}) {
  using namespace fixture_detail;
  constexpr int32_t kFloat = 4, kFloat2Adapter = 5, kFloat3Adapter = 6, kLocalTime = 9,
                    kSwitchFloat = 10;
  StreamDocument doc;

  auto constantFloat = [&](StreamGraph& g, float v, int32_t parent = 0) {
    const int32_t i = g.addNode(kFloat, parent);
    g.node(i).payload = defaultPayload(registry, kFloat);
    g.node(i).payload[0].value.constant[0] = bitsOf(v);
    return i;
  };

  // Loading screen: an animated float over a local time.
  {
    StreamGraph& g = doc.loading;
    const int32_t root = g.addNode(kFloat);
    g.node(root).payload = defaultPayload(registry, kFloat);
    g.node(root).payload[0].value.mode = 1;
    g.node(root).payload[0].value.curves = {makeCurve(1, 2)};
    g.addNode(kLocalTime, root);
  }

  StreamGraph& g = doc.main;
  // Link targets: plain floats and the two adapters over constant inputs.
  const int32_t floatTarget = constantFloat(g, 0.75f);
  const int32_t adapter2 = g.addNode(kFloat2Adapter);
  constantFloat(g, 1.0f, adapter2);
  constantFloat(g, 2.0f, adapter2);
  const int32_t adapter3 = g.addNode(kFloat3Adapter);
  constantFloat(g, 3.0f, adapter3);
  constantFloat(g, 4.0f, adapter3);
  const int32_t connectedSource = constantFloat(g, 5.0f);
  // A nested chain: SwitchFloat > SwitchFloat > float.
  const int32_t outer = g.addNode(kSwitchFloat);
  g.node(outer).payload = defaultPayload(registry, kSwitchFloat);
  const int32_t inner = g.addNode(kSwitchFloat, outer);
  g.node(inner).payload = defaultPayload(registry, kSwitchFloat);
  constantFloat(g, 6.0f, inner);
  // The settings operators.
  int32_t settings[4];
  for (int32_t& s : settings) s = constantFloat(g, -1.0f);

  // One node (or more) of every class, cycling the value modes over all value records.
  int valueCounter = 0;
  int curveCounter = 0;
  std::vector<int32_t> classNodes;
  for (int copy = 0; copy < options.copies; ++copy) {
    for (const OperatorClass& c : registry.classes()) {
      const int32_t i = g.addNode(c.typeId);
      classNodes.push_back(i);
      g.node(i).payload = defaultPayload(registry, c.typeId);
      for (PayloadItem& item : g.node(i).payload) {
        if (item.kind == PayloadItem::Kind::StoredScene) {
          *item.scene = makeScene(options.sceneSize, options.negativeCounts);
          continue;
        }
        if (item.kind == PayloadItem::Kind::Size) {
          item.width = 64;
          item.height = 32;
          continue;
        }
        if (item.kind != PayloadItem::Kind::Value) continue;
        const int n = componentCount(item.valueKind);
        switch (valueCounter++ % 4) {
          case 0:  // constant: the defaults
            break;
          case 1:
            item.value.mode = 1;
            for (int k = 0; k < n; ++k) {
              const int m = curveCounter++;
              item.value.curves.push_back(makeCurve(m, options.negativeCounts ? m % 4 : 1 + m % 3));
            }
            break;
          case 2:
            if (n == 1 || n == 2 || n == 3) {
              item.value.mode = 2;
              item.value.link = n == 1 ? floatTarget : n == 2 ? adapter2 : adapter3;
            }
            break;
          default:
            item.value.mode = uint8_t(3 + valueCounter % 200);
            break;
        }
      }
    }
  }

  // Connections: a shared input put first (position 0) and one appended.
  g.connections.connections.push_back({outer, connectedSource, 0, 0});
  g.connections.connections.push_back({classNodes.front(), connectedSource, 0, 0});
  g.connections.connections.push_back({inner, floatTarget, 1, 0});

  // Tracks over the class nodes, three clips each.
  for (size_t t = 0; t + 3 <= classNodes.size() && t < 12; t += 3) {
    TrackRecord track;
    for (size_t k = 0; k < 3; ++k) {
      track.clips.push_back({classNodes[t + k], bitsOf(float(k)), bitsOf(float(k + 1)),
                             bitsOf(0.5f), bitsOf(1.0f + float(k)), 0});
    }
    doc.tracks.push_back(std::move(track));
  }

  doc.settings.indices = {settings[0], settings[1], settings[2], settings[3], settings[0]};
  finishStreamLength(doc);
  return doc;
}

inline std::vector<uint8_t> buildFixtureStream(const OperatorRegistry& registry,
                                               const FixtureOptions& options = {}) {
  return writeStreamDocument(buildFixtureDocument(registry, options));
}

}  // namespace halvik::test
