/*
 * Renders a small card between a light and a floor through the Shadows operator and reads back
 * pixels to see where the floor goes dark. The fixture builds the scene and the fixed-function
 * light state, and each test then draws once and samples it. The parameterised cases change one
 * setting first and expect the same floor point to stay lit.
 */
#include "scene/shadows.h"

#include <gtest/gtest.h>

#include <memory>

#include "scene/scene_structure.h"
#include "scene/surface_materials.h"
#include "scene_fixtures.h"
#include "support/case_name.h"

namespace halvik {
namespace {

using test::MeshLeaf;

// A quad in the plane z from (x0, y0) to (x1, y1), facing the viewer (+z).
std::unique_ptr<SimpleMesh> facing(float x0, float y0, float x1, float y1, float z) {
  auto mesh = test::quadMesh(x0, y0, x1, y1);
  // quadMesh leaves the quad at z = 0 and sets no normals, which the lighting needs.
  for (MeshVertex& v : mesh->mesh.quads[0].v) {
    v.position.z = z;
    v.normal = Vector3(0, 0, 1);
  }
  return mesh;
}

// A floor over the whole view at z = -0.5 and a small card at z = 0.5 over x 0 .. 0.4,
// both white under LitMaterial, lit by one white light at (1.5, 0, 3): the card's shadow
// falls on the floor around x = -0.32 (from -0.6 to -0.04).
class ShadowsTest : public test::GlSceneTest {
 protected:
  void SetUp() override {
    test::GlSceneTest::SetUp();
    const float position[4] = {1.5f, 0, 3, 1};
    const float white[4] = {1, 1, 1, 1};
    const float none[4] = {0, 0, 0, 1};
    // GL transforms a light position by the current modelview matrix, so this must follow the base
    // SetUp, which loads the identity.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    for (LitMaterial* m : {&floorLook, &cardLook}) {
      m->ambient.setValue(rgba(0, 0, 0, 255));
      m->specular.setValue(rgba(0, 0, 0, 255));
    }
    floorLook.connectInput(&floor.scene);
    cardLook.connectInput(&card.scene);
    both.connectInput(&floorLook);
    both.connectInput(&cardLook);
    shadows.connectInput(&both);
    shadows.mapSize.setValue(256);
    PrepareError error;
    ASSERT_TRUE(floorLook.prepareForDrawing(error)) << error.message;
  }

  // Members are destroyed in reverse order, so each operator goes before the inputs connected to
  // it.
  MeshLeaf floor{facing(-1, -1, 1, 1, -0.5f)};
  MeshLeaf card{facing(0.0f, -0.2f, 0.4f, 0.2f, 0.5f)};
  LitMaterial floorLook, cardLook;
  SceneAdd both;
  Shadows shadows;
};

TEST_F(ShadowsTest, DarkensTheFloorBehindTheCardAndNothingElse) {
  RenderContext context;
  renderDrawPass(shadows, context);
  // Unshadowed, the cosine here is 3.5 / sqrt(1.82² + 3.5²), about 0.89 or 226 of 255; keeping 15%
  // leaves about 34.
  EXPECT_LT(pixelAt(-0.32f, 0).r, 80) << "in the shadow";
  EXPECT_GT(pixelAt(-0.32f, 0).r, 10) << "a shadow of strength 0.85 keeps some light";
  EXPECT_GT(pixelAt(-0.8f, 0).r, 150) << "beside the shadow";
  // The card's half height of 0.2 grows by 3.5 / 2.5 to 0.28 on the floor, so y = 0.6 is clear of
  // the shadow.
  EXPECT_GT(pixelAt(-0.32f, 0.6f).r, 150) << "above the shadow";
  EXPECT_GT(pixelAt(0.2f, 0).r, 150) << "the card itself";
  EXPECT_EQ(context.shadow, nullptr) << "the map is offered below the operator only";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

struct NoShadowCase {
  const char* name;
  void (*change)(Shadows&);
};

// ShadowsTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ShadowsOffTest : public ShadowsTest, public testing::WithParamInterface<NoShadowCase> {};

TEST_P(ShadowsOffTest, LeavesTheFloorLit) {
  GetParam().change(shadows);
  RenderContext context;
  renderDrawPass(shadows, context);
  EXPECT_GT(pixelAt(-0.32f, 0).r, 150);
  EXPECT_GT(pixelAt(0.2f, 0).r, 150) << "the scene is drawn";
}

// The fixture enables GL_LIGHT0 alone, which leaves light 1 off.
const NoShadowCase kNoShadowCases[] = {
    {"StrengthZero", [](Shadows& s) { s.strength.setValue(0.0f); }},
    {"ALightThatIsNotOn", [](Shadows& s) { s.light.setValue(1); }},
    {"NoFrustum", [](Shadows& s) { s.fieldOfView.setValue(0.0f); }},
    {"FarBeforeNear",
     [](Shadows& s) {
       s.range.setValue({5.0f, 1.0f});
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ShadowsOffTest, testing::ValuesIn(kNoShadowCases),
                         test::CaseName());

}  // namespace
}  // namespace halvik
