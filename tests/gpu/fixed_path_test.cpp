// The shader path's fixed-function program against the fixed-function pipeline itself: each
// case is one FixedState, drawn on a compatibility context through glLight, glMaterial,
// glFog, glTexEnv and glAlphaFunc, and on an OpenGL 3.3 core and an OpenGL ES 3.0 context
// through FixedProgram and a MeshBuffer. The pictures must agree within the golden frames'
// tolerance: at most 0.3 % of pixels with a channel off by more than 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "gpu/fixed_program.h"
#include "gpu/fixed_state.h"
#include "gpu/mesh_buffer.h"
#include "platform/gl.h"
#include "platform/headless_context.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

using gpu::FixedState;
using gpu::Matrix4;

// Draws a sphere and a triangle twice, first on a compatibility context and then on core and ES
// contexts, and counts the pixels that disagree. A PathCase edits the state from baseState();
// applyToPipeline() turns that state into GL calls for the reference, while FixedProgram takes the
// same state directly, so both pictures come from one description. The immediate-mode test follows
// the same pattern with glBegin against ImmediateBatch, and the device tests check which device
// belongs to the current context and how its state stack behaves. The drawing helpers work on
// whichever context is current, so the tests must switch contexts before calling them.
constexpr int kSize = 128;

// The engine's 44-byte vertex, as meshes store it.
struct Vertex {
  float position[3];
  float normal[3];
  uint8_t color[4];
  float uv[2][2];
};
// 12 bytes of position, 12 of normal, 4 of colour and 16 for the two uv sets make 44. Vertices
// reach MeshBuffer as raw bytes, so padding or a changed field order would be read as wrong
// attributes.
static_assert(sizeof(Vertex) == gpu::kVertexStride);

// A sphere of latitude-longitude quads (the poles' quads degenerate on one side), coloured
// by position, with set 0 the longitude and latitude and set 1 twice that.
std::vector<Vertex> sphereQuads(int rings, int segments) {
  std::vector<Vertex> quads;
  auto vertex = [&](int ring, int segment) {
    // Ring 0 is the pole at y = 1 and the last ring the pole at y = -1. There sin(theta) is about
    // 0, so the vertices of a pole ring fall together.
    const float theta = std::numbers::pi_v<float> * float(ring) / float(rings);
    const float phi = 2 * std::numbers::pi_v<float> * float(segment) / float(segments);
    const float x = std::sin(theta) * std::cos(phi);
    const float y = std::cos(theta);
    const float z = std::sin(theta) * std::sin(phi);
    Vertex v{};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    // On a unit sphere about the origin the position is also the unit normal.
    v.normal[0] = x;
    v.normal[1] = y;
    v.normal[2] = z;
    // Maps -1..1 to 0..255, so x = 0 gives 127 after truncation.
    v.color[0] = uint8_t(127.5f + 127.5f * x);
    v.color[1] = uint8_t(127.5f + 127.5f * y);
    v.color[2] = uint8_t(127.5f + 127.5f * z);
    // Integer arithmetic from 255 at the first ring to 155 at the last; with 14 rings, ring 7
    // gives 255 - 50 = 205. The varying alpha gives the alpha test and the decal mode something to
    // act on.
    v.color[3] = uint8_t(255 - 100 * ring / rings);
    const float u = float(segment) / float(segments);
    const float t = float(ring) / float(rings);
    v.uv[0][0] = u;
    v.uv[0][1] = t;
    v.uv[1][0] = 2 * u;
    v.uv[1][1] = 2 * t;
    return v;
  };
  // The inner loop reaches segment + 1 == segments, a separate vertex column at u = 1 over the one
  // at u = 0. Wrapping the index to 0 instead would squeeze the whole texture backwards into the
  // last column of quads.
  for (int ring = 0; ring < rings; ++ring) {
    for (int segment = 0; segment < segments; ++segment) {
      quads.push_back(vertex(ring, segment));
      quads.push_back(vertex(ring + 1, segment));
      quads.push_back(vertex(ring + 1, segment + 1));
      quads.push_back(vertex(ring, segment + 1));
    }
  }
  return quads;
}

// One triangle in front of the sphere, for the triangles' half of the buffer.
std::vector<Vertex> frontTriangle() {
  std::vector<Vertex> v(3);
  // At z = 1.2 the corners lie outside the unit sphere, in the same model space, so the modelview
  // turns the triangle along with it. It is drawn before the sphere, and the depth test has to
  // keep it in front.
  const float corners[3][2] = {{-1.2f, -1.1f}, {-0.2f, -1.1f}, {-0.7f, -0.3f}};
  for (int i = 0; i < 3; ++i) {
    v[size_t(i)] = Vertex{{corners[i][0], corners[i][1], 1.2f},
                          {0, 0, 1},
                          {uint8_t(80 * i), 200, 90, 255},
                          {{0.5f, 0.5f}, {0.5f, 0.5f}}};
  }
  return v;
}

// A checker of 8x8 texels in two colours, alpha 255 and 64 in turn.
std::vector<uint8_t> checkerTexels() {
  std::vector<uint8_t> texels;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Texel alpha 64 is about 0.25, below the 0.3 reference of the alpha-tested case, so these
      // texels are cut out there. The others have alpha 1 and pass even at the sphere's lowest
      // vertex alpha, 155 / 255 or about 0.61.
      const bool on = (x + y) % 2 == 0;
      const uint8_t texel[4] = {uint8_t(on ? 250 : 40), uint8_t(on ? 220 : 90),
                                uint8_t(on ? 60 : 230), uint8_t(on ? 255 : 64)};
      texels.insert(texels.end(), texel, texel + 4);
    }
  }
  return texels;
}

// Creates the checker in the current context and leaves it bound for the draw that follows; the
// caller deletes it.
GLuint makeChecker() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const std::vector<uint8_t> texels = checkerTexels();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // The default minifying filter needs mipmaps, and with just level 0 loaded the texture would be
  // incomplete. Nearest sampling also keeps the texels unmixed.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Set 1 of the sphere and the first immediate quad run to 2, so the checker has to repeat.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return texture;
}

// One named change to baseState(). uvSet picks the texture coordinates on both paths; it is an
// argument of the draw and not part of FixedState.
struct PathCase {
  const char* name;
  std::function<void(FixedState&)> setUp;
  int uvSet = 0;
};

// The camera and model every case shares: the sphere turned and pushed back, a perspective.
FixedState baseState() {
  FixedState s;
  // The scaling applies to a vertex first, then the rotation, then the move to z = -4.2.
  // Stretching x by 1.1 alters the length of transformed normals, which is why the lit cases turn
  // on normalize.
  s.projection = Matrix4::perspective(45.0, 1.0, 1.0, 20.0);
  s.modelview = Matrix4::translation(0, 0, -4.2f) * Matrix4::rotation(30, 1, 0.4f, 0) *
                Matrix4::scaling(1.1f, 1.0f, 1.0f);
  return s;
}

// Lights the sphere with a directional light (w = 0) and an attenuated positional one (w = 1). The
// modelview is set aside while the positions are given, because setting a light position takes the
// current modelview into account, and is put back for the geometry.
void twoLights(FixedState& s) {
  s.lighting = true;
  s.normalize = true;
  const Matrix4 model = s.modelview;
  s.modelview = Matrix4::identity();  // lights given in eye space
  s.lights[0].enabled = true;
  s.setLightPosition(0, {-0.5f, 0.7f, 1.0f, 0.0f});
  s.lights[0].diffuse = {0.9f, 0.85f, 0.8f, 1};
  s.lights[0].specular = {1, 1, 1, 1};
  s.lights[1].enabled = true;
  s.setLightPosition(1, {2.0f, -1.0f, -2.0f, 1.0f});
  s.lights[1].ambient = {0.05f, 0.0f, 0.1f, 1};
  s.lights[1].diffuse = {0.2f, 0.4f, 1.0f, 1};
  s.lights[1].specular = {0.5f, 0.5f, 1.0f, 1};
  // Constant, linear and quadratic terms: at distance 2 the divisor is 0.5 + 0.4 + 0.2 = 1.1, so
  // the light arrives at about 0.91 of its strength.
  s.lights[1].attenuation = {0.5f, 0.2f, 0.05f};
  s.modelview = model;
  s.material.specular = {0.8f, 0.8f, 0.8f, 1};
  s.material.shininess = 24;
  s.material.emission = {0.05f, 0.02f, 0.0f, 1};
}

// The cases build on one another: the spot and linear fog cases start from twoLights(), the others
// stay with the base state's lighting. A new entry runs on both shader contexts without further
// code.
const PathCase kCases[] = {
    {"UnlitVertexColours", [](FixedState&) {}},
    {"TwoLightsAndSpecular", twoLights},
    {"ColourMaterialAndSpot",
     [](FixedState& s) {
       twoLights(s);
       // Vertex colours now stand in for the material's ambient and diffuse; specular and emission
       // still come from the material.
       s.colorMaterial = gpu::ColorMaterial::AmbientAndDiffuse;
       const Matrix4 model = s.modelview;
       s.modelview = Matrix4::identity();
       s.lights[2].enabled = true;
       s.setLightPosition(2, {0.0f, 2.5f, -2.0f, 1.0f});
       // From (0, 2.5, -2) this direction reaches y = 0 at z = -4.0, close to the sphere's centre
       // at z = -4.2, so the edge of the cone falls on visible geometry.
       s.setSpotDirection(2, {0.0f, -1.0f, -0.8f});
       s.lights[2].diffuse = {1.0f, 0.6f, 0.2f, 1};
       s.lights[2].spotCutoff = 35;
       s.lights[2].spotExponent = 6;
       s.modelview = model;
     }},
    {"LinearFogOverModulatedTexture",
     [](FixedState& s) {
       twoLights(s);
       s.texturing = true;
       s.fog = true;
       s.fogMode = gpu::FogMode::Linear;
       // The range spans the sphere's depth. At the centre's distance of 4.2 the unfogged share is
       // (5.5 - 4.2) / (5.5 - 3.2), about 0.57.
       s.fogStart = 3.2f;
       s.fogEnd = 5.5f;
       s.fogColor = {0.3f, 0.35f, 0.5f, 1};
     }},
    {"Exp2FogTextureSetOneAlphaTested",
     [](FixedState& s) {
       s.texturing = true;
       s.textureEnv = gpu::TextureEnv::Modulate;
       s.alphaTest = true;
       s.alphaFunc = gpu::CompareFunc::Greater;
       s.alphaReference = 0.3f;
       s.fog = true;
       s.fogMode = gpu::FogMode::Exp2;
       // At distance 4.2 the unfogged share is exp(-(0.18 * 4.2)^2), about 0.56.
       s.fogDensity = 0.18f;
       s.fogColor = {0.6f, 0.2f, 0.1f, 1};
       // Turns the texture coordinates by 20 degrees, so a path that ignored the texture matrix
       // would show a different checker.
       s.texture = Matrix4::rotation(20, 0, 0, 1);
     },
     1},
    {"ReplaceAndDecal",
     [](FixedState& s) {
       s.texturing = true;
       s.textureEnv = gpu::TextureEnv::Decal;
       // Multiplied on the right, the stretch in y acts on the vertices before the base model's
       // transforms.
       s.modelview = s.modelview * Matrix4::scaling(1.0f, 1.3f, 1.0f);
     }},
};

// OpenGL numbers its light constants consecutively from GL_LIGHT0.
GLenum lightEnum(int i) {
  return GLenum(GL_LIGHT0 + i);
}

// Passes a four-component light parameter. For GL_POSITION the pipeline multiplies the value by
// the modelview matrix current at this call, so the caller must have loaded the right one.
void floats4(GLenum light, GLenum what, Float4 v) {
  const float f[4] = {v.x, v.y, v.z, v.w};
  glLightfv(light, what, f);
}

void material(GLenum what, Float4 v) {
  const float f[4] = {v.x, v.y, v.z, v.w};
  glMaterialfv(GL_FRONT_AND_BACK, what, f);
}

// The same state set on the fixed-function pipeline.
void applyToPipeline(const FixedState& s) {
  // Each switch below is set on or off explicitly, so an earlier state does not linger. That lets
  // drawOnPipeline() reset these settings by passing a default FixedState.
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(s.projection.m.data());
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(s.texture.m.data());
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();  // the lights are in eye space already
  for (int i = 0; i < gpu::kMaxLights; ++i) {
    const gpu::Light& l = s.lights[size_t(i)];
    const GLenum light = lightEnum(i);
    if (l.enabled)
      glEnable(light);
    else
      glDisable(light);
    floats4(light, GL_POSITION, l.position);
    floats4(light, GL_AMBIENT, l.ambient);
    floats4(light, GL_DIFFUSE, l.diffuse);
    floats4(light, GL_SPECULAR, l.specular);
    const float direction[3] = {l.spotDirection.x, l.spotDirection.y, l.spotDirection.z};
    // The spot direction is transformed by the modelview just as the position is, so it too must
    // be set before the model's matrix is loaded.
    glLightfv(light, GL_SPOT_DIRECTION, direction);
    glLightf(light, GL_SPOT_EXPONENT, l.spotExponent);
    glLightf(light, GL_SPOT_CUTOFF, l.spotCutoff);
    glLightf(light, GL_CONSTANT_ATTENUATION, l.attenuation.x);
    glLightf(light, GL_LINEAR_ATTENUATION, l.attenuation.y);
    glLightf(light, GL_QUADRATIC_ATTENUATION, l.attenuation.z);
  }
  glLoadMatrixf(s.modelview.m.data());
  if (s.lighting)
    glEnable(GL_LIGHTING);
  else
    glDisable(GL_LIGHTING);
  if (s.normalize)
    glEnable(GL_NORMALIZE);
  else
    glDisable(GL_NORMALIZE);
  const float ambient[4] = {s.lightModelAmbient.x, s.lightModelAmbient.y, s.lightModelAmbient.z,
                            s.lightModelAmbient.w};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  material(GL_AMBIENT, s.material.ambient);
  material(GL_DIFFUSE, s.material.diffuse);
  material(GL_SPECULAR, s.material.specular);
  material(GL_EMISSION, s.material.emission);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, s.material.shininess);
  if (s.colorMaterial == gpu::ColorMaterial::Off) {
    glDisable(GL_COLOR_MATERIAL);
  } else {
    // The tracked parameters are chosen before tracking is enabled, since enabling it at once
    // copies the current colour into whichever parameters are selected.
    glColorMaterial(GL_FRONT_AND_BACK, s.colorMaterial == gpu::ColorMaterial::Diffuse
                                           ? GL_DIFFUSE
                                           : GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  }
  if (s.fog)
    glEnable(GL_FOG);
  else
    glDisable(GL_FOG);
  // Indexed by the numeric value of s.fogMode, so the order here must follow the enumerators of
  // gpu::FogMode. The kEnvModes table below depends on gpu::TextureEnv in the same way.
  constexpr GLint kFogModes[] = {GL_LINEAR, GL_EXP, GL_EXP2};
  glFogi(GL_FOG_MODE, kFogModes[int(s.fogMode)]);
  glFogf(GL_FOG_DENSITY, s.fogDensity);
  glFogf(GL_FOG_START, s.fogStart);
  glFogf(GL_FOG_END, s.fogEnd);
  const float fogColor[4] = {s.fogColor.x, s.fogColor.y, s.fogColor.z, s.fogColor.w};
  glFogfv(GL_FOG_COLOR, fogColor);
  if (s.texturing)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
  constexpr GLint kEnvModes[] = {GL_MODULATE, GL_REPLACE, GL_DECAL, GL_ADD};
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kEnvModes[int(s.textureEnv)]);
  if (s.alphaTest)
    glEnable(GL_ALPHA_TEST);
  else
    glDisable(GL_ALPHA_TEST);
  // The eight GL comparison constants are consecutive from GL_NEVER to GL_ALWAYS, and CompareFunc
  // must count in the same order: Greater has to be 4 to give GL_GREATER.
  glAlphaFunc(GLenum(GL_NEVER + int(s.alphaFunc)), s.alphaReference);
}

// A frame of kSize by kSize pixels, four bytes per pixel, with the bottom row first as
// glReadPixels delivers it.
struct Picture {
  std::vector<uint8_t> rgba;
};

Picture readBack() {
  Picture p;
  p.rgba.resize(size_t(kSize) * kSize * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
  return p;
}

// Gives both paths the same viewport, background and depth setup. differingPixels() compares the
// background too, and coloredPixels() relies on this clear colour's red.
void clearFrame() {
  glViewport(0, 0, kSize, kSize);
  glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
}

// A view into v, without a copy: v must outlive its use.
std::span<const std::byte> bytes(const std::vector<Vertex>& v) {
  return std::as_bytes(std::span(v));
}

// Draws the reference picture. The vertex arrays are read from client memory during glDrawArrays,
// with sizeof(Vertex) as the stride from the first vertex, so both vectors must be non-empty and
// stay alive until then.
Picture drawOnPipeline(const FixedState& s, int uvSet, const std::vector<Vertex>& triangle,
                       const std::vector<Vertex>& quads) {
  clearFrame();
  const GLuint texture = makeChecker();
  applyToPipeline(s);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (const std::vector<Vertex>* part : {&triangle, &quads}) {
    const Vertex& first = part->front();
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), first.position);
    glNormalPointer(GL_FLOAT, sizeof(Vertex), first.normal);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), first.color);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), first.uv[uvSet]);
    glDrawArrays(part == &triangle ? GL_TRIANGLES : GL_QUADS, 0, GLsizei(part->size()));
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  Picture picture = readBack();
  // Give back the state the other suites' tests expect.
  applyToPipeline(FixedState{});
  // applyToPipeline() does not touch the depth test that clearFrame() enabled, so it is turned off
  // separately.
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDeleteTextures(1, &texture);
  return picture;
}

// Draws the same geometry through a newly built program and buffer. Both are locals, destroyed on
// return while the context they belong to is still current.
Picture drawOnShaderPath(const FixedState& s, int uvSet, const std::vector<Vertex>& triangle,
                         const std::vector<Vertex>& quads) {
  clearFrame();
  const GLuint texture = makeChecker();
  gpu::FixedProgram program;
  EXPECT_TRUE(program.build()) << program.error();
  gpu::MeshBuffer mesh;
  mesh.upload(bytes(triangle), bytes(quads));
  // Each quad becomes two triangles, 6 vertices for 4. The sphere of 14 by 20 quads has 1120
  // vertices, which become 1680, and the triangle brings the total to 1683.
  EXPECT_EQ(mesh.vertexCount(), int32_t(triangle.size() + quads.size() / 4 * 6));
  program.use(s);
  mesh.draw(uvSet);
  gl::glUseProgram(0);
  glDisable(GL_DEPTH_TEST);
  glDeleteTextures(1, &texture);
  return readBack();
}

// Pixels with a channel off by more than 2, and a note of the worst.
size_t differingPixels(const Picture& a, const Picture& b, std::string& worst) {
  size_t differing = 0;
  int worstOff = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    int off = 0;
    // Alpha is left out; red, green and blue decide. A largest difference of 2 still passes and 3
    // counts.
    for (size_t c = 0; c < 3; ++c)
      off = std::max(off, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
    if (off > 2) ++differing;
    // Strictly greater, so the first of several equally bad pixels is reported. For identical
    // pictures worst stays as the caller passed it. The y in the note counts from the bottom row.
    if (off > worstOff) {
      worstOff = off;
      const size_t pixel = i / 4;
      worst = "worst " + std::to_string(off) + " at (" + std::to_string(pixel % kSize) + ", " +
              std::to_string(pixel / kSize) + "): " + std::to_string(a.rgba[i]) + " " +
              std::to_string(a.rgba[i + 1]) + " " + std::to_string(a.rgba[i + 2]) + " against " +
              std::to_string(b.rgba[i]) + " " + std::to_string(b.rgba[i + 1]) + " " +
              std::to_string(b.rgba[i + 2]);
    }
  }
  return differing;
}

// Counts pixels that stand out from the background by their red channel. The clear value 0.1 is
// about 26 of 255, so a red of 18 to 34 counts as background.
size_t coloredPixels(const Picture& p) {
  size_t n = 0;
  for (size_t i = 0; i < p.rgba.size(); i += 4) n += std::abs(int(p.rgba[i]) - 26) > 8;
  return n;
}

// Keeps one core and one ES context for the whole suite. contexts_ and errors_ share their
// indices, so a context that could not be made stays as a null entry and its message is reported
// by the test that reaches it.
class FixedPathTest : public testing::TestWithParam<PathCase> {
 protected:
  static void SetUpTestSuite() {
    for (gl::ContextApi api : {gl::ContextApi::Core, gl::ContextApi::Es}) {
      std::string error;
      contexts_.push_back(makeHeadlessContext(kSize, kSize, api, error));
      errors_.push_back(error);
    }
  }
  // Releases the contexts when the suite ends, not during the destruction of statics at program
  // exit.
  static void TearDownTestSuite() { contexts_.clear(); }
  static std::vector<std::unique_ptr<HeadlessContext>> contexts_;
  static std::vector<std::string> errors_;
};
std::vector<std::unique_ptr<HeadlessContext>> FixedPathTest::contexts_;
std::vector<std::string> FixedPathTest::errors_;

TEST_P(FixedPathTest, DrawsThePipelinesPicture) {
  const PathCase& c = GetParam();
  FixedState state = baseState();
  c.setUp(state);
  const std::vector<Vertex> quads = sphereQuads(14, 20);
  const std::vector<Vertex> triangle = frontTriangle();

  // The reference: a compatibility context of the test's size.
  std::string error;
  auto reference = makeHeadlessContext(kSize, kSize, gl::ContextApi::Compatibility, error);
  ASSERT_NE(reference, nullptr) << error;
  const Picture expected = drawOnPipeline(state, c.uvSet, triangle, quads);
  // Two empty pictures would agree perfectly, so the reference must first show more than 3276 of
  // its 16384 pixels in another colour than the background.
  ASSERT_GT(coloredPixels(expected), size_t(kSize * kSize / 5)) << "the sphere fills the frame";
  reference.reset();

  for (size_t k = 0; k < contexts_.size(); ++k) {
    ASSERT_NE(contexts_[k], nullptr) << errors_[k];
    // The reference context was the last one current, and the loop moves between contexts, so the
    // switch is needed before any GL call.
    contexts_[k]->makeCurrent();
    SCOPED_TRACE(gl::contextApiName(contexts_[k]->api()));
    const Picture actual = drawOnShaderPath(state, c.uvSet, triangle, quads);
    std::string worst;
    const size_t differing = differingPixels(expected, actual, worst);
    // 0.003 * 128 * 128 is 49.152: 49 differing pixels pass, 50 fail.
    EXPECT_LE(double(differing), 0.003 * kSize * kSize) << differing << " pixels differ; " << worst;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedPathTest, testing::ValuesIn(kCases), test::CaseName());

// ---- The device of a context ----

TEST(DeviceTest, OneForEachCoreAndEsContextNoneOnACompatibilityOne) {
  ASSERT_TRUE(test::useGlTestContext());
  EXPECT_EQ(gpu::Device::current(), nullptr);
  std::vector<std::unique_ptr<HeadlessContext>> contexts;
  std::vector<gpu::Device*> devices;
  for (gl::ContextApi api : {gl::ContextApi::Core, gl::ContextApi::Es}) {
    SCOPED_TRACE(gl::contextApiName(api));
    std::string error;
    contexts.push_back(makeHeadlessContext(16, 16, api, error));
    ASSERT_NE(contexts.back(), nullptr) << error;
    gpu::Device* device = gpu::Device::current();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->ready()) << device->error();
    // Asking again must return the same device, not make a second one for the context.
    EXPECT_EQ(gpu::Device::current(), device);
    devices.push_back(device);
  }
  EXPECT_NE(devices[0], devices[1]);
  // The ES context was made last and is current; switching back must bring back the core context's
  // own device.
  contexts[0]->makeCurrent();
  EXPECT_EQ(gpu::Device::current(), devices[0]);
  // Each device goes with its context, while that context is current.
  contexts.clear();
  // The contexts made here are gone, so the shared test context is made current again.
  ASSERT_TRUE(test::useGlTestContext());
  EXPECT_EQ(gpu::Device::current(), nullptr);
}

// Works through two nested pushes: an inner change disappears with its own pop, while changes made
// between the two pushes last until the outer one.
TEST(DeviceTest, PushAndPopGiveTheStateBackByValue) {
  std::string error;
  auto context = makeHeadlessContext(16, 16, gl::ContextApi::Core, error);
  ASSERT_NE(context, nullptr) << error;
  gpu::Device& device = *gpu::Device::current();
  device.state().fog = true;
  device.push();
  device.state().fog = false;
  device.state().lights[3].enabled = true;
  device.state().modelview = Matrix4::translation(1, 2, 3);
  device.push();
  device.state().alphaTest = true;
  EXPECT_EQ(device.depth(), 2u);
  device.pop();
  EXPECT_FALSE(device.state().alphaTest);
  // Light 3 was enabled before the second push, so the first pop must keep it.
  EXPECT_TRUE(device.state().lights[3].enabled);
  device.pop();
  EXPECT_TRUE(device.state().fog);
  EXPECT_FALSE(device.state().lights[3].enabled);
  EXPECT_EQ(device.state().modelview.m, Matrix4::identity().m);
  // With an empty stack the depth must stay 0 and the current state, fog included, must remain as
  // it is.
  device.pop();  // unmatched: nothing
  EXPECT_EQ(device.depth(), 0u);
  EXPECT_TRUE(device.state().fog);
}

// ---- Immediate mode ----

// Two overlapping quads and a fan, coloured, textured and blended, in a 2D projection.
struct ImmediateVertex {
  Float2 position;
  Float2 uv;
  Float4 color;
};
// Four vertices per quad, two quads. They overlap and are partly transparent, so drawing them in
// another order would change the picture.
const ImmediateVertex kQuads[] = {
    {{-0.9f, -0.8f}, {0, 0}, {1, 0.2f, 0.2f, 0.9f}}, {{0.5f, -0.8f}, {2, 0}, {0.2f, 1, 0.2f, 0.6f}},
    {{0.6f, 0.4f}, {2, 2}, {0.2f, 0.2f, 1, 0.3f}},   {{-0.8f, 0.5f}, {0, 2}, {1, 1, 1, 1}},
    {{-0.3f, -0.2f}, {0, 0}, {1, 1, 0, 0.5f}},       {{0.9f, -0.3f}, {1, 0}, {0, 1, 1, 0.5f}},
    {{0.8f, 0.9f}, {1, 1}, {1, 0, 1, 0.8f}},         {{-0.2f, 0.8f}, {0, 1}, {0.5f, 0.5f, 0.5f, 1}},
};
// The first vertex is shared by the fan's triangles: five vertices give three, (0,1,2), (0,2,3)
// and (0,3,4).
const ImmediateVertex kFan[] = {
    {{-0.6f, 0.6f}, {0.5f, 0.5f}, {1, 1, 1, 1}}, {{-0.95f, 0.3f}, {0, 0}, {1, 0, 0, 1}},
    {{-0.3f, 0.25f}, {1, 0}, {0, 1, 0, 1}},      {{-0.25f, 0.95f}, {1, 1}, {0, 0, 1, 1}},
    {{-0.9f, 0.9f}, {0, 1}, {1, 1, 0, 1}},
};

// With the depth test off, later shapes blend over earlier ones in drawing order, so both paths
// must submit their batches in the same sequence.
void blendAndDepthForImmediate() {
  glViewport(0, 0, kSize, kSize);
  glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Sets no matrices: the positions are already within -1..1 and rely on the identity matrices of a
// new context.
Picture immediateOnPipeline() {
  blendAndDepthForImmediate();
  const GLuint texture = makeChecker();
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  const struct {
    GLenum mode;
    std::span<const ImmediateVertex> vertices;
  } batches[] = {{GL_QUADS, kQuads}, {GL_TRIANGLE_FAN, kFan}};
  for (const auto& batch : batches) {
    glBegin(batch.mode);
    for (const ImmediateVertex& v : batch.vertices) {
      // glVertex emits a vertex with the current colour and texture coordinate, so both must be
      // set before it.
      glColor4f(v.color.x, v.color.y, v.color.z, v.color.w);
      glTexCoord2f(v.uv.x, v.uv.y);
      glVertex3f(v.position.x, v.position.y, 0);
    }
    glEnd();
  }
  // The current colour outlives glEnd, so it goes back to white.
  glColor4f(1, 1, 1, 1);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDeleteTextures(1, &texture);
  return readBack();
}

Picture immediateOnShaderPath(gpu::Device& device) {
  blendAndDepthForImmediate();
  const GLuint texture = makeChecker();
  // The pushed copy confines the texturing switch to this function; the pop restores the caller's
  // state.
  device.push();
  device.state().texturing = true;
  const struct {
    gpu::Primitive primitive;
    std::span<const ImmediateVertex> vertices;
  } batches[] = {{gpu::Primitive::Quads, kQuads}, {gpu::Primitive::TriangleFan, kFan}};
  gpu::ImmediateBatch& batch = device.immediate();
  for (const auto& b : batches) {
    batch.begin(b.primitive);
    for (const ImmediateVertex& v : b.vertices) {
      batch.color(v.color);
      batch.texCoord(v.uv);
      batch.vertex({v.position.x, v.position.y, 0});
    }
    // The finished batch is drawn with the device's program and the state as it stands at this
    // call, so state changes must come before end().
    batch.end(device.program(), device.state());
  }
  // The count covers the last batch alone: the fan's 5 vertices, without the quads drawn before
  // it.
  EXPECT_EQ(batch.drawnVertices(), 5);
  device.pop();
  gl::glUseProgram(0);
  glDisable(GL_BLEND);
  glDeleteTextures(1, &texture);
  return readBack();
}

TEST(ImmediateBatchTest, DrawsWhatGlBeginAndGlEndDraw) {
  std::string error;
  auto reference = makeHeadlessContext(kSize, kSize, gl::ContextApi::Compatibility, error);
  ASSERT_NE(reference, nullptr) << error;
  const Picture expected = immediateOnPipeline();
  // At least a third of the frame, more than 5461 pixels, must differ from the background before a
  // comparison means anything.
  ASSERT_GT(coloredPixels(expected), size_t(kSize * kSize / 3));
  reference.reset();
  for (gl::ContextApi api : {gl::ContextApi::Core, gl::ContextApi::Es}) {
    SCOPED_TRACE(gl::contextApiName(api));
    // A new context per pass brings its own device, so no state carries over from core to ES.
    auto context = makeHeadlessContext(kSize, kSize, api, error);
    ASSERT_NE(context, nullptr) << error;
    gpu::Device* device = gpu::Device::current();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->ready()) << device->error();
    const Picture actual = immediateOnShaderPath(*device);
    std::string worst;
    const size_t differing = differingPixels(expected, actual, worst);
    EXPECT_LE(double(differing), 0.003 * kSize * kSize) << differing << " pixels differ; " << worst;
  }
}

}  // namespace
}  // namespace halvik
