#include "scene/surface_materials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "scene/render_state.h"
#include "scene_fixtures.h"
#include "support/case_name.h"

namespace halvik {
namespace {

using test::MeshLeaf;

// A quad over the whole view facing the viewer (+z), with texture coordinates 0..1 and
// one vertex colour.
std::unique_ptr<SimpleMesh> facingQuad(Color colour) {
  auto mesh = test::quadMesh(-1, -1, 1, 1, colour);
  const Float2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    mesh->mesh.quads[0].v[i].normal = Vector3(0, 0, 1);
    mesh->mesh.quads[0].v[i].uv[0] = uvs[i];
  }
  return mesh;
}

// A texture of one colour.
GLuint flatTexture(Color c) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &c);
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

int channel(double v) {
  return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

bool near(int actual, int expected, int tolerance = 3) {
  return std::abs(actual - expected) <= tolerance;
}

// One white light two units in front of the view's centre, no ambient light anywhere: a
// surface's colour is then diffuse x cos(angle to the light) / attenuation 1.
class SurfaceMaterialTest : public test::GlSceneTest {
 protected:
  void SetUp() override {
    test::GlSceneTest::SetUp();
    const float position[4] = {0, 0, 2, 1};
    const float white[4] = {1, 1, 1, 1};
    const float none[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
  }
  void TearDown() override {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    test::GlSceneTest::TearDown();
  }
  GLuint texture(Color c) { return textures_.emplace_back(flatTexture(c)); }

  // The centre's brightness and that of a point near the edge, x = 0.9.
  static double expectedAt(double x) { return 2.0 / std::sqrt(x * x + 4.0); }

 private:
  std::vector<GLuint> textures_;
};

// Per pixel: the centre of a quad lit from straight ahead is fully bright, and a point near
// its edge as bright as its own angle to the light says; per-vertex light (the fixed-function
// Material) gives the centre only what its corners got.
TEST_F(SurfaceMaterialTest, LightsEachPixelByItsOwnAngleToTheLight) {
  MeshLeaf quad(facingQuad(rgba(255, 255, 255, 255)));
  LitMaterial lit;
  lit.ambient.setValue(rgba(0, 0, 0, 255));
  lit.specular.setValue(rgba(0, 0, 0, 255));
  lit.connectInput(&quad.scene);
  PrepareError error;
  ASSERT_TRUE(lit.prepareForDrawing(error)) << error.message;
  RenderContext context;
  renderDrawPass(lit, context);
  EXPECT_TRUE(near(pixelAt(0, 0).g, 255)) << int(pixelAt(0, 0).g);
  EXPECT_TRUE(near(pixelAt(0.9f, 0).g, channel(expectedAt(0.9)))) << int(pixelAt(0.9f, 0).g);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(context.surface, nullptr) << "the material's surface ends with its scene";

  glClear(GL_COLOR_BUFFER_BIT);
  Material perVertex;
  perVertex.specular.setValue(rgba(0, 0, 0, 255));
  perVertex.connectInput(&quad.scene);
  renderDrawPass(perVertex, context);
  const int corners = channel(2.0 / std::sqrt(6.0));  // every corner's cosine, interpolated
  EXPECT_TRUE(near(pixelAt(0, 0).g, corners, 6)) << int(pixelAt(0, 0).g);
}

struct LookCase {
  const char* name;
  std::function<std::unique_ptr<SurfaceMaterial>()> make;
  Color meshColour;
  Color normalMap;  // alpha 0: none
  Color expected;   // at the centre
};

class SurfaceLookTest : public SurfaceMaterialTest, public testing::WithParamInterface<LookCase> {};

TEST_P(SurfaceLookTest, DrawsTheCentreAsExpected) {
  const LookCase& c = GetParam();
  MeshLeaf quad(facingQuad(c.meshColour));
  std::unique_ptr<SurfaceMaterial> material = c.make();
  material->connectInput(&quad.scene);
  test::TextureSource map;
  if (c.normalMap.a != 0) {
    map.texture = texture(c.normalMap);
    material->connectInput(&map);
  }
  PrepareError error;
  ASSERT_TRUE(material->prepareForDrawing(error)) << error.line << ": " << error.message;
  RenderContext context;
  renderDrawPass(*material, context);
  const Color got = pixelAt(0, 0);
  EXPECT_TRUE(near(got.r, c.expected.r) && near(got.g, c.expected.g) && near(got.b, c.expected.b))
      << int(got.r) << ", " << int(got.g) << ", " << int(got.b);
}

std::unique_ptr<SurfaceMaterial> plainLit(int vertexColours, float normalStrength = 1.0f) {
  auto m = std::make_unique<LitMaterial>();
  m->ambient.setValue(rgba(0, 0, 0, 255));
  m->specular.setValue(rgba(0, 0, 0, 255));
  m->diffuse.setValue(rgba(255, 255, 255, 255));
  m->vertexColours.setValue(vertexColours);
  m->normalStrength.setValue(normalStrength);
  return m;
}

std::unique_ptr<SurfaceMaterial> shaded(const char* source) {
  auto m = std::make_unique<ShaderMaterial>();
  m->source = source;
  m->colour0.setValue(rgba(0, 128, 255, 255));
  return m;
}

const Color kOrange = rgba(255, 128, 0, 255);

const LookCase kLookCases[] = {
    {"VertexColoursUnderLight", [] { return plainLit(1); }, kOrange, {}, kOrange},
    {"VertexColoursOff", [] { return plainLit(0); }, kOrange, {}, rgba(255, 255, 255, 255)},
    // A flat normal map (mid blue) changes nothing; one that tips the normal along the
    // surface turns it away from a light straight ahead.
    {"FlatNormalMap", [] { return plainLit(0); }, kOrange, rgba(128, 128, 255, 255),
     rgba(255, 255, 255, 255)},
    {"NormalMapTippedSideways", [] { return plainLit(0, 8.0f); }, kOrange, rgba(255, 128, 128, 255),
     rgba(0, 0, 0, 255)},
    {"NormalMapAtStrengthZero", [] { return plainLit(0, 0.0f); }, kOrange, rgba(255, 128, 128, 255),
     rgba(255, 255, 255, 255)},
    {"AuthorsShaderReadsTheMeshColour",
     [] { return shaded("void main() {\n  fragColor = meshColour;\n}\n"); },
     kOrange,
     {},
     kOrange},
    {"AuthorsShaderReadsItsColourAndTheLights",
     [] {
       return shaded(
           "void main() {\n"
           "  fragColor = vec4(lighting(surfaceNormal(), vec3(0.0), colour0.rgb, vec3(0.0), 1.0), "
           "1.0);\n}\n");
     },
     kOrange,
     {},
     rgba(0, 128, 255, 255)},
    {"DefaultShaderIsLitColour0",
     [] { return shaded(ShaderMaterial::kDefaultSource); },
     kOrange,
     {},
     rgba(0, 128, 255, 255)},
};

INSTANTIATE_TEST_SUITE_P(Cases, SurfaceLookTest, testing::ValuesIn(kLookCases), test::CaseName());

TEST_F(SurfaceMaterialTest, AShaderThatDoesNotCompileNamesItsLineAndDrawsTheSceneAsItIs) {
  MeshLeaf quad(facingQuad(rgba(0, 255, 0, 255)));
  ShaderMaterial material;
  material.source = "void main() {\n  fragColor = vec4(1.0);\n  fragColor.x = nothing;\n}\n";
  material.connectInput(&quad.scene);
  PrepareError error;
  ASSERT_FALSE(material.prepareForDrawing(error));
  EXPECT_EQ(error.payloadItem, ShaderMaterial::kSourceItem);
  EXPECT_EQ(error.line, 3);
  EXPECT_NE(error.message.find("nothing"), std::string::npos) << error.message;
  glDisable(GL_LIGHTING);
  RenderContext context;
  renderDrawPass(material, context);
  EXPECT_EQ(pixelAt(0, 0), rgba(0, 255, 0, 255)) << "drawn by the fixed-function path";
}

}  // namespace
}  // namespace halvik
