// OffscreenTarget: one render-to-texture destination on framebuffer objects, optionally
// multisampled and resolved into its textures with a blit, and TargetPool, from which the
// render operators of a project lease their targets (each project has its own; see
// render_world.h).
//
// A target given back keeps its GL objects and serves the next request of the same size and
// depth flag; the pool deletes them when it goes with its project.
#pragma once

#include <cstdint>
#include <memory>

#include "core/dyn_array.h"
#include "core/value_types.h"
#include "platform/gl_objects.h"

namespace halvik {

// The GL objects are owned by the target: they go with it.
struct OffscreenTarget {
  int32_t width = 0;
  int32_t height = 0;
  gl::Framebuffer framebuffer;  // the one consumers read: colorTexture (and depthTexture)
  gl::Texture colorTexture;
  gl::Renderbuffer depthRenderbuffer;  // multisampled targets with depth only
  gl::Texture depthTexture;            // targets with depth only
  gl::Renderbuffer colorRenderbuffer;  // multisampled targets only
  gl::Framebuffer multisampleFramebuffer;
  int32_t samples = 0;  // 0 = single-sampled
  bool linearFilter = true;
  bool hasDepth = false;
  int32_t useCount = 0;  // 0 = free for reuse
};

// Whether the target is drawn through its multisampled renderbuffers (it asks for samples
// and the context can make them: gl::multisampleTargets).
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

class TargetPool {
 public:
  TargetPool() = default;
  TargetPool(const TargetPool&) = delete;
  TargetPool& operator=(const TargetPool&) = delete;
  // The GL objects of every target go with it (the context the project drew with current).
  ~TargetPool() = default;

  // Leases a free target of this size and depth flag, or makes a new one.
  OffscreenTarget* acquire(Int2 size, bool withDepth);
  // Keeps a held target matched to a wanted size: gives back one of another size, then
  // acquires one if none is held.
  void match(OffscreenTarget*& holder, Int2 size, bool withDepth);
  // Deletes the GL objects of every target nobody holds and takes them out of the pool.
  void releaseFree();
  // Targets made and not yet deleted, held or free.
  int32_t count() const { return targets_.count(); }

 private:
  DynArray<std::unique_ptr<OffscreenTarget>> targets_;  // appended, removed by releaseFree
};

// Gives the held target back to its pool (useCount - 1) and nulls the holder's pointer.
void releaseTarget(OffscreenTarget*& holder);

}  // namespace halvik
