// Overlay: the author's panel over the windowed player's picture: the time in seconds and in
// bar:beat, the part, the active clips with their operator labels, frames per second and
// frame times, the loop marks, and the message of a failed reload (shown even while the
// panel is hidden).
//
// The text is drawn with the engine's text rasteriser into a small texture that is uploaded
// only when the text changes; the time is refreshed ten times a second, the frame figures
// twice, and everything at once after refresh(). A frame in between only draws the texture
// as a quad on a translucent dark backing (legible on any picture) and allocates nothing.
// Only the windowed player's loop draws it: exports and screenshots never do.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/project_outline.h"
#include "core/dyn_array.h"
#include "graph/timeline.h"
#include "platform/render_surface.h"

namespace halvik {

// What the overlay shows besides its frame figures.
struct OverlayFacts {
  double position = 0.0;  // the frame's time in seconds
  bool paused = false;
  // The picture stands (paused or at the end): frames are drawn only on a change, so they
  // say nothing of the frame rate.
  bool stands = false;
  const ProjectOutline* outline = nullptr;
  const DynArray<Clip*>* clips = nullptr;  // the frame's active clips
  std::optional<double> loopStart;
  std::optional<double> loopEnd;
  std::string_view error;  // a failed reload's message (may be several lines)
};

class Overlay {
 public:
  using Clock = std::chrono::steady_clock;

  Overlay();
  ~Overlay();
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  bool visible() const { return visible_; }
  void setVisible(bool visible);
  void toggle() { setVisible(!visible_); }
  // The next draw makes the text again at once (after a key or a reload).
  void refresh() { due_ = Clock::time_point{}; }

  // Counts a presented frame for the frame figures.
  void countFrame(Clock::time_point now);
  // Forgets the frames counted (while the picture stands): the figures start afresh.
  void restartFigures();
  // Makes the text when it is due, uploads it when it changed, and draws the panel at the
  // top left of framebuffer 0 (of the given size). Nothing when hidden without an error.
  void draw(const OverlayFacts& facts, SurfaceSize size, Clock::time_point now);

  // The text as last drawn, one line per '\n' (tests).
  const std::string& text() const { return text_; }

 private:
  void compose(const OverlayFacts& facts, SurfaceSize size);
  void upload(int maxWidth);

  bool visible_ = false;
  Clock::time_point due_{};
  std::string next_;  // the text being made; capacity kept between frames
  std::string text_;  // the text in the texture
  std::u32string line_;
  std::vector<uint8_t> pixels_;
  uint32_t texture_ = 0;
  int textureWidth_ = 0;
  int textureHeight_ = 0;

  // Frame figures over the last window of frames.
  Clock::time_point windowStart_{};
  Clock::time_point lastFrame_{};
  int windowFrames_ = 0;
  double windowWorst_ = 0.0;
  double framesPerSecond_ = 0.0;
  double frameMilliseconds_ = 0.0;
  double worstMilliseconds_ = 0.0;
};

}  // namespace halvik
