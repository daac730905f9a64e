// Golden frames: what the engine draws, compared with pictures a person has looked at and
// committed. Each fixture project in fixtures/ shows one family (bitmaps as textures, meshes
// and materials, lights and fog, cameras, the instancer's simulation, the particle emitter
// and its fields, render targets and multisampling, the post effects) at a few times,
// rendered headless at 96x64 as a screenshot is; the demo itself is checked at the middle of
// each of its parts at 160x90.
//
// A frame passes when at most kMaxDifferingShare of its pixels differ from the golden by more
// than kChannelTolerance in any channel. The tolerance is for the software rasteriser, whose
// rounding can move by a step where a CPU runs other vector code; a change to a shader, a
// material or a bitmap kernel moves far more pixels than that.
//
// On failure the test writes NAME.actual.png and NAME.diff.png (differing pixels red over a
// dimmed golden) into golden-output/ of the build folder and names them. With
// HALVIK_UPDATE_GOLDENS=1 it writes the pictures that changed over the goldens instead and
// prints what changed (scripts/update-goldens.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/exporter.h"
#include "app/frame_writer.h"
#include "graph/project_annotations.h"
#include "project/embedded_stream.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "support/case_name.h"
#include "support/png_file.h"

namespace halvik {
namespace {

constexpr int kChannelTolerance = 2;
constexpr double kMaxDifferingShare = 0.003;

std::filesystem::path sourceDir() {
  const char* dir = std::getenv("HALVIK_SOURCE_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(HALVIK_SOURCE_PATH);
}
std::filesystem::path goldenDir() {
  return sourceDir() / "tests/golden/expected";
}
std::filesystem::path outputDir() {
  return std::filesystem::path(HALVIK_GOLDEN_OUTPUT);
}
bool updating() {
  const char* v = std::getenv("HALVIK_UPDATE_GOLDENS");
  return v != nullptr && std::string(v) == "1";
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct Comparison {
  size_t differing = 0;  // pixels with a channel off by more than the tolerance
  int largest = 0;       // the largest channel difference anywhere
  bool sizeMatches = true;
};

Comparison compare(const Picture& actual, const test::Png& golden) {
  Comparison c;
  if (golden.width != actual.width || golden.height != actual.height) {
    c.sizeMatches = false;
    return c;
  }
  for (size_t p = 0; p < actual.rgba.size(); p += 4) {
    int worst = 0;
    for (size_t k = 0; k < 4; ++k)
      worst = std::max(worst, std::abs(int(actual.rgba[p + k]) - int(golden.rgba[p + k])));
    c.largest = std::max(c.largest, worst);
    if (worst > kChannelTolerance) ++c.differing;
  }
  return c;
}

// Differing pixels in red (brighter the larger the difference), the rest the golden dimmed
// to a third, so where the change lies shows at a glance.
Picture differencePicture(const Picture& actual, const test::Png& golden) {
  Picture d{actual.width, actual.height, std::vector<uint8_t>(actual.rgba.size())};
  for (size_t p = 0; p < actual.rgba.size(); p += 4) {
    int worst = 0;
    for (size_t k = 0; k < 4; ++k)
      worst = std::max(worst, std::abs(int(actual.rgba[p + k]) - int(golden.rgba[p + k])));
    if (worst > kChannelTolerance) {
      d.rgba[p] = uint8_t(std::min(255, 128 + worst));
      d.rgba[p + 1] = d.rgba[p + 2] = 0;
    } else {
      for (size_t k = 0; k < 3; ++k) d.rgba[p + k] = uint8_t(golden.rgba[p + k] / 3);
    }
    d.rgba[p + 3] = 255;
  }
  return d;
}

void save(const std::filesystem::path& path, const Picture& picture) {
  std::filesystem::create_directories(path.parent_path());
  std::string error;
  ASSERT_TRUE(writePng(path.string(), picture.width, picture.height, picture.rgba.data(), error))
      << error;
}

// Compares one rendered frame with its golden, or writes it over the golden when updating.
void checkAgainstGolden(const std::string& name, const Picture& actual) {
  const std::filesystem::path goldenPath = goldenDir() / (name + ".png");
  const test::Png golden = test::readPng(goldenPath.string());
  const bool haveGolden = !golden.rgba.empty();
  const Comparison c = haveGolden ? compare(actual, golden) : Comparison{};
  const size_t allowed = size_t(kMaxDifferingShare * double(actual.width * actual.height));
  const bool matches = haveGolden && c.sizeMatches && c.differing <= allowed;
  if (updating()) {
    if (matches) return;
    save(goldenPath, actual);
    if (!haveGolden) {
      std::printf("golden %s: new\n", name.c_str());
    } else if (!c.sizeMatches) {
      std::printf("golden %s: size %dx%d -> %dx%d\n", name.c_str(), golden.width, golden.height,
                  actual.width, actual.height);
    } else {
      std::printf("golden %s: %zu of %d pixels changed, largest channel difference %d\n",
                  name.c_str(), c.differing, actual.width * actual.height, c.largest);
    }
    return;
  }
  ASSERT_TRUE(haveGolden) << goldenPath.string()
                          << " is missing; run scripts/update-goldens.sh and look at it";
  const std::filesystem::path actualPath = outputDir() / (name + ".actual.png");
  const std::filesystem::path diffPath = outputDir() / (name + ".diff.png");
  if (matches) {
    std::filesystem::remove(actualPath);
    std::filesystem::remove(diffPath);
    return;
  }
  save(actualPath, actual);
  if (c.sizeMatches) save(diffPath, differencePicture(actual, golden));
  ADD_FAILURE() << name << ": "
                << (c.sizeMatches
                        ? std::to_string(c.differing) + " of " +
                              std::to_string(actual.width * actual.height) +
                              " pixels differ by more than " + std::to_string(kChannelTolerance) +
                              " (largest difference " + std::to_string(c.largest) + ", at most " +
                              std::to_string(allowed) + " may)"
                        : "the size differs from the golden's")
                << "\n  golden: " << goldenPath.string() << "\n  actual: " << actualPath.string()
                << (c.sizeMatches ? "\n  difference: " + diffPath.string() : std::string());
}

// Renders the frames at the given times of a stream as screenshots are rendered (one load,
// simulations run as a 60 fps play from 0 would), names each with namer(i).
std::vector<Picture> renderFrames(std::span<const uint8_t> stream, int width, int height,
                                  float aspect, const std::vector<double>& times) {
  ExportOptions o;
  o.kind = ExportKind::Screenshot;
  o.fps = 60;
  o.settings.screenWidth = width;
  o.settings.screenHeight = height;
  o.settings.aspectRatio = aspect;
  o.settings.fullscreen = false;
  o.settings.quality = 0;
  o.showProgress = false;
  std::vector<Picture> frames;
  const int code = renderStills(o, stream, times, [&](size_t, const uint8_t* rgba) {
    frames.push_back(
        Picture{width, height, std::vector<uint8_t>(rgba, rgba + size_t(width) * height * 4)});
    return true;
  });
  EXPECT_EQ(code, 0);
  return frames;
}

std::string timeName(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", t);
  return text;
}

// ---- The fixtures: one project per family ----

struct FixtureCase {
  const char* name;  // fixtures/NAME.yaml; goldens NAME_Ts.png
  std::vector<double> times;
};

const FixtureCase kFixtures[] = {
    {"bitmaps", {1.0}},
    {"meshes", {1.0}},
    {"shapes", {1.0}},
    {"spread", {1.0}},
    {"modifiers", {1.0}},
    {"fitted_layers", {0.5}},
    {"values", {1.0, 1.2}},
    {"lathe", {1.0}},
    {"lights_fog", {1.0, 3.0}},
    {"cameras", {0.5, 2.0, 3.5}},
    {"physics", {0.5, 2.0, 4.0}},
    {"particles", {1.0, 2.5, 4.0}},  // the particle emitter and its fields
    {"targets", {1.0}},
    {"effects", {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5}},
    {"shaders", {0.5, 1.5}},
    {"materials", {1.0}},
    {"shadows", {1.0, 3.0}},
    {"glow", {1.0}},  // fxGaussianBlur added over the sharp picture
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
  *os << c.name;
}

class GoldenFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(GoldenFixture, MatchesItsGoldens) {
  const FixtureCase& c = GetParam();
  const std::filesystem::path path =
      sourceDir() / "tests/golden/fixtures" / (std::string(c.name) + ".yaml");
  const ProjectFile file = readProjectFile(path.string(), operatorCatalog(), true);
  ASSERT_NE(file.document, nullptr) << file.error;
  const std::vector<Picture> frames = renderFrames(file.bytes, 96, 64, 1.5f, c.times);
  ASSERT_EQ(frames.size(), c.times.size());
  for (size_t i = 0; i < frames.size(); ++i)
    checkAgainstGolden(std::string(c.name) + "_" + timeName(c.times[i]) + "s", frames[i]);
}

INSTANTIATE_TEST_SUITE_P(Families, GoldenFixture, testing::ValuesIn(kFixtures), test::CaseName());

// ---- The demo: the middle of every part ----

std::string fileNameOf(const std::string& partName) {
  std::string name;
  for (const char ch : partName)
    name += std::isalnum(static_cast<unsigned char>(ch)) ? char(std::tolower(ch)) : '_';
  return name;
}

TEST(GoldenDemo, TheMiddleOfEveryPartMatchesItsGolden) {
  const std::span<const uint8_t> stream = embeddedProjectStream();
  const std::optional<ProjectAnnotations> annotations = findProjectAnnotations(stream);
  ASSERT_TRUE(annotations.has_value());
  ASSERT_FALSE(annotations->parts.empty());
  std::vector<double> times;
  for (const ProjectPart& part : annotations->parts) times.push_back((part.start + part.end) / 2);
  const std::vector<Picture> frames = renderFrames(stream, 160, 90, 16.0f / 9.0f, times);
  ASSERT_EQ(frames.size(), times.size());
  for (size_t i = 0; i < frames.size(); ++i)
    checkAgainstGolden("demo_" + fileNameOf(annotations->parts[i].name), frames[i]);
}

}  // namespace
}  // namespace halvik
