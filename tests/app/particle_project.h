// The particle project the app and tool tests share: particles that carry state from frame
// to frame, so a frame shows what the frames before it did to them.
#pragma once

#include <cstdio>
#include <string>

namespace halvik::test {

// Particles that carry state from frame to frame: started over time, rising at upSpeed and
// swirling about the emitter, seen from the side.
inline std::string particleProjectText(int upSpeed) {
  char text[1000];
  std::snprintf(text, sizeof text, R"(main:
  - SceneToRender:
      label: particles
      inputs:
        - Camera:
            eyePosition: [0, 3, -8]
            targetPosition: [0, 3, 0]
            clearColour: [10, 10, 20, 255]
            inputs:
              - SceneApplyPhysics:
                  simulationTime: {linear: [[0, 0], [10, 10]]}
                  inputs:
                    - Instancer:
                        inputs:
                          - MeshToScene: {inputs: [Cube: {size: [0.2, 0.2, 0.2]}]}
                          - PointEmitter: {rate: 20, lifetime: 3, maxParticles: 60, upSpeed: %d}
                    - Swirl: {spin: 2, attraction: 0.5}
tracks:
  - [{operator: particles, start: 0, end: 10}]
)",
                upSpeed);
  return text;
}

}  // namespace halvik::test
