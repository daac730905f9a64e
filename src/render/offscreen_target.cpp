// Offscreen targets and their pool. No completeness check is made: a lost framebuffer is
// recreated at the next bind, and the resolve skips its blit in that case.
#include "render/offscreen_target.h"

#include "platform/gl.h"

namespace halvik {

// Asked afresh on create, bind and resolve, so all three must get the same answer for a target.
// With samples 4 on a context that can't multisample, it is false and the target is handled as
// single-sampled while its record still says 4.
bool isMultisampled(const OffscreenTarget& target) {
  return target.samples > 0 && gl::multisampleTargets();
}

// Assigning a fresh record drops what the target held before. It comes out already leased
// (useCount 1) and single-sampled; setTargetSampling rebuilds it if samples are wanted. The
// objects are made last because they are sized from the fields set above.
void initTarget(OffscreenTarget& target, Int2 size, bool withDepth) {
  target = OffscreenTarget{};
  target.width = size.x;
  target.height = size.y;
  target.samples = 0;
  target.linearFilter = true;
  target.hasDepth = withDepth;
  target.useCount = 1;
  createTargetObjects(target);
}

// ---- GL objects ----

namespace {

void defineColorTexture(OffscreenTarget& t, GLint filter) {
  t.colorTexture = gl::Texture::generate();
  glBindTexture(GL_TEXTURE_2D, t.colorTexture.name());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // Only level 0 exists and GL's default minifying filter wants mipmaps, so without this the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  // Keeps linear filtering at the border from mixing in texels of the opposite edge, as the
  // default repeat would.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Luminance mode without comparison, so a shader reads the depth in every colour channel.
void defineDepthTexture(OffscreenTarget& t, GLint filter) {
  t.depthTexture = gl::Texture::generate();
  glBindTexture(GL_TEXTURE_2D, t.depthTexture.name());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, t.width, t.height, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

// Makes two framebuffers: one of multisampled renderbuffers to draw into, and one over plain
// textures that resolveTarget blits to. Both use the same size, GL_RGBA8 and GL_DEPTH_COMPONENT24,
// since a multisample blit needs matching formats and rectangles.
void createMultisampled(OffscreenTarget& t) {
  t.colorRenderbuffer = gl::Renderbuffer::generate();
  gl::glBindRenderbuffer(GL_RENDERBUFFER_EXT, t.colorRenderbuffer.name());
  gl::glRenderbufferStorageMultisample(GL_RENDERBUFFER_EXT, t.samples, GL_RGBA8, t.width, t.height);
  if (t.hasDepth) {
    t.depthRenderbuffer = gl::Renderbuffer::generate();
    gl::glBindRenderbuffer(GL_RENDERBUFFER_EXT, t.depthRenderbuffer.name());
    gl::glRenderbufferStorageMultisample(GL_RENDERBUFFER_EXT, t.samples, GL_DEPTH_COMPONENT24,
                                         t.width, t.height);
  }
  t.multisampleFramebuffer = gl::Framebuffer::generate();
  gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, t.multisampleFramebuffer.name());
  gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                t.colorRenderbuffer.name());
  if (t.hasDepth) {
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                  t.depthRenderbuffer.name());
  }

  const GLint filter = t.linearFilter ? GL_LINEAR : GL_NEAREST;
  defineColorTexture(t, filter);
  if (t.hasDepth) defineDepthTexture(t, filter);

  t.framebuffer = gl::Framebuffer::generate();
  gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, t.framebuffer.name());
  gl::glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                             t.colorTexture.name(), 0);
  if (t.hasDepth) {
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                               t.depthTexture.name(), 0);
  }
}

// The single-sampled variant ignores linearFilter; its depth texture is attached at bind.
void createSingleSampled(OffscreenTarget& t) {
  defineColorTexture(t, GL_LINEAR);
  if (t.hasDepth) defineDepthTexture(t, GL_NEAREST);
  t.framebuffer = gl::Framebuffer::generate();
  gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, t.framebuffer.name());
  gl::glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                             t.colorTexture.name(), 0);
}

}  // namespace

void createTargetObjects(OffscreenTarget& target) {
  if (isMultisampled(target)) {
    createMultisampled(target);
  } else {
    createSingleSampled(target);
  }
}

// Size, samples, filter and depth flag stay in the record, so createTargetObjects can rebuild the
// target straight afterwards; the pixels are lost.
void deleteTargetObjects(OffscreenTarget& target) {
  target.framebuffer.reset();
  target.colorTexture.reset();
  target.depthTexture.reset();
  target.depthRenderbuffer.reset();
  target.multisampleFramebuffer.reset();
  target.colorRenderbuffer.reset();
}

// ---- Drawing into a target ----

void bindTarget(OffscreenTarget& target) {
  // A name counts as a framebuffer only once it has been bound, which both create functions do, so
  // fresh objects pass this test. A rebuilt target has undefined pixels until drawn or cleared.
  if (!gl::glIsFramebuffer(target.framebuffer.name())) {
    deleteTargetObjects(target);
    createTargetObjects(target);
  }
  if (isMultisampled(target)) {
    gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, target.multisampleFramebuffer.name());
    glViewport(0, 0, target.width, target.height);
    // ES has no switch: multisampled buffers always rasterise multisampled.
    if (gl::currentContext().api != gl::ContextApi::Es) glEnable(GL_MULTISAMPLE);
    return;
  }
  gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, target.framebuffer.name());
  // createSingleSampled attaches colour only; without this there is no depth buffer and depth
  // testing has no effect.
  if (target.hasDepth) {
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                               target.depthTexture.name(), 0);
  }
  glViewport(0, 0, target.width, target.height);
}

void resolveTarget(OffscreenTarget& target) {
  if (!isMultisampled(target)) return;
  // Comes before the framebuffer test so that the switch bindTarget turned on goes off even when
  // the blit is skipped.
  if (gl::currentContext().api != gl::ContextApi::Es) glDisable(GL_MULTISAMPLE);
  if (!gl::glIsFramebuffer(target.framebuffer.name()) ||
      !gl::glIsFramebuffer(target.multisampleFramebuffer.name())) {
    return;
  }
  // The read and draw bindings are left different after the blit; the next bindTarget sets both,
  // as GL_FRAMEBUFFER_EXT covers the two.
  gl::glBindFramebuffer(GL_READ_FRAMEBUFFER_EXT, target.multisampleFramebuffer.name());
  gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, target.framebuffer.name());
  GLbitfield mask = GL_COLOR_BUFFER_BIT;
  if (target.hasDepth) mask |= GL_DEPTH_BUFFER_BIT;
  // GL accepts only GL_NEAREST once the mask includes depth.
  gl::glBlitFramebuffer(0, 0, target.width, target.height, 0, 0, target.width, target.height, mask,
                        GL_NEAREST);
}

void setTargetSampling(OffscreenTarget& target, int32_t samples, bool linearFilter) {
  // Repeated calls with the same settings do no GL work. Past this point the old textures are
  // deleted, so a texture name read earlier must be fetched again.
  if (target.samples == samples && target.linearFilter == linearFilter) return;
  target.samples = samples;
  target.linearFilter = linearFilter;
  deleteTargetObjects(target);
  createTargetObjects(target);
}

// ---- Pool ----

void TargetPool::releaseFree() {
  // Backwards, because a removal only disturbs places from i up, which have been visited: with 0
  // and 1 both free, 1 goes first and 0 is still in place.
  for (int32_t i = targets_.count() - 1; i >= 0; --i) {
    if (targets_[i]->useCount > 0) continue;
    targets_.removeAt(i);  // its GL objects go with it
  }
}

OffscreenTarget* TargetPool::acquire(Int2 size, bool withDepth) {
  // A reused target comes back with its last holder's pixels, samples and filter; none of these is
  // compared.
  for (auto& target : targets_) {
    if (target->useCount == 0 && target->width == size.x && target->height == size.y &&
        target->hasDepth == withDepth) {
      target->useCount = 1;
      return target.get();
    }
  }
  auto target = std::make_unique<OffscreenTarget>();
  initTarget(*target, size, withDepth);
  targets_.append(std::move(target));
  // The local pointer is empty after the move, hence the read from the array. The pool keeps
  // ownership, and the plain pointer handed out stays valid as the array grows, since the record
  // itself does not move.
  return targets_[targets_.count() - 1].get();
}

void TargetPool::match(OffscreenTarget*& holder, Int2 size, bool withDepth) {
  // A holder of 640 x 480 asked for 800 x 600 gives its target up and leases another; at an equal
  // size it keeps the same target.
  if (holder != nullptr && (holder->width != size.x || holder->height != size.y)) {
    releaseTarget(holder);
  }
  if (holder == nullptr) holder = acquire(size, withDepth);
}

// Nulling the pointer makes a second call do nothing, so one lease is not counted off twice. The
// record stays in the pool for acquire or releaseFree.
void releaseTarget(OffscreenTarget*& holder) {
  if (holder == nullptr) return;
  --holder->useCount;
  holder = nullptr;
}

}  // namespace halvik
