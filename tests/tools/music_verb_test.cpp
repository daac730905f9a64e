// halvik-tool music: renders a score into Ogg Vorbis and WAV files with a summary; a bad
// score names its line and column, exits 1 and writes nothing; usage errors exit 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tool_fixtures.h"

namespace halvik::test {
namespace {

namespace fs = std::filesystem;

const char* const kScore = R"(tempo: 120
bars: 2
master: {loudness: -16}
instruments:
  kick: {drum: kick}
  bass: {oscillators: [{wave: saw}], filter: {cutoff: 500}}
patterns:
  beat: {kick: "X... X... X... X...", bass: "A1 - . A2 . . A1 - . A2 . . A1 - A2 ."}
arrangement: [{bar: 1, pattern: beat, repeat: 2}]
)";

class MusicVerb : public ScratchFolder {
 protected:
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no specified order, so the comparisons need them sorted.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(MusicVerb, WritesTheOggAndTheWavAndSummarises) {
  const std::string score = write("score.yaml", kScore);
  const ToolRun run = runHalvikTool(
      {"music", score, "-o", path("song.ogg"), "--wav", path("song.wav"), "--report"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(files(), (std::vector<std::string>{"score.yaml", "song.ogg", "song.wav"}));
  EXPECT_EQ(read(path("song.ogg")).substr(0, 4), "OggS");
  const std::string wav = read(path("song.wav"));
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // Two bars of four beats at 120 BPM last 4 s, so the size is 58 + 1411200 = 1411258 bytes; a
  // tail after the last bar would break it.
  EXPECT_EQ(wav.size(), 58u + 4u * 44100u * 2u * 4u);
  // rfind with position 0 matches only at the start, which leaves the peak's value unchecked.
  EXPECT_EQ(run.out.rfind("4.00 s, 2 bars at 120 BPM; loudness -16.0 LUFS, peak ", 0), 0u)
      << run.out;
  EXPECT_NE(run.out.find("0 clipped samples"), std::string::npos) << run.out;
  // The pattern has four kicks (X) and is played twice, which makes 8.
  EXPECT_NE(run.out.find("\nkick                8"), std::string::npos) << run.out;
}

TEST_F(MusicVerb, ABadScoreNamesThePlaceAndWritesNothing) {
  std::string text = kScore;
  // The new word starts where "saw" did, so the error stays at column 31.
  text.replace(text.find("saw"), 3, "sawtooth");
  const std::string score = write("score.yaml", text);
  const ToolRun run = runHalvikTool({"music", score, "-o", path("song.ogg")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, score +
                         ":6:31: expected a wave (sine, saw, square, pulse, triangle or noise), "
                         "found 'sawtooth'\n");
  EXPECT_EQ(files(), std::vector<std::string>{"score.yaml"});
}

TEST_F(MusicVerb, AnUnwritableOutputFailsWithoutLeavingFiles) {
  const std::string score = write("score.yaml", kScore);
  const ToolRun run = runHalvikTool({"music", score, "-o", path("missing/song.ogg"), "--quiet"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("song.ogg: cannot write: No such file or directory"), std::string::npos)
      << run.err;
  // Had the tool created the "missing" folder, it would be listed here too.
  EXPECT_EQ(files(), std::vector<std::string>{"score.yaml"});
}

TEST_F(MusicVerb, UsageErrors) {
  const std::string score = write("score.yaml", kScore);
  EXPECT_EQ(runHalvikTool({"music", score}).exitCode, 2);
  EXPECT_EQ(runHalvikTool({"music", score, "-o", path("a.ogg"), "--quality", "3"}).exitCode, 2);
  // A WAV alone is enough output: this run gets past the usage check and fails with 1, because the
  // score has only kick and bass.
  const ToolRun solo = runHalvikTool({"music", score, "--wav", path("a.wav"), "--solo", "lead"});
  EXPECT_EQ(solo.exitCode, 1);
  EXPECT_EQ(solo.err, "halvik-tool: music: --solo lead: the score has no such instrument\n");
}

}  // namespace
}  // namespace halvik::test
