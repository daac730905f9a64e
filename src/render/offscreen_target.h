// OffscreenTarget: one render-to-texture destination on framebuffer objects, optionally
// multisampled and resolved into its textures with a blit, and the process-wide pool from
// which every render operator leases its targets.
//
// A target given back keeps its GL objects and serves the next request of the same size and
// depth flag; only a project reload frees the targets nobody holds (releaseFreeTargets).
#pragma once

#include <cstdint>
#include <memory>

#include "graph/dyn_array.h"
#include "graph/value_types.h"

namespace halvik {

struct OffscreenTarget {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t framebuffer = 0;  // the one consumers read: colorTexture (and depthTexture)
  uint32_t colorTexture = 0;
  uint32_t depthRenderbuffer = 0;  // multisampled targets with depth only
  uint32_t depthTexture = 0;       // targets with depth only
  uint32_t colorRenderbuffer = 0;  // multisampled targets only
  uint32_t multisampleFramebuffer = 0;
  int32_t samples = 0;  // 0 = single-sampled
  bool linearFilter = true;
  bool hasDepth = false;
  int32_t useCount = 0;  // 0 = free for reuse
};

// -1 until the first target is created, then 1 when multisampled targets can be made
// (GL_ARB_multisample and the multisample-storage and blit entry points), else 0.
extern int32_t multisampleSupport;
// Runs the support test now if it has not run yet; returns the result.
int32_t testMultisampleSupport();

// Whether the target is drawn through its multisampled renderbuffers.
bool isMultisampled(const OffscreenTarget& target);

void initTarget(OffscreenTarget& target, Int2 size, bool withDepth);
// Create or delete all GL objects for the record's current size, samples, filter and depth.
void createTargetObjects(OffscreenTarget& target);
void deleteTargetObjects(OffscreenTarget& target);
// Makes the target the drawing destination and sets the viewport to it; recreates its
// objects first when the framebuffer was lost.
void bindTarget(OffscreenTarget& target);
// After drawing: blits a multisampled target into its textures; nothing otherwise.
void resolveTarget(OffscreenTarget& target);
// Recreates the GL objects only when samples or filter differ from the record.
void setTargetSampling(OffscreenTarget& target, int32_t samples, bool linearFilter);

// Leases a free target of this size and depth flag from the pool, or makes a new one.
OffscreenTarget* acquireTarget(Int2 size, bool withDepth);
// Gives the held target back (useCount - 1) and nulls the holder's pointer.
void releaseTarget(OffscreenTarget*& holder);
// Keeps a held target matched to a wanted size: gives back one of another size, then
// acquires one if none is held.
void matchTarget(OffscreenTarget*& holder, Int2 size, bool withDepth);

// The process-wide pool; targets are appended, and removed only by releaseFreeTargets.
DynArray<std::unique_ptr<OffscreenTarget>>& targetPool();

// Deletes the GL objects of every target nobody holds and takes them out of the pool (after
// a project was destroyed, before the next one loads). Needs the context current.
void releaseFreeTargets();

}  // namespace halvik
