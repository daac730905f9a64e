// The author's overlay (see overlay.h).
#include "app/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "platform/gl.h"
#include "platform/text_rasterizer.h"
#include "render/effect_pass.h"

namespace halvik {

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// The text is composed again at most ten times a second, which also limits how often it is
// rasterized and uploaded.
constexpr auto kTextPeriod = std::chrono::milliseconds(100);
// The figures are averages over windows of at least this length, so they stay readable.
constexpr auto kFigurePeriod = std::chrono::milliseconds(500);
constexpr size_t kTextCapacity = 4096;

// The panel: monospaced 10-point text (13.3 pixels; DejaVu Sans Mono advances 0.6 em) on
// a dark backing two thirds opaque.
constexpr const char* kFamily = "DejaVu Sans Mono";
constexpr float kEmPoints = 10.0f;
constexpr int kRenderingMode = 5;  // antialiased, grid-fitted: crisp at small sizes
constexpr int kLineHeight = 16;
constexpr int kPadding = 6;
constexpr int kMargin = 8;
// 13.3 pixels times 0.6 em is about 8.0; the slightly larger value makes the computed panel width
// err on the wide side.
constexpr double kAdvance = 8.1;
constexpr Color kBacking{0, 0, 0, 170};
constexpr Color kInk{255, 255, 255, 255};
constexpr Color kErrorInk{255, 130, 115, 255};
constexpr size_t kMinWrapColumn = 20;
constexpr int kMaxClipLines = 10;
// Error lines start with this mark (not drawn) so that upload can colour them.
constexpr char kErrorMark = '\x01';

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
  // One call adds at most 159 bytes. vsnprintf returns the length the whole text would have had,
  // hence the min below; names of unknown length are appended directly instead.
  char buffer[160];
  va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (n > 0) out.append(buffer, std::min(size_t(n), sizeof buffer - 1));
}

// Each line of the message, broken at spaces into lines of at most wrapColumn bytes.
void appendWrapped(std::string& out, std::string_view message, size_t wrapColumn) {
  while (!message.empty()) {
    const size_t newline = message.find('\n');
    std::string_view line = message.substr(0, newline);
    message = newline == std::string_view::npos ? std::string_view() : message.substr(newline + 1);
    // The body runs at least once, so an empty line inside the message still takes up a row of the
    // panel.
    do {
      size_t cut = line.size();
      if (cut > wrapColumn) {
        // A space at index wrapColumn itself counts, as the line before it then just fits. A space
        // at index 0 is refused because it would cut off an empty line.
        const size_t space = line.rfind(' ', wrapColumn);
        cut = space != std::string_view::npos && space > 0 ? space : wrapColumn;
      }
      out += kErrorMark;
      out.append(line.substr(0, cut));
      out += '\n';
      line = line.substr(std::min(line.size(), cut + 1));
    } while (!line.empty());
  }
}

// The end of a part is exclusive, so at a shared boundary the later part is found. With
// overlapping parts the first in the outline wins; in a gap the result is null. The pointer is
// into the outline.
const ProjectPart* partAt(const ProjectOutline& outline, double t) {
  for (const ProjectPart& part : outline.parts) {
    if (t >= part.start && t < part.end) return &part;
  }
  return nullptr;
}

}  // namespace

Overlay::Overlay() {
  next_.reserve(kTextCapacity);
  text_.reserve(kTextCapacity);
  line_.reserve(kTextCapacity);
}

Overlay::~Overlay() {
  if (texture_ != 0) glDeleteTextures(1, &texture_);
}

void Overlay::setVisible(bool visible) {
  visible_ = visible;
  refresh();
}

void Overlay::countFrame(Clock::time_point now) {
  // A default time point means that no window is open: the first frame only sets the origin, as
  // there is no earlier frame to measure from. After a full window the count is 0 too, but the
  // start is set, so the next frame counts.
  if (windowFrames_ == 0 && windowStart_ == Clock::time_point{}) {
    windowStart_ = lastFrame_ = now;
    return;
  }
  windowWorst_ = std::max(windowWorst_, Milliseconds(now - lastFrame_).count());
  lastFrame_ = now;
  ++windowFrames_;
  const double elapsed = Milliseconds(now - windowStart_).count();
  if (now - windowStart_ < kFigurePeriod) return;
  // 30 frames in 500 ms give 60 fps and 16.7 ms a frame.
  framesPerSecond_ = windowFrames_ * 1000.0 / elapsed;
  frameMilliseconds_ = elapsed / windowFrames_;
  worstMilliseconds_ = windowWorst_;
  // The frame that closes a window also opens the next, so no interval between frames is lost.
  windowStart_ = now;
  windowFrames_ = 0;
  windowWorst_ = 0.0;
}

// The main loop calls this while the picture stands, so that the idle time does not appear as one
// very long frame. A rate of 0 makes compose print that it is measuring.
void Overlay::restartFigures() {
  windowStart_ = lastFrame_ = Clock::time_point{};
  windowFrames_ = 0;
  windowWorst_ = 0.0;
  framesPerSecond_ = frameMilliseconds_ = worstMilliseconds_ = 0.0;
}

// Builds the text in next_, so draw can compare it with the text already in the texture. Every
// line must end in a newline, which upload relies on. Messages come first and are written even
// when the panel is hidden.
void Overlay::compose(const OverlayFacts& facts, SurfaceSize size) {
  next_.clear();
  // Messages are wrapped to the window; the panel's other lines are short.
  const double columns = double(size.width - 2 * kMargin - 2 * kPadding) / kAdvance;
  // A window 800 pixels wide leaves 772 for text, which is 95 columns. The difference is raised to
  // 0 before the cast because converting a negative double to size_t is undefined.
  appendWrapped(next_, facts.error, std::max(kMinWrapColumn, size_t(std::max(0.0, columns))));
  if (!visible_) return;

  const Tempo tempo = facts.outline != nullptr ? facts.outline->barTempo() : Tempo{};
  appendf(next_, "%8.3f s   bar:beat ", facts.position);
  next_ += formatBarBeat(tempo, facts.position);
  if (facts.outline == nullptr || !facts.outline->tempo) next_ += " (no tempo: 2 s bars)";
  if (facts.paused) next_ += "   paused";
  next_ += '\n';

  if (facts.stands) {
    next_ += "no frame rate while the picture stands\n";
  } else if (framesPerSecond_ <= 0.0) {
    next_ += "frame rate: measuring\n";
  } else {
    appendf(next_, "%.1f fps   %.1f ms   worst %.1f ms\n", framesPerSecond_, frameMilliseconds_,
            worstMilliseconds_);
  }
  if (facts.loopStart && facts.loopEnd) {
    appendf(next_, "loop %.3f s to %.3f s\n", *facts.loopStart, *facts.loopEnd);
  } else if (facts.loopStart) {
    appendf(next_, "loop from %.3f s (L again marks the end)\n", *facts.loopStart);
  }
  if (facts.outline == nullptr) return;
  if (const ProjectPart* part = partAt(*facts.outline, facts.position)) {
    next_ += "part ";
    next_ += part->name;
    next_ += '\n';
  }
  if (facts.clips == nullptr) return;
  int shown = 0;
  for (const Clip* clip : *facts.clips) {
    // With 13 clips, ten are listed and the last line says 3 more.
    if (shown == kMaxClipLines) {
      appendf(next_, "  and %d more clips\n", int(facts.clips->count()) - shown);
      break;
    }
    // At position 12, a clip with start 10, time scale 2 and local start 1 is at local time (12 -
    // 10) / 2 + 1 = 2.
    const double local = (facts.position - double(clip->startTime)) / double(clip->timeScale) +
                         double(clip->localStart);
    appendf(next_, "clip %7.3f  ", local);
    next_ += facts.outline->clipOperatorName(clip->renderOperator);
    next_ += '\n';
    ++shown;
  }
}

// Rasterizes text_ into pixels_ and copies that to the texture, in two passes: the first measures
// the panel, the second draws the lines. Needs the GL context to be current.
void Overlay::upload(int maxWidth) {
  int lines = 0;
  size_t longest = 0;
  for (size_t at = 0; at < text_.size();) {
    const size_t end = text_.find('\n', at);
    // The length is in bytes and includes the error mark, so it can exceed the number of
    // characters drawn, which only widens the panel.
    longest = std::max(longest, end - at);
    ++lines;
    at = end + 1;
  }
  // A longest line of 40 bytes gives 12 + 324 = 336 pixels, unless maxWidth is less.
  const int width =
      std::max(1, std::min(maxWidth, int(2 * kPadding + std::ceil(double(longest) * kAdvance))));
  const int height = lines * kLineHeight + 2 * kPadding;
  pixels_.resize(size_t(width) * size_t(height) * 4);
  // The buffer is kept between uploads, so every pixel is reset to the backing or old text would
  // show through.
  for (size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = kBacking.r;
    pixels_[i + 1] = kBacking.g;
    pixels_[i + 2] = kBacking.b;
    pixels_[i + 3] = kBacking.a;
  }
  const RgbaImage image{pixels_.data(), width, height};
  int row = 0;
  for (size_t at = 0; at < text_.size(); ++row) {
    const size_t end = text_.find('\n', at);
    std::string_view line(text_.data() + at, end - at);
    at = end + 1;
    const bool error = !line.empty() && line.front() == kErrorMark;
    if (error) line.remove_prefix(1);
    line_.clear();
    appendUtf8AsUnicode(line, line_);
    TextLine text;
    text.family = kFamily;
    text.emPoints = kEmPoints;
    text.renderingMode = kRenderingMode;
    text.colour = error ? kErrorInk : kInk;
    text.x = float(kPadding);
    text.y = float(kPadding + row * kLineHeight);
    text.text = line_;
    textRasterizer().drawLine(image, text);
  }

  glPushAttrib(GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // The rows of pixels_ are tightly packed. The caller's unpack settings and texture binding come
  // back with the pops at the end.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (texture_ == 0) glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Storage is allocated again only when the panel changes size; otherwise the new pixels
  // overwrite the old. Nearest filtering suits a panel drawn at one texel per pixel.
  if (width != textureWidth_ || height != textureHeight_) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels_.data());
    textureWidth_ = width;
    textureHeight_ = height;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels_.data());
  }
  glPopClientAttrib();
  glPopAttrib();
}

void Overlay::draw(const OverlayFacts& facts, SurfaceSize size, Clock::time_point now) {
  if (!visible_ && facts.error.empty()) {
    // Forgetting the text makes the next composed text differ from it, so the panel is uploaded
    // afresh when it returns.
    text_.clear();
    return;
  }
  // Leaves at least one pixel between the margins, so upload gets a positive maxWidth.
  if (size.width <= 2 * kMargin || size.height <= 2 * kMargin) return;
  if (now >= due_) {
    due_ = now + kTextPeriod;
    compose(facts, size);
    // Rasterizing and uploading are skipped while the text reads the same; the existing texture is
    // simply drawn again.
    if (next_ != text_ || texture_ == 0) {
      text_.assign(next_);
      upload(size.width - 2 * kMargin);
    }
  }
  if (text_.empty()) return;

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // The quad relies on the fixed pipeline and on texture unit 0, whatever the demo's last operator
  // left selected.
  gl::glUseProgram(0);
  gl::glActiveTexture(GL_TEXTURE0);
  // The whole drawable, which may be larger than the demo's frame.
  glViewport(0, 0, size.width, size.height);
  pushEffectMatrices();

  for (GLenum capability : {GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE, GL_FOG, GL_ALPHA_TEST,
                            GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T}) {
    glDisable(capability);
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // The texture's own colour and alpha are used, so the current colour does not tint the panel.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Pixels of the panel (from the top left) in the -1 .. 1 square of the projection.
  const float left = -1.0f + 2.0f * float(kMargin) / float(size.width);
  // The first row of pixels_ is the top of the panel, so texture coordinate 0 goes with the top
  // edge. In a window 800 wide, left is -0.98, and a 336-pixel panel ends at -0.98 + 0.84 = -0.14.
  const float top = 1.0f - 2.0f * float(kMargin) / float(size.height);
  const float right = left + 2.0f * float(textureWidth_) / float(size.width);
  const float bottom = top - 2.0f * float(textureHeight_) / float(size.height);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(left, top);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(right, top);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(right, bottom);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(left, bottom);
  glEnd();

  popEffectMatrices();
  glPopAttrib();
}

}  // namespace halvik
