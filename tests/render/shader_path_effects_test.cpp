// The post effects on the shader path: each case draws one effect over the same inputs on a
// compatibility context (the specified path, the reference) and on an OpenGL 3.3 core and an
// OpenGL ES 3.0 context, where the effect's own fragment source runs in the shading dialect
// behind the quad's vertex stage. The results must agree within the golden frames' tolerance
// (at most 0.3 % of pixels with a channel off by more than 2).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "platform/headless_context.h"
#include "render/blur_effects.h"
#include "render/color_effects.h"
#include "render/offscreen_target.h"
#include "render_fixtures.h"
#include "support/case_name.h"

namespace halvik {
namespace {

using test::makeImage;
using test::TextureSource;

constexpr int32_t kSize = 48;

Color gradient(int32_t x, int32_t y) {
  return Color{uint8_t(x * 5), uint8_t(y * 5), uint8_t(240 - x * 3), uint8_t(255 - y * 2)};
}
Color rings(int32_t x, int32_t y) {
  const int32_t d = (x - 20) * (x - 20) + (y - 26) * (y - 26);
  return (d / 40) % 2 == 0 ? Color{230, 200, 40, 255} : Color{20, 60, 180, 255};
}

// Rings inside a frame of transparent black, the colour GL_CLAMP's border blends in.
Color framedRings(int32_t x, int32_t y) {
  const bool frame = x < 8 || y < 8 || x >= kSize - 8 || y >= kSize - 8;
  return frame ? Color{0, 0, 0, 0} : rings(x, y);
}

struct EffectCase {
  const char* name;
  // Makes the effect with its inputs connected (the sources made in the current context).
  std::function<std::unique_ptr<RenderOperator>(std::vector<std::unique_ptr<TextureSource>>&)> make;
  // The effect reads its inputs with GL_CLAMP, which core and ES contexts lack: there the
  // outermost row and column read the edge texels where GL_CLAMP blends them half with the
  // black border. Only the pixels inside them are compared.
  bool clampsAtTheEdges = false;
};

std::unique_ptr<TextureSource> source(Color (*f)(int32_t, int32_t)) {
  return std::make_unique<TextureSource>(makeImage(kSize, kSize, f));
}

template <typename Effect>
std::function<std::unique_ptr<RenderOperator>(std::vector<std::unique_ptr<TextureSource>>&)>
effectOf(std::function<void(Effect&)> setUp, int inputs = 1,
         Color (*first)(int32_t, int32_t) = rings) {
  return [setUp, inputs, first](std::vector<std::unique_ptr<TextureSource>>& sources) {
    auto effect = std::make_unique<Effect>();
    sources.push_back(source(first));
    if (inputs == 2) sources.push_back(source(gradient));
    for (auto& s : sources) effect->connectInput(s.get());
    setUp(*effect);
    return std::unique_ptr<RenderOperator>(std::move(effect));
  };
}

const EffectCase kCases[] = {
    {"ChannelMixer", effectOf<ChannelMixer>([](ChannelMixer& e) {
       e.mulR.setValue({0.2f, 0.7f, 0.1f, 0});
       e.mulB.setValue({1, 0, 0, 0});
       e.add.setValue({0, 0.1f, 0, 0});
     })},
    {"Contrast", effectOf<fxContrast>([](fxContrast& e) {
       e.factor.setValue({1.8f, 1.4f, 0.7f, 1});
       e.offset.setValue({-0.2f, 0, 0.1f, 0});
     })},
    {"DetectEdgesSobel", effectOf<fxDetectEdgesSobel>([](fxDetectEdgesSobel& e) {
       e.radius.setValue(30.0f);
       e.intensity.setValue(0.6f);
     })},
    {"Displace2D",
     effectOf<fxDisplace2D>(
         [](fxDisplace2D& e) {
           e.distance.setValue({0.05f, 0.03f});
           e.angle.setValue({0.3f, 0.1f});
           e.clampInputs.setValue(1);
         },
         2),
     true},
    {"DistortRGB",
     effectOf<fxDistortRGB>(
         [](fxDistortRGB& e) {
           e.samplePositions.setValue({0.2f, 0.4f, 0.6f, 0.8f});
           e.channelScales.setValue({0.05f, -0.04f, 0.03f, 0.0f});
         },
         2),
     true},
    {"Resize", effectOf<fxResize>([](fxResize&) {})},
    // In a frame of the border's colour, where GL_CLAMP and the edge clamp read the same.
    {"PS2Blur", effectOf<fxPS2Blur>(
                    [](fxPS2Blur& e) {
                      e.glowFactor.setValue(1.3f);
                      e.stepDivisor.setValue(64);
                    },
                    1, framedRings)},
};

std::vector<uint8_t> drawEffect(const EffectCase& c) {
  std::vector<std::unique_ptr<TextureSource>> sources;
  std::unique_ptr<RenderOperator> effect = c.make(sources);
  effect->compute();
  std::vector<uint8_t> rgba;
  OffscreenTarget* target = effect->outputTarget();
  EXPECT_NE(target, nullptr);
  if (target == nullptr) return rgba;
  rgba.resize(size_t(target->width) * size_t(target->height) * 4);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer.name());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, target->width, target->height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  return rgba;
}

class ShaderPathEffectTest : public testing::TestWithParam<EffectCase> {};

TEST_P(ShaderPathEffectTest, DrawsTheSpecifiedPathsPicture) {
  const EffectCase& c = GetParam();
  std::string error;
  std::vector<uint8_t> expected;
  {
    auto reference = makeHeadlessContext(kSize, kSize, gl::ContextApi::Compatibility, error);
    ASSERT_NE(reference, nullptr) << error;
    expected = drawEffect(c);
  }
  ASSERT_FALSE(expected.empty());
  for (gl::ContextApi api : {gl::ContextApi::Core, gl::ContextApi::Es}) {
    SCOPED_TRACE(gl::contextApiName(api));
    auto context = makeHeadlessContext(kSize, kSize, api, error);
    ASSERT_NE(context, nullptr) << error;
    while (glGetError() != GL_NO_ERROR) {
    }
    const std::vector<uint8_t> actual = drawEffect(c);
    ASSERT_EQ(actual.size(), expected.size());
    size_t differing = 0;
    int worst = 0;
    size_t compared = 0;
    for (size_t i = 0; i < actual.size(); i += 4) {
      const size_t x = (i / 4) % size_t(kSize);
      const size_t y = (i / 4) / size_t(kSize);
      const bool edge = x == 0 || y == 0 || x + 1 == size_t(kSize) || y + 1 == size_t(kSize);
      if (c.clampsAtTheEdges && edge) continue;
      ++compared;
      int off = 0;
      for (size_t k = 0; k < 4; ++k)
        off = std::max(off, std::abs(int(actual[i + k]) - int(expected[i + k])));
      differing += off > 2;
      worst = std::max(worst, off);
    }
    EXPECT_LE(double(differing), 0.003 * double(compared))
        << differing << " pixels differ, by at most " << worst;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderPathEffectTest, testing::ValuesIn(kCases), test::CaseName());

}  // namespace
}  // namespace halvik
