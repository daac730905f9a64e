/*
 * Renders small scene trees into a GL test context and checks the fixed-function state each scene
 * operator sets, and what it leaves behind. Results are read in three ways: from pixels, from GL
 * queries after rendering, and from a StateProbe whose callback queries GL while the operator's
 * subtree is being drawn. The probe is needed where state is set only around the children. A tree
 * must be pulled before it is rendered, and the RenderContext carries the pass and the current
 * texture-coordinate set from one operator to the next.
 */
#include "scene/render_state.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "scene_fixtures.h"
#include "support/case_name.h"

namespace halvik {
namespace {

using test::MeshLeaf;
using test::quadMesh;
using test::StateProbe;

const Color kRed = rgba(255, 0, 0, 255), kGreen = rgba(0, 255, 0, 255),
            kBlue = rgba(0, 0, 255, 255), kWhite = rgba(255, 255, 255, 255);

// A nearest-filtered texture of w x h texels, rows bottom first.
GLuint makeTexture(int w, int h, const std::vector<Color>& texels) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // GL's default minifying filter expects mipmaps. Without this line the texture would be
  // incomplete, and meshes would draw as if untextured.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

class RenderStateTest : public test::GlSceneTest {
 protected:
  // Deletes the texture before the base class runs, whose closing glGetError check then covers the
  // deletion too.
  void TearDown() override {
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    test::GlSceneTest::TearDown();
  }
  // Red on the left half (u < 0.5), green on the right.
  GLuint redGreen() { return texture_ = makeTexture(2, 1, {kRed, kGreen}); }
  // Red, green in the bottom row, blue, white in the top row.
  GLuint fourColours() { return texture_ = makeTexture(2, 2, {kRed, kGreen, kBlue, kWhite}); }

  static std::array<float, 4> light(GLenum unit, GLenum what) {
    std::array<float, 4> v{};
    glGetLightfv(unit, what, v.data());
    return v;
  }

 private:
  // Holds one name for deletion, so a test should make only one texture through the helpers above.
  GLuint texture_ = 0;
};

// A white quad over the whole view whose texture-coordinate set 0 reads red and set 1 green.
std::unique_ptr<SimpleMesh> twoSetQuad() {
  // All four corners share one coordinate, so the quad has a single colour. In the 2 x 1 texture u
  // = 0.25 is the centre of the red texel and 0.75 that of the green one.
  auto mesh = quadMesh(-1, -1, 1, 1);
  for (MeshVertex& v : mesh->mesh.quads[0].v) {
    v.uv[0] = Float2{0.25f, 0.5f};
    v.uv[1] = Float2{0.75f, 0.5f};
  }
  return mesh;
}

// ---- PointLight ----

TEST_F(RenderStateTest, NineLightsClaimTheEightUnitsInOrder) {
  // The scene gets raw pointers. They stay valid when the vector grows, because only the
  // unique_ptrs move, not the lights.
  std::vector<std::unique_ptr<PointLight>> lights;
  SceneAdd scene;
  for (int i = 0; i < 9; ++i) {
    lights.push_back(std::make_unique<PointLight>());
    lights.back()->diffuse.setValue(rgba(uint8_t(20 * i), 0, 0, 255));
    scene.connectInput(lights.back().get());
  }
  RenderContext context;  // light pass
  pull(&scene);
  scene.render(context);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  // Light i has a red of 20 * i, so each value tells which light holds the unit. The ninth, with
  // 160, must not replace any of these.
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(glIsEnabled(GLenum(GL_LIGHT0 + i))) << i;
    EXPECT_FLOAT_EQ(light(GLenum(GL_LIGHT0 + i), GL_DIFFUSE)[0], float(20 * i / 255.0)) << i;
  }
}

TEST_F(RenderStateTest, LightSitsAtTheTransformedOriginWithScaledColours) {
  PointLight lamp;
  // The three intensities scale ambient, diffuse and specular in that order. Ambient white becomes
  // 0.5 while its alpha, 51 / 255 = 0.2, isn't scaled; specular reaches 2 without being clamped.
  // The lamp's origin moves to (0, 2, 0), and w = 1 makes it a positional light.
  lamp.intensities.setValue({0.5f, 0.25f, 2.0f});
  lamp.ambient.setValue(rgba(255, 255, 255, 51));
  lamp.attenuation.setValue({1, 0.5f, 0.25f});
  SceneTransform transform;
  transform.connectInput(&lamp);
  transform.translation.setValue({0, 2, 0});
  renderBothPasses(transform);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));  // the draw pass claims nothing
  EXPECT_EQ(light(GL_LIGHT0, GL_POSITION), (std::array<float, 4>{0, 2, 0, 1}));
  EXPECT_EQ(light(GL_LIGHT0, GL_AMBIENT), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.2f}));
  EXPECT_EQ(light(GL_LIGHT0, GL_DIFFUSE), (std::array<float, 4>{0.25f, 0.25f, 0.25f, 1}));
  EXPECT_EQ(light(GL_LIGHT0, GL_SPECULAR), (std::array<float, 4>{2, 2, 2, 1}));
  float linear = 0;
  glGetLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, &linear);
  EXPECT_EQ(linear, 0.5f);
}

TEST_F(RenderStateTest, DisabledLightSetsNothingButRendersItsChildren) {
  StateProbe probe;
  PointLight lamp;
  lamp.enabled.setValue(0);
  lamp.connectInput(&probe);
  renderBothPasses(lamp);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
  // Index 0 counts the light pass, index 1 the draw pass.
  EXPECT_EQ(probe.renders[0], 1);
  EXPECT_EQ(probe.renders[1], 1);
}

// ---- SetTexture ----

TEST_F(RenderStateTest, SetTextureDrawsWithTheChosenSetAndKeepsItForLaterMeshes) {
  MeshLeaf inside(twoSetQuad());
  test::TextureSource source;
  source.texture = redGreen();
  SetTexture setTexture;
  // Input order matters: the scene comes first, the texture source second.
  setTexture.connectInput(&inside.scene);
  setTexture.connectInput(&source);
  setTexture.uvSet.setValue(1);
  RenderContext context;
  renderDrawPass(setTexture, context);
  EXPECT_EQ(test::readPixel(128, 128), kGreen);
  // The chosen set stays in the context after rendering, while the GL texture state is switched
  // off again.
  EXPECT_EQ(context.uvSet, 1);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

  // A mesh drawn later in the same pass, under a texture bound by hand, reads set 1 too.
  MeshLeaf later(twoSetQuad());
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, source.texture);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Removes the green left by the first draw, so the pixel read below can only come from the later
  // mesh.
  glClear(GL_COLOR_BUFFER_BIT);
  later.scene.render(context);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  EXPECT_EQ(test::readPixel(128, 128), kGreen);
}

TEST_F(RenderStateTest, SetTextureWithSetZeroReadsTheFirstSet) {
  MeshLeaf inside(twoSetQuad());
  test::TextureSource source;
  source.texture = redGreen();
  SetTexture setTexture;
  setTexture.connectInput(&inside.scene);
  setTexture.connectInput(&source);
  RenderContext context;
  renderDrawPass(setTexture, context);
  EXPECT_EQ(test::readPixel(128, 128), kRed);
}

struct UntexturedCase {
  const char* name;
  bool renderSource;  // the second input is a render operator (without a texture)
};

// RenderStateTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add that base a second time.
class SetTextureUntexturedTest : public RenderStateTest,
                                 public testing::WithParamInterface<UntexturedCase> {};

TEST_P(SetTextureUntexturedTest, DrawsTheSceneUntouched) {
  MeshLeaf inside(twoSetQuad());
  test::TextureSource source;
  FloatOperator notASource(1.0f);
  SetTexture setTexture;
  setTexture.connectInput(&inside.scene);
  // The cast gives both branches of the conditional a common type, Operator*.
  setTexture.connectInput(GetParam().renderSource ? static_cast<Operator*>(&source) : &notASource);
  setTexture.uvSet.setValue(1);
  RenderContext context;
  renderDrawPass(setTexture, context);
  // White is the quad's own vertex colour. The requested set 1 must not reach the context when no
  // texture is applied.
  EXPECT_EQ(test::readPixel(128, 128), kWhite);
  EXPECT_EQ(context.uvSet, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetTextureUntexturedTest,
                         testing::Values(UntexturedCase{"SourceWithoutTexture", true},
                                         UntexturedCase{"SourceOfAnotherClass", false}),
                         test::CaseName());

TEST_F(RenderStateTest, SetTextureWithOneInputDrawsNothing) {
  MeshLeaf inside(twoSetQuad());
  SetTexture setTexture;
  setTexture.connectInput(&inside.scene);
  renderBothPasses(setTexture);
  // The background is black, so an unlit pixel means that the quad wasn't drawn.
  EXPECT_FALSE(lit(test::readPixel(128, 128)));
  EXPECT_EQ(setTexture.childCount(), 0);
}

// ---- TextureMap ----

TEST_F(RenderStateTest, TextureMapDefaultsMapEyeXAndYToSAndT) {
  StateProbe probe;
  // Both start opposite to the expected value, so the test fails if the probe never draws.
  bool sOn = false, qOn = true;
  probe.onDraw = [&](RenderContext&) {
    sOn = glIsEnabled(GL_TEXTURE_GEN_S);
    qOn = glIsEnabled(GL_TEXTURE_GEN_Q);
  };
  // With identity matrices eye x and y equal the vertex positions, so the quad from (0, 0) to (1,
  // 1) shows the texture exactly once. The point (0.75, 0.25) falls in the right texel of the
  // bottom row, which is green.
  MeshLeaf inside(quadMesh(0, 0, 1, 1));
  SceneAdd scene;
  scene.connectInput(&inside.scene);
  scene.connectInput(&probe);
  test::TextureSource source;
  source.texture = fourColours();
  TextureMap map;
  map.connectInput(&scene);
  map.connectInput(&source);
  RenderContext context;
  renderDrawPass(map, context);
  EXPECT_EQ(pixelAt(0.25f, 0.25f), kRed);
  EXPECT_EQ(pixelAt(0.75f, 0.25f), kGreen);
  EXPECT_EQ(pixelAt(0.25f, 0.75f), kBlue);
  EXPECT_EQ(pixelAt(0.75f, 0.75f), kWhite);
  EXPECT_TRUE(sOn);
  EXPECT_FALSE(qOn);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_EQ(context.uvSet, 0);
  // The texture source isn't counted as a child, only the scene is.
  EXPECT_EQ(map.childCount(), 1);
}

// ---- ZBuffer ----

struct DepthCase {
  // Mode 0 tests and writes depth, 1 tests only, 2 does neither. The quad at 0.5 passes against a
  // cleared depth of 1.0 and is hidden behind 0.3, unless mode 2 draws it regardless. The depth
  // afterwards is 0.5 only if it was written.
  const char* name;
  int32_t mode;
  double clearDepth;
  bool drawn;
  float depthAfter;
};

class ZBufferTest : public RenderStateTest, public testing::WithParamInterface<DepthCase> {};

TEST_P(ZBufferTest, TestsAndWritesDepthAsTheModeSays) {
  glClearDepth(GetParam().clearDepth);
  glClear(GL_DEPTH_BUFFER_BIT);
  MeshLeaf inside(quadMesh(-1, -1, 1, 1));  // at window depth 0.5
  ZBuffer zbuffer;
  zbuffer.connectInput(&inside.scene);
  zbuffer.depthMode.setValue(GetParam().mode);
  RenderContext context;
  renderDrawPass(zbuffer, context);
  EXPECT_EQ(lit(test::readPixel(128, 128)), GetParam().drawn);
  float depth = -1;
  glReadPixels(128, 128, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_NEAR(depth, GetParam().depthAfter, 1e-6);
  // The write mask has to be on again, even after a mode that turns writing off; otherwise later
  // depth clears would have no effect.
  GLboolean writes = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
  EXPECT_EQ(writes, GL_TRUE);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

INSTANTIATE_TEST_SUITE_P(Cases, ZBufferTest,
                         testing::Values(DepthCase{"TestAndWrite", 0, 1.0, true, 0.5f},
                                         DepthCase{"TestWithoutWriting", 1, 1.0, true, 1.0f},
                                         DepthCase{"TestHidesFarther", 1, 0.3, false, 0.3f},
                                         DepthCase{"NoTest", 2, 0.3, true, 0.3f}),
                         test::CaseName());

// ---- Fog ----

TEST_F(RenderStateTest, FogWithoutInputsSetsNothing) {
  Fog fog;
  fog.fogMode.setValue(GL_EXP2);
  RenderContext context;
  renderDrawPass(fog, context);
  GLint mode = 0;
  glGetIntegerv(GL_FOG_MODE, &mode);
  // GL_EXP is the mode GL starts with.
  EXPECT_EQ(mode, GL_EXP);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(RenderStateTest, FogIsSetAroundItsChildren) {
  StateProbe probe;
  bool fogOn = false;
  GLint mode = 0;
  std::array<float, 4> colour{};
  float end = 0;
  probe.onDraw = [&](RenderContext&) {
    fogOn = glIsEnabled(GL_FOG);
    glGetIntegerv(GL_FOG_MODE, &mode);
    glGetFloatv(GL_FOG_COLOR, colour.data());
    glGetFloatv(GL_FOG_END, &end);
  };
  Fog fog;
  fog.connectInput(&probe);
  fog.fogColour.setValue(rgba(255, 51, 0, 255));
  fog.end.setValue(40.0f);
  renderBothPasses(fog);
  // Children are visited in the light pass too, although onDraw runs only in the draw pass.
  EXPECT_EQ(probe.renders[0], 1);
  EXPECT_TRUE(fogOn);
  EXPECT_EQ(mode, GL_LINEAR);
  EXPECT_EQ(colour, (std::array<float, 4>{1, 0.2f, 0, 1}));
  EXPECT_EQ(end, 40.0f);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

// ---- DrawStyle ----

struct DrawStyleCase {
  // Cull value 0 removes back faces, 1 front faces, 2 neither; polygon value 0 gives points, 1
  // lines. Other values fall back to back culling and filling. The polygon mode applies to the
  // sides that stay visible, and a culled side remains GL_FILL.
  const char* name;
  int32_t cull, polygon;
  GLint frontMode, backMode;
  bool culling;
  GLint culledFace;
};

class DrawStyleTest : public RenderStateTest, public testing::WithParamInterface<DrawStyleCase> {};

TEST_P(DrawStyleTest, SetsCullingAndPolygonModeForItsChild) {
  StateProbe probe;
  // GL_POLYGON_MODE returns two values, front then back.
  GLint modes[2] = {0, 0}, face = 0;
  bool culling = false;
  probe.onDraw = [&](RenderContext&) {
    glGetIntegerv(GL_POLYGON_MODE, modes);
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    culling = glIsEnabled(GL_CULL_FACE);
  };
  DrawStyle style;
  style.connectInput(&probe);
  style.cullMode.setValue(GetParam().cull);
  style.polygonMode.setValue(GetParam().polygon);
  RenderContext context;
  renderDrawPass(style, context);
  EXPECT_EQ(modes[0], GetParam().frontMode);
  EXPECT_EQ(modes[1], GetParam().backMode);
  EXPECT_EQ(culling, GetParam().culling);
  EXPECT_EQ(face, GetParam().culledFace);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawStyleTest,
    testing::Values(DrawStyleCase{"BackCulledPoints", 0, 0, GL_POINT, GL_FILL, true, GL_BACK},
                    DrawStyleCase{"FrontCulledLines", 1, 1, GL_FILL, GL_LINE, true, GL_FRONT},
                    DrawStyleCase{"BothSidesLines", 2, 1, GL_LINE, GL_LINE, false, GL_BACK},
                    DrawStyleCase{"OtherValuesFill", 7, 9, GL_FILL, GL_FILL, true, GL_BACK}),
    test::CaseName());

TEST_F(RenderStateTest, DrawStyleLinesLeaveTheInsideOfAFaceEmpty) {
  MeshLeaf inside(quadMesh(-0.5f, -0.5f, 0.5f, 0.5f));
  DrawStyle style;
  style.connectInput(&inside.scene);
  style.cullMode.setValue(2);
  style.polygonMode.setValue(1);
  RenderContext context;
  renderDrawPass(style, context);
  EXPECT_FALSE(lit(pixelAt(0, 0)));
  // Counts over the whole window, so stray pixels would show as well. The limits of 400 and 640
  // leave room around the expected 512 for differences in how lines are rasterised.
  int litPixels = 0;
  for (const Color& c : test::readPixels(0, 0, test::kGlTestWidth, test::kGlTestHeight))
    litPixels += lit(c) ? 1 : 0;
  EXPECT_GT(litPixels, 4 * 100);  // the outline, about 4 x 128 pixels
  EXPECT_LT(litPixels, 4 * 160);
}

TEST_F(RenderStateTest, DrawStyleSetsTheAlphaTest) {
  StateProbe probe;
  bool testing = false;
  GLint function = 0;
  float reference = 0;
  probe.onDraw = [&](RenderContext&) {
    testing = glIsEnabled(GL_ALPHA_TEST);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
  };
  DrawStyle style;
  style.connectInput(&probe);
  style.alphaTest.setValue(1);
  // The parameter takes the GL enumerant itself, unlike the small mode numbers used for culling
  // and polygons.
  style.alphaFunction.setValue(GL_GREATER);
  style.alphaReference.setValue(0.5f);
  RenderContext context;
  renderDrawPass(style, context);
  EXPECT_TRUE(testing);
  EXPECT_EQ(function, GL_GREATER);
  EXPECT_EQ(reference, 0.5f);
}

// ---- Material ----

struct BlendSeen {
  bool on = false;
  GLint source = 0, destination = 0;
};

BlendSeen renderMaterialOverBlendOneOne(int32_t blending) {
  // Stands for state set by a parent. The pair differs from GL's initial GL_ONE, GL_ZERO and from
  // the material's own source-alpha pair, so the probe can tell which one is in force.
  glBlendFunc(GL_ONE, GL_ONE);
  StateProbe probe;
  BlendSeen seen;
  probe.onDraw = [&](RenderContext&) {
    seen.on = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC, &seen.source);
    glGetIntegerv(GL_BLEND_DST, &seen.destination);
  };
  Material material;
  material.connectInput(&probe);
  material.blending.setValue(blending);
  RenderContext context;
  // Repeats the steps of renderDrawPass, a protected fixture member that a free function can't
  // call.
  context.pass = RenderContext::drawPass;
  pull(&material);
  material.render(context);
  return seen;
}

TEST_F(RenderStateTest, DefaultMaterialBlendsWithSourceAlpha) {
  const BlendSeen seen = renderMaterialOverBlendOneOne(1);
  EXPECT_TRUE(seen.on);
  EXPECT_EQ(seen.source, GL_SRC_ALPHA);
  EXPECT_EQ(seen.destination, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(RenderStateTest, MaterialWithoutBlendingKeepsTheParentsBlendState) {
  const BlendSeen seen = renderMaterialOverBlendOneOne(0);
  // Blending is off for the child, and the parent's factors are still in place.
  EXPECT_FALSE(seen.on);
  EXPECT_EQ(seen.source, GL_ONE);
  EXPECT_EQ(seen.destination, GL_ONE);
}

TEST_F(RenderStateTest, MaterialSetsTheFrontFace) {
  StateProbe probe;
  std::array<float, 4> specular{};
  float shininess = 0;
  probe.onDraw = [&](RenderContext&) {
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular.data());
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  };
  Material material;
  material.connectInput(&probe);
  RenderContext context;
  renderDrawPass(material, context);
  // No parameter was set, so these are the defaults: a specular grey of 64 / 255, opaque, with
  // shininess 0.5.
  EXPECT_FLOAT_EQ(specular[0], float(64 / 255.0));
  EXPECT_EQ(specular[3], 1.0f);
  EXPECT_EQ(shininess, 0.5f);
}

}  // namespace
}  // namespace halvik
