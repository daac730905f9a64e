// A project's own music and length: a score named by the project is rendered once and then
// found in the cache by its content; --music wins; a text project without music is silent;
// music and length are read from the project text beside its stream.
#include "app/project_music.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/music.h"
#include "project/operator_catalog.h"
#include "support/case_name.h"
#include "support/scoped_environment.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

// One bar at 240 beats a minute: a second of four notes.
constexpr const char* kTinyScore = R"(title: Tiny
tempo: 240
bars: 1
instruments:
  lead: {oscillators: [{wave: saw}], gain: -6}
patterns:
  riff:
    bars: 1
    lead: "C4 - - - E4 - - - G4 - - - C5 - - -"
arrangement:
  - {bar: 1, pattern: riff}
)";

// SetUp names the cache folder but does not create it, so a test can tell from its existence
// whether a render ever reached the cache.
class ProjectMusicTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::makeScratchDirectory("halvik_music");
    cache_ = (dir_ / "cache").string();
    score_ = (dir_ / "score.yaml").string();
    write(score_, kTinyScore);
  }
  void TearDown() override {
    std::error_code ignored;
    // A folder the owner cannot write to would make remove_all fail and throw, so the owner's
    // rights are added back first. The error code form keeps a failure here from throwing.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_);
  }
  // The temporary stream closes at the end of the statement, so the bytes are on disk when this
  // returns. An existing file is replaced, but missing folders are not created.
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path dir_;
  std::string cache_;
  std::string score_;
};

TEST_F(ProjectMusicTest, AScoreIsRenderedOnceThenComesFromTheCache) {
  const RenderedScore first = renderScoreCached(score_, cache_, nullptr);
  ASSERT_EQ(first.error, "");
  EXPECT_EQ(first.warning, "");
  EXPECT_FALSE(first.fromCache);
  EXPECT_EQ(fs::path(first.oggPath).parent_path(), fs::path(cache_));
  const MusicScan scan = scanMusic(first.oggPath);
  ASSERT_TRUE(scan.readable()) << scan.error;
  // One bar of four beats at 240 beats a minute lasts 4 * 60 / 240 = 1 second.
  EXPECT_NEAR(scan.seconds(), 1.0, 0.001);
  // Taken before the second call, because an equal path alone would not show that the file had
  // been rewritten under the same name.
  const auto written = fs::last_write_time(first.oggPath);

  const RenderedScore second = renderScoreCached(score_, cache_, nullptr);
  EXPECT_TRUE(second.fromCache);
  EXPECT_EQ(second.oggPath, first.oggPath);
  EXPECT_EQ(fs::last_write_time(second.oggPath), written) << "not rendered again";
  EXPECT_EQ(std::distance(fs::directory_iterator(cache_), fs::directory_iterator()), 1)
      << "no temporary file left behind";
}

TEST_F(ProjectMusicTest, AnEditedScoreIsRenderedAgainUnderAnotherName) {
  const RenderedScore first = renderScoreCached(score_, cache_, nullptr);
  std::string edited = kTinyScore;
  // The pattern further down has its own "bars: 1", so the search text includes the start of the
  // next line to pin the top-level entry. Only the first 7 characters are replaced, which keeps
  // the line break and "instruments".
  edited.replace(edited.find("bars: 1\ninstruments"), 7, "bars: 2");
  write(score_, edited);
  const RenderedScore second = renderScoreCached(score_, cache_, nullptr);
  ASSERT_EQ(second.error, "");
  EXPECT_FALSE(second.fromCache);
  // Both renders read the same path, so the differing name can only come from the changed content.
  EXPECT_NE(second.oggPath, first.oggPath);
  EXPECT_NEAR(scanMusic(second.oggPath).seconds(), 2.0, 0.001);
}

TEST_F(ProjectMusicTest, ACacheThatCannotBeWrittenOnlyWarns) {
  // A regular file stands where a parent folder is needed, so "cache/halvik" cannot be created
  // whatever rights the test runs with.
  write(cache_, "a file where the folder should be");
  const RenderedScore rendered = renderScoreCached(score_, cache_ + "/halvik", nullptr);
  ASSERT_EQ(rendered.error, "");
  EXPECT_NE(rendered.warning.find("cannot keep the rendered score in the cache"), std::string::npos)
      << rendered.warning;
  // A failed cache costs only the reuse: oggPath must still name a complete, readable render.
  const MusicScan scan = scanMusic(rendered.oggPath);
  ASSERT_TRUE(scan.readable()) << scan.error;
  EXPECT_NEAR(scan.seconds(), 1.0, 0.001);
}

TEST_F(ProjectMusicTest, AScoreWithAMistakeIsAnErrorAtItsPlace) {
  write(score_, "tempo: fast\nbars: 1\n");
  const RenderedScore rendered = renderScoreCached(score_, cache_, nullptr);
  EXPECT_EQ(rendered.oggPath, "");
  EXPECT_EQ(rendered.error.rfind(score_ + ":1:8: ", 0), 0u) << rendered.error;
  EXPECT_FALSE(fs::exists(cache_));
}

TEST_F(ProjectMusicTest, TheCacheKeyFollowsTheBytes) {
  const std::string a = "tempo: 120\n", b = "tempo: 121\n";
  // The span only views the string's storage, so the string has to outlive it, as a and b do here.
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  EXPECT_EQ(scoreCacheKey(bytes(a)), scoreCacheKey(bytes(a)));
  // The two texts have the same length and differ in one digit, so a key made from the size alone
  // would fail here.
  EXPECT_NE(scoreCacheKey(bytes(a)), scoreCacheKey(bytes(b)));
  EXPECT_EQ(scoreCacheKey(bytes(a)).size(), 32u);
}

struct FolderCase {
  const char* name;
  const char* xdg;
  const char* home;
  const char* expected;
};

class ScoreCacheFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(ScoreCacheFolder, FollowsTheBaseDirectoryRules) {
  const FolderCase& c = GetParam();
  // Both variables are overridden in every case, so the outcome does not depend on the environment
  // of whoever runs the tests.
  test::ScopedEnvironment xdg("XDG_CACHE_HOME", c.xdg);
  test::ScopedEnvironment home("HOME", c.home);
  EXPECT_EQ(scoreCacheFolder(), c.expected);
}

// An absolute XDG folder gets "/halvik" appended, while the home folder gets "/.cache/halvik". The
// relative "cache" falls through to the home rule, and with neither variable the result is an
// empty string.
const FolderCase kFolderCases[] = {
    {"XdgCacheHome", "/var/cache/me", "/home/me", "/var/cache/me/halvik"},
    {"HomeWithoutXdg", nullptr, "/home/me", "/home/me/.cache/halvik"},
    {"RelativeXdgIsIgnored", "cache", "/home/me", "/home/me/.cache/halvik"},
    {"Neither", nullptr, nullptr, ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, ScoreCacheFolder, testing::ValuesIn(kFolderCases),
                         test::CaseName());

TEST_F(ProjectMusicTest, TheRequestedMusicWinsOverTheProjects) {
  ProjectMusic project;
  project.fromText = true;
  // The project names a score that would render without error, so a cache folder left behind would
  // prove that it was rendered needlessly.
  project.music = score_;
  const Soundtrack chosen = chooseSoundtrack("other.ogg", project, cache_, nullptr);
  EXPECT_EQ(chosen.path, "other.ogg");
  EXPECT_FALSE(fs::exists(cache_)) << "the score is not rendered";
}

TEST_F(ProjectMusicTest, ATextProjectWithoutMusicIsSilent) {
  ProjectMusic project;
  project.fromText = true;
  const Soundtrack chosen = chooseSoundtrack("", project, cache_, nullptr);
  EXPECT_TRUE(chosen.silentProject);
  EXPECT_EQ(chosen.path, "");
  EXPECT_EQ(projectLength(project, 7.5), 7.5) << "the end of the last clip";
  project.length = 3.0;
  // The project's own length wins even when it is shorter than the 7.5 seconds the clips need.
  EXPECT_EQ(projectLength(project, 7.5), 3.0);
  EXPECT_EQ(projectLength(ProjectMusic{}, 7.5), std::nullopt) << "a stream keeps the old rule";
}

TEST_F(ProjectMusicTest, AnOggFileIsPlayedAsItIs) {
  ProjectMusic project;
  project.fromText = true;
  // No song.ogg is ever written: the path must come back unchanged without the file being there.
  project.music = (dir_ / "song.ogg").string();
  const Soundtrack chosen = chooseSoundtrack("", project, cache_, nullptr);
  EXPECT_EQ(chosen.path, project.music);
  EXPECT_EQ(chosen.named, project.music);
}

// ---- In the project text ----

struct TextCase {
  const char* name;
  const char* text;
  const char* music;  // relative to the scratch folder; "" none
  double length;      // 0: none
  const char* error;  // the start of the message after "FILE:"; "" none
};

// Adds only the parameter interface to the fixture. TestWithParam would bring in testing::Test a
// second time.
class ProjectMusicText : public ProjectMusicTest, public testing::WithParamInterface<TextCase> {};

TEST_P(ProjectMusicText, IsReadBesideTheStream) {
  const TextCase& c = GetParam();
  // The project sits one folder below the scratch folder, so a music path resolved against
  // anything but the project file's own folder would not match.
  fs::create_directories(dir_ / "demo");
  const std::string path = (dir_ / "demo" / "project.yaml").string();
  write(path, c.text);
  // Written for every case, though only the case that includes more.yaml reads it.
  write((dir_ / "demo" / "more.yaml").string(), "music: other.yaml\n");
  const ProjectFile file = readProjectFile(path, operatorCatalog(), true);
  if (*c.error != '\0') {
    EXPECT_EQ(file.document, nullptr);
    // The expected text is searched for anywhere, since the message begins with a file path, and
    // in the include case that is the included file's path.
    EXPECT_NE(file.error.find(c.error), std::string::npos) << file.error;
    return;
  }
  ASSERT_NE(file.document, nullptr) << file.error;
  EXPECT_EQ(file.music, *c.music ? (dir_ / "demo" / c.music).string() : "");
  if (c.length > 0.0) {
    ASSERT_TRUE(file.length.has_value());
    EXPECT_DOUBLE_EQ(*file.length, c.length);
  } else {
    EXPECT_FALSE(file.length.has_value());
  }
}

// For "5:1" at 120 beats a minute, a beat is 0.5 s and a four-beat bar 2 s; bar 5, beat 1 comes
// after four full bars, hence 8.0. The error columns point at the value: "length: " is 8
// characters, so the 0 is at column 9.
const TextCase kTextCases[] = {
    {"MusicAndLength", "music: score.yaml\nlength: 12.5\n", "score.yaml", 12.5, ""},
    {"MusicInAFolder", "music: music/song.ogg\n", "music/song.ogg", 0.0, ""},
    {"LengthInBars", "tempo: {bpm: 120}\nlength: 5:1\n", "", 8.0, ""},
    {"NoLengthOfZero", "length: 0\n", "", 0.0, ":1:9: expected the project's length above 0"},
    {"NoEmptyMusic", "music: ''\n", "", 0.0, ":1:8: expected a music file"},
    {"MusicBelongsInTheRoot", "include: [more.yaml]\n", "", 0.0,
     "more.yaml:1:1: 'music' is a fact of the whole project and belongs in the root file"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ProjectMusicText, testing::ValuesIn(kTextCases), test::CaseName());

}  // namespace
}  // namespace halvik
