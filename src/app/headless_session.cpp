// HeadlessSession (see headless_session.h).
#include "app/headless_session.h"

#include <cstdio>
#include <cstring>

#include "app/frame_drawing.h"
#include "app/loading_screen.h"
#include "app/project_loading.h"
#include "platform/gl.h"
#include "render/diagnostics.h"

namespace halvik {

// Sets up an offscreen GL context with a loaded project, then draws frames from it and reads them
// back. open must succeed before any drawing, since it fills the clip list and sizes both pixel
// buffers. frameAt goes through frameInto, which goes through draw, so each of them also presents
// the frame.
bool HeadlessSession::open(const DisplaySettings& settings, std::span<const uint8_t> stream,
                           std::unique_ptr<StreamDocument> checked, bool verbose, bool showProgress,
                           std::string& error) {
  frame_ = frameContextOf(settings);
  std::string contextError;
  context_ = makeHeadlessContext(frame_.width, frame_.height, contextError);
  if (context_ == nullptr) {
    error = "no headless OpenGL context: " + contextError;
    return false;
  }
  if (verbose) reportGlInfo(stderr);
  LoadingPercent loading(showProgress);
  if (!loadProject(stream, std::move(checked), settings, &loading, project_, error, verbose)) {
    return false;
  }
  clips_ = makeClipList(project_.timeline());
  // Sized from the context, as frameInto reads back by the context's size too.
  const size_t rowBytes = size_t(context_->width()) * 4;
  readBack_.resize(rowBytes * size_t(context_->height()));
  topFirst_.resize(readBack_.size());
  // Set after the load, so GL state changed while loading cannot override it.
  prepareFrameState();
  return true;
}

void HeadlessSession::draw(float t) {
  drawFrame(project_.timeline(), frame_, t, clips_);
  context_->swapBuffers();
}

const uint8_t* HeadlessSession::frameAt(float t) {
  frameInto(t, topFirst_.data());
  return topFirst_.data();
}

void HeadlessSession::frameInto(float t, uint8_t* out) {
  draw(t);
  const int width = context_->width();
  const int height = context_->height();
  const size_t rowBytes = size_t(width) * 4;
  // Rows must arrive without padding, as rowBytes assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, readBack_.data());
  for (int row = 0; row < height; ++row) {
    // GL returns the bottom row first: at height 1080, output row 0 comes from row 1079. out must
    // not overlap readBack_.
    std::memcpy(out + size_t(row) * rowBytes, &readBack_[size_t(height - 1 - row) * rowBytes],
                rowBytes);
  }
}

}  // namespace halvik
