// Projects made of several files, times in bars and beats, named tracks and parts: what the
// compiler makes of them, the annotations it keeps in the stream, and the messages for
// what it refuses (each naming the file it is in, and the second place where two clash).
#include <gtest/gtest.h>

#include <map>

#include "graph/project_annotations.h"
#include "graph/stream_reader.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "project/project_text.h"
#include "support/case_name.h"
#include "tool_fixtures.h"

namespace halvik {
namespace {

using Files = std::map<std::string, std::string>;

// Compiles files.at(root) with includes read from the map.
CompiledProject compileFiles(const Files& files, const std::string& root = "p.yaml") {
  // Only included files go through readFile; the root text is passed in directly. files.at(root)
  // throws std::out_of_range when the map has no entry of that name, so a case keeps its root
  // under "p.yaml" or passes another name.
  ProjectTextOptions options;
  options.readFile = test::readFrom(files);
  return compileProjectText(files.at(root), root, operatorCatalog(), options);
}

// Clip starts and curve keys are stored as the bit patterns of 32-bit floats, so the tests convert
// them before comparing with a time in seconds.
float seconds(uint32_t bits) {
  return floatFromBits(bits);
}

// ---- Includes ----

// The root has its own operator and includes a part (which includes the shared file) and a
// second part that includes the shared file again.
const Files kParted = {
    {"p.yaml", R"(main:
  - FloatOperator: {label: root}
include: [parts/a.yaml, parts/b.yaml]
)"},
    {"parts/a.yaml", R"(include: [../shared.yaml]
main:
  - Sinus: {label: a, frequency: {link: speed}}
tracks:
  - [{operator: a, start: 0, end: 1}]
)"},
    {"shared.yaml", R"(main:
  - FloatOperator: {label: speed, value: 2}
)"},
    {"parts/b.yaml", R"(include: [../shared.yaml]
main:
  - Sinus: {label: b}
connections: [{target: b, source: speed, position: 0}]
)"},
};

// The merge is depth first: a file's own operators, then its includes in the order listed. root
// takes index 1, a takes 2, a's include brings speed as 3, and b takes 4. A second reading of
// shared.yaml would add speed again and clash on its label.
TEST(ProjectIncludes, MergeEachFileBeforeItsIncludesAndReadASharedFileOnce) {
  const CompiledProject compiled = compileFiles(kParted);
  ASSERT_NE(compiled.document, nullptr) << compiled.error;
  // Stream indices follow the merge order: p, a, shared, b.
  EXPECT_EQ(compiled.mainLabels,
            (std::map<std::string, int32_t>{{"root", 1}, {"a", 2}, {"speed", 3}, {"b", 4}}));
  // Both parts write ../shared.yaml. It is resolved against the folder parts/, so it appears once,
  // as shared.yaml, at the place where it was first reached.
  EXPECT_EQ(compiled.sourceFiles,
            (std::vector<std::string>{"p.yaml", "parts/a.yaml", "shared.yaml", "parts/b.yaml"}));
  // References cross files: a link of a's file and a connection of b's file to shared's
  // operator.
  const StreamDocument& doc = *compiled.document;
  // Node 2 is a, value mode 2 is a link, and 3 is the index of speed. The target comes later in
  // the merge than the operator that links to it, so this also covers a forward reference between
  // files.
  bool linked = false;
  for (const PayloadItem& item : doc.main.node(2).payload) {
    linked = linked || (item.value.mode == 2 && item.value.link == 3);
  }
  EXPECT_TRUE(linked);
  // ASSERT rather than EXPECT, because the next check reads element 0, which an empty list does
  // not have.
  ASSERT_EQ(doc.main.connections.connections.size(), 1u);
  EXPECT_EQ(doc.main.connections.connections[0].source, 3);
  // No tempo and no parts: nothing after the settings block.
  EXPECT_TRUE(doc.trailing.empty());
}

// A caller still needs the list of files after a failure, for instance to know which ones the
// result depended on. So it must be filled up to and including the file that failed, although no
// document comes back.
TEST(ProjectIncludes, SourceFilesAreFilledWhenAnIncludedFileFails) {
  Files files = kParted;
  // This replaces b's whole text, including its include of the shared file. The shared file is
  // still reached through a, and the bad value is the only error left.
  files["parts/b.yaml"] = "main: [Sinus: {label: b, frequency: fast}]\n";
  const CompiledProject compiled = compileFiles(files);
  EXPECT_EQ(compiled.document, nullptr);
  // Line and column both count from 1, within the included file and not within a merged text: the
  // word fast begins at column 37 of b's only line.
  EXPECT_EQ(compiled.error,
            "parts/b.yaml:1:37: expected a number (a 32-bit float, .inf, .nan or 0xBITS), "
            "found 'fast'");
  ASSERT_FALSE(compiled.sourceFiles.empty());
  EXPECT_EQ(compiled.sourceFiles.back(), "parts/b.yaml");
}

// Files with an OBJ named from an included file in another folder; read from disk.
class ProjectFiles : public test::ScratchFolder {};

// The scene says models/tri.obj and lies in parts/, so the file read is parts/models/tri.obj.
// Resolving it against the root's folder would look for models/tri.obj there, which this test does
// not create.
TEST_F(ProjectFiles, ObjPathsAreRelativeToTheFileThatNamesThem) {
  std::filesystem::create_directories(dir_ / "parts" / "models");
  write("parts/models/tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  write("parts/scene.yaml", "main:\n  - ExternalScene: {label: tri, obj: models/tri.obj}\n");
  const std::string root = write("project.yaml", "include: [parts/scene.yaml]\n");
  const ProjectFile file = readProjectFile(root, operatorCatalog(), true);
  ASSERT_NE(file.document, nullptr) << file.error;
  // The OBJ counts as a source file too, and follows the two project files through which it was
  // reached.
  EXPECT_EQ(file.sourceFiles, (std::vector<std::string>{root, path("parts/scene.yaml"),
                                                        path("parts/models/tri.obj")}));
  EXPECT_EQ(file.mainLabels.at("tri"), 1);
}

// The first include is readable and the second is not, so the column has to point at the second
// entry of the list: gone.yaml begins at column 24. The text after the last colon is the operating
// system's wording for a missing file.
TEST_F(ProjectFiles, AMissingIncludeNamesThePlaceAndTheReason) {
  const std::string root = write("project.yaml", "main: []\ninclude: [common.yaml, gone.yaml]\n");
  write("common.yaml", "main: []\n");
  const ProjectFile file = readProjectFile(root, operatorCatalog(), true);
  EXPECT_EQ(file.document, nullptr);
  EXPECT_EQ(file.error, root + ":2:24: cannot read 'gone.yaml': No such file or directory");
  // The missing file is listed as well, with its full path, while the message quotes the name as
  // the include wrote it.
  EXPECT_EQ(file.sourceFiles,
            (std::vector<std::string>{root, path("common.yaml"), path("gone.yaml")}));
}

// ---- Refused compositions ----

struct RefusedCase {
  // Goes into the test's name through the name generator, and gtest accepts only letters, digits
  // and underscores there, without duplicates in a suite.
  const char* name;
  // Must hold an entry "p.yaml", since the test compiles with the default root name.
  Files files;
  // The complete message, compared for equality, so a change of wording, line or column in the
  // compiler needs the same change here.
  const char* error;
};

// Positions are those of the offending entry, with the earlier place in brackets or at the end
// where two clash. In IncludeCycle the circle is a -> b -> a: p leads into it but is not part of
// it, and the place is the entry in b that closes it. In OverlappingClipsOfANamedTrack a bar lasts
// 4 * 60 / 120 = 2 s, so 1:1 to 3:1 is 0 s to 4 s and 2:1 to 4:1 is 2 s to 6 s.
// InvalidYamlInAnIncludedFile is reported at 2:1 because the open list only fails where the text
// ends.
const RefusedCase kRefused[] = {
    {"IncludeCycle",
     {{"p.yaml", "include: [a.yaml]\n"},
      {"a.yaml", "include: [b.yaml]\n"},
      {"b.yaml", "main: []\ninclude: [a.yaml]\n"}},
     "b.yaml:2:11: the includes run in a circle: a.yaml -> b.yaml -> a.yaml"},
    {"FileIncludesItself",
     {{"p.yaml", "include: [./p.yaml]\n"}},
     "p.yaml:1:11: the includes run in a circle: p.yaml -> p.yaml"},
    {"LabelInTwoFiles",
     {{"p.yaml", "main: [Sinus: {label: wave}]\ninclude: [a.yaml]\n"},
      {"a.yaml", "main:\n  - Sinus: {label: wave}\n"}},
     "a.yaml:2:20: the label 'wave' is already used in the main graph (p.yaml:1:23)"},
    {"TempoInTwoFiles",
     {{"p.yaml", "tempo: {bpm: 120}\ninclude: [a.yaml]\n"}, {"a.yaml", "tempo: {bpm: 90}\n"}},
     "a.yaml:1:1: the project holds one 'tempo', and it is already given at p.yaml:1:1"},
    {"SettingsInTwoFiles",
     {{"p.yaml", "include: [a.yaml]\nsettings: []\n"}, {"a.yaml", "settings: []\n"}},
     "a.yaml:1:1: the project holds one 'settings', and it is already given at p.yaml:2:1"},
    {"RawInAnIncludedFile",
     {{"p.yaml", "include: [a.yaml]\n"}, {"a.yaml", "raw: {trackEnd: -1}\n"}},
     "a.yaml:1:1: 'raw' holds stored words of a whole stream and belongs in the root file"},
    {"IncludedFileIsAList",
     {{"p.yaml", "include: [a.yaml]\n"}, {"a.yaml", "- Sinus\n"}},
     "a.yaml:1:1: expected a project fragment: a mapping with main, connections, tracks and "
     "other sections, found a list"},
    {"InvalidYamlInAnIncludedFile",
     {{"p.yaml", "include: [a.yaml]\n"}, {"a.yaml", "main: [Sinus\n"}},
     "a.yaml:2:1: invalid YAML: end of sequence flow not found"},
    {"UnknownLabelInAnIncludedFile",
     {{"p.yaml", "main: [Sinus: {label: wave}]\ninclude: [a.yaml]\n"},
      {"a.yaml", "tracks:\n  - [{operator: wav, start: 0, end: 1}]\n"}},
     "a.yaml:2:17: no operator of the main graph has the label 'wav'"},
    {"IncludeIsNotAList",
     {{"p.yaml", "include: a.yaml\n"}},
     "p.yaml:1:10: expected a list of files to include, found 'a.yaml'"},
    {"BarBeatWithoutATempo",
     {{"p.yaml", "main: [Sinus: {label: s}]\ntracks: [[{operator: s, start: 0, end: 9:1}]]\n"}},
     "p.yaml:2:40: '9:1' is a time in bars and beats, which needs the project's tempo: {bpm: N, "
     "beatsPerBar: N}"},
    {"BeatBeyondTheBar",
     {{"p.yaml",
       "tempo: {bpm: 120, beatsPerBar: 3}\nmain: [Sinus: {label: s}]\n"
       "tracks: [[{operator: s, start: 0, end: \"2:4\"}]]\n"}},
     "p.yaml:3:40: expected bar:beat with bars from 1 and beats from 1 to 3 (and fractions up to "
     "the next bar), found '2:4'"},
    {"BarZero",
     {{"p.yaml", "tempo: {bpm: 120}\nmain: [Sinus: {amplitude: {linear: [[0:1, 1]]}}]\n"}},
     "p.yaml:2:38: expected bar:beat with bars from 1 and beats from 1 to 4 (and fractions up to "
     "the next bar), found '0:1'"},
    {"NotATime",
     {{"p.yaml", "main: [Sinus: {label: s}]\ntracks: [[{operator: s, start: soon, end: 1}]]\n"}},
     "p.yaml:2:32: expected a start time (seconds, or BAR:BEAT such as 17:1.5), found 'soon'"},
    {"TempoWithoutBpm",
     {{"p.yaml", "tempo: {beatsPerBar: 3}\n"}},
     "p.yaml:1:8: expected a tempo {bpm: N, beatsPerBar: N}"},
    {"ZeroBpm",
     {{"p.yaml", "tempo: {bpm: 0}\n"}},
     "p.yaml:1:14: expected beats per minute above 0, found '0'"},
    {"OverlappingClipsOfANamedTrack",
     {{"p.yaml",
       "tempo: {bpm: 120}\nmain: [Sinus: {label: s}]\ninclude: [a.yaml]\n"
       "tracks: [{name: picture, clips: [{operator: s, start: \"1:1\", end: \"3:1\"}]}]\n"},
      {"a.yaml", "tracks:\n  - name: picture\n    clips: [{operator: s, start: 2:1, end: 4:1}]\n"}},
     "a.yaml:3:13: this clip (2 s .. 6 s) overlaps the clip at p.yaml:4:34 (0 s .. 4 s) in the "
     "track 'picture'; a track shows one clip at a time"},
    {"TrackWithoutName",
     {{"p.yaml", "tracks: [{clips: []}]\n"}},
     "p.yaml:1:10: expected a named track {name: NAME, clips: [...]}"},
    {"OverlappingParts",
     {{"p.yaml", "parts: [{name: A, start: 0, end: 4}]\ninclude: [a.yaml]\n"},
      {"a.yaml", "parts:\n  - {name: B, start: 3, end: 8}\n"}},
     "a.yaml:2:5: the part 'B' (3 s .. 8 s) overlaps the part 'A' (0 s .. 4 s) (at p.yaml:1:9)"},
    {"PartNameTwice",
     {{"p.yaml", "parts: [{name: A, start: 0, end: 4}, {name: A, start: 4, end: 8}]\n"}},
     "p.yaml:1:38: the part name 'A' is already used (at p.yaml:1:9)"},
    {"PartEndingAtItsStart",
     {{"p.yaml", "parts: [{name: A, start: 4, end: 4}]\n"}},
     "p.yaml:1:9: the part 'A' (4 s .. 4 s) must end after it starts"},
    {"PartWithoutEnd",
     {{"p.yaml", "parts: [{name: A, start: 4}]\n"}},
     "p.yaml:1:9: expected a part {name: NAME, start: TIME, end: TIME}"},
    {"TrailingBytesWithATempo",
     {{"p.yaml", "tempo: {bpm: 120}\nraw: {trailing: \"00\"}\n"}},
     "p.yaml:2:1: 'raw: trailing' cannot be combined with a tempo or parts, which are kept where "
     "the trailing bytes would go"},
};

class RefusedComposition : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedComposition, NamesTheFileAndPlace) {
  // A refusal has two sides, both checked: no document is handed out, and the first error is the
  // expected line.
  const CompiledProject compiled = compileFiles(GetParam().files);
  EXPECT_EQ(compiled.document, nullptr);
  EXPECT_EQ(compiled.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedComposition, testing::ValuesIn(kRefused), test::CaseName());

// The call passes no options, so there is no readFile to ask. The compiler must report that at the
// include entry rather than call an empty function or leave the include out.
TEST(ProjectIncludes, WithoutAFileReaderAnIncludeIsAnError) {
  const CompiledProject compiled =
      compileProjectText("include: [a.yaml]\n", "p.yaml", operatorCatalog());
  EXPECT_EQ(compiled.error, "p.yaml:1:11: included files cannot be read here");
}

// ---- Times ----

struct TimeCase {
  const char* name;
  // Written out as the mapping after "tempo: ", so it needs its own braces.
  const char* tempo;  // the tempo section, or "" for none
  const char* time;   // as written
  // Compared exactly with a float, so it must be the nearest 32-bit value, as with 4.6666665f for
  // 14/3.
  float seconds;
};

// The time is ((bar - 1) * beatsPerBar + beat - 1) * 60 / bpm. For 17:1.5 at 120 bpm in four that
// is 64.5 beats of 0.5 s, or 32.25 s; for 3:2 at 90 bpm in three it is 7 beats of 2/3 s.
// DefaultFourBeats leaves beatsPerBar out and gets 4 s for one bar at 60 bpm, hence 4 beats. A
// plain number stays in seconds even when a tempo is given.
const TimeCase kTimes[] = {
    {"Seconds", "", "2.5", 2.5f},
    {"FirstBeat", "{bpm: 120, beatsPerBar: 4}", "1:1", 0.0f},
    {"Bar17", "{bpm: 120, beatsPerBar: 4}", "17:1", 32.0f},
    {"HalfABeatLater", "{bpm: 120, beatsPerBar: 4}", "17:1.5", 32.25f},
    {"Quoted", "{bpm: 120, beatsPerBar: 4}", "\"9:3\"", 17.0f},
    {"LastBeatOfABar", "{bpm: 120, beatsPerBar: 4}", "2:4.75", 3.875f},
    {"ThreeFour", "{bpm: 90, beatsPerBar: 3}", "3:2", 4.6666665f},
    {"DefaultFourBeats", "{bpm: 60}", "2:1", 4.0f},
    {"SecondsBesideATempo", "{bpm: 60}", "7", 7.0f},
};

class BarBeatTimes : public testing::TestWithParam<TimeCase> {};

// The same time as a clip start, a part start and a curve key time.
TEST_P(BarBeatTimes, BecomeSecondsWhereverATimeIsWritten) {
  const TimeCase& c = GetParam();
  // An empty tempo writes no section at all, key and line break included, because a tempo without
  // bpm is itself an error.
  std::string text = std::string(*c.tempo ? "tempo: " : "") + c.tempo + (*c.tempo ? "\n" : "");
  // A one-key linear curve puts the time into a curve key.
  text += std::string("main: [Sinus: {label: s, amplitude: {linear: [[") + c.time + ", 1]]}}]\n";
  // The end of 1000 s lies beyond every start in the table, so neither the clip nor the part below
  // is refused for ending too early.
  text += std::string("tracks: [[{operator: s, start: ") + c.time + ", end: 1000}]]\n";
  // The part also makes sure that annotations exist in the cases without a tempo; with neither,
  // nothing would follow the settings block and the decoding below would fail.
  text += std::string("parts: [{name: P, start: ") + c.time + ", end: 1000}]\n";
  const CompiledProject compiled = compileProjectText(text, "t.yaml", operatorCatalog());
  ASSERT_NE(compiled.document, nullptr) << compiled.error;
  const StreamDocument& doc = *compiled.document;
  EXPECT_EQ(seconds(doc.tracks.at(0).clips.at(0).startBits), c.seconds);
  bool keyFound = false;
  // The only operator of the main graph has index 1, as stream indices do not start at 0.
  for (const PayloadItem& item : doc.main.node(1).payload) {
    // Mode 1 is a value driven by curves. The Sinus has other values, which were not written and
    // have no curve to look into.
    if (item.value.mode != 1) continue;
    // The first word of a key is its time; the others hold its value and shape.
    EXPECT_EQ(seconds(item.value.curves.at(0).keys.at(0)[0]), c.seconds);
    keyFound = true;
  }
  // Without this check the loop would pass silently if the curve had been lost.
  EXPECT_TRUE(keyFound);
  const auto annotations = decodeProjectAnnotations(doc.trailing);
  ASSERT_TRUE(annotations.has_value());
  EXPECT_EQ(annotations->parts.at(0).start, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Cases, BarBeatTimes, testing::ValuesIn(kTimes), test::CaseName());

// The reverse of the table above. At 120 bpm 32.25 s is 64.5 beats: 16 full bars of 4 and half a
// beat, written 17:1.5. For 31.9999 s the beat count is 63.9998, which has to carry into the next
// bar.
TEST(BarBeat, FormatsTheTimesItReads) {
  const Tempo tempo{120.0f, 4};
  EXPECT_EQ(formatBarBeat(tempo, 0.0), "1:1");
  EXPECT_EQ(formatBarBeat(tempo, 32.25), "17:1.5");
  EXPECT_EQ(formatBarBeat(tempo, 3.875), "2:4.75");
  // Close below a bar line rounds to it rather than showing beat 4.99.
  EXPECT_EQ(formatBarBeat(tempo, 31.9999), "17:1");
  // There is no bar before 1, so a negative time gives an empty string instead of a made-up
  // position.
  EXPECT_EQ(formatBarBeat(tempo, -1.0), "");
  double bar = 0, beat = 0;
  // Each is refused as a whole: a missing half, a sign, a second colon, an exponent, a letter, or
  // a beat with no digit.
  for (const char* bad : {"17", ":1", "17:", "-1:1", "1:-1", "1:1:1", "1:1e2", "a:1", "1:."}) {
    EXPECT_FALSE(parseBarBeat(bad, bar, beat)) << bad;
  }
}

// ---- Tracks ----

TEST(NamedTracks, MergeAcrossFilesInTheOrderTheirNamesFirstAppear) {
  // The root fixes the order by naming tracks without clips. one.yaml then fills them in another
  // order, and two.yaml adds more clips and a new name.
  const Files files = {
      {"p.yaml", R"(main: [Sinus: {label: s}]
tracks:
  - {name: back}
  - {name: unused}
  - {name: front}
include: [one.yaml, two.yaml]
)"},
      {"one.yaml", R"(tracks:
  - {name: front, clips: [{operator: s, start: 0, end: 1}]}
  - [{operator: s, start: 5, end: 6}]
  - {name: back, clips: [{operator: s, start: 0, end: 2}]}
)"},
      {"two.yaml", R"(tracks:
  - name: front
    clips:
      - {operator: s, start: 1, end: 3}
  - {name: back, clips: [{operator: s, start: 2, end: 4}]}
  - {name: top, clips: [{operator: s, start: 0, end: 9}]}
)"},
  };
  const CompiledProject compiled = compileFiles(files);
  ASSERT_NE(compiled.document, nullptr) << compiled.error;
  std::vector<std::vector<float>> starts;
  for (const TrackRecord& track : compiled.document->tracks) {
    // One list per track, added before its clips are read, so a track left without clips would
    // show up as an extra empty list and fail the comparison.
    starts.emplace_back();
    for (const ClipRecord& clip : track.clips) starts.back().push_back(seconds(clip.startBits));
  }
  // back, front (unused has no clips), the unnamed track, top.
  EXPECT_EQ(starts, (std::vector<std::vector<float>>{{0, 2}, {0, 1}, {5}, {0}}));
}

// ---- Annotations ----

TEST(ProjectAnnotationsInText, TempoPartsAndEveryLabelAreKeptAfterTheSettingsBlock) {
  // The unlabelled Sinus is there to leave a gap in the labels, and the parts come from an
  // included file that relies on the root's tempo.
  const Files files = {
      {"p.yaml", R"(tempo: {bpm: 120, beatsPerBar: 4}
loading: [FloatOperator: {label: progress}]
main: [FloatOperator: {label: speed}, Sinus]
include: [part.yaml]
)"},
      {"part.yaml", R"(parts:
  - {name: "Signal", start: "1:1", end: 9:1}
  - {name: "Grüße", start: 9:1, end: 40}
main: [Sinus: {label: wave}]
)"},
  };
  const CompiledProject compiled = compileFiles(files);
  ASSERT_NE(compiled.document, nullptr) << compiled.error;
  const auto annotations = decodeProjectAnnotations(compiled.document->trailing);
  ASSERT_TRUE(annotations.has_value());
  // The optional must be known to hold a value before it is dereferenced below.
  ASSERT_TRUE(annotations->tempo.has_value());
  EXPECT_EQ(annotations->tempo->beatsPerMinute, 120.0f);
  EXPECT_EQ(annotations->tempo->beatsPerBar, 4);
  ASSERT_EQ(annotations->parts.size(), 2u);
  EXPECT_EQ(annotations->parts[0].name, "Signal");
  // 9:1 is 8 bars of 4 beats, so 32 beats of 0.5 s, or 16 s.
  EXPECT_EQ(annotations->parts[0].end, 16.0f);
  EXPECT_EQ(annotations->parts[1].name, "Grüße");
  EXPECT_EQ(annotations->parts[1].end, 40.0f);
  // The two graphs number their operators separately, so progress and speed both have index 1 and
  // need separate maps.
  EXPECT_EQ(annotations->loadingLabels, (std::map<int32_t, std::string>{{1, "progress"}}));
  // The unlabelled Sinus takes index 2 and gets no entry, which leaves wave at 3.
  EXPECT_EQ(annotations->mainLabels, (std::map<int32_t, std::string>{{1, "speed"}, {3, "wave"}}));
  // The stream length counts the block; the player finds it from the end.
  EXPECT_EQ(compiled.document->streamLength, compiled.bytes.size());
  // Searches the whole stream, whereas the decoding above was handed just the trailing bytes.
  EXPECT_TRUE(findProjectAnnotations(compiled.bytes).has_value());
}

TEST(ProjectAnnotationsInText, DecompilingWritesThemBackAndCompilesToTheSameBytes) {
  const char* text = R"(tempo: {bpm: 96, beatsPerBar: 3}
parts: [{name: "Intro \"one\"", start: 0, end: 2:1}]
main:
  - FloatOperator: {label: speed}
  - Sinus: {frequency: {link: speed}}
  - Sinus: {label: wave}
connections: [{target: 2, source: wave, position: 0}]
tracks: [[{operator: 2, start: 0, end: 1:2}]]
)";
  const CompiledProject compiled = compileProjectText(text, "a.yaml", operatorCatalog());
  ASSERT_NE(compiled.document, nullptr) << compiled.error;
  const std::string back = decompileProject(*compiled.document, operatorCatalog());
  // Seconds, the stored labels, and stream indices for operators without one.
  EXPECT_NE(back.find("tempo: {bpm: 96, beatsPerBar: 3}\n"), std::string::npos) << back;
  EXPECT_NE(back.find("  - {name: \"Intro \\\"one\\\"\", start: 0, end: 1.875}\n"),
            std::string::npos)
      << back;
  EXPECT_NE(back.find("{operator: 2, start: 0, end: 0.625}"), std::string::npos) << back;
  EXPECT_NE(back.find("{target: 2, source: wave, position: 0}"), std::string::npos) << back;
  // Operator 2 has no label, and none may be invented for it: a new label would enter the
  // annotations and change the bytes.
  EXPECT_EQ(back.find("sinus2"), std::string::npos) << back;
  // A raw section would mean that part of the stream was carried as stored words instead of being
  // expressed as tempo, parts and labels.
  EXPECT_EQ(back.find("raw:"), std::string::npos) << back;
  const CompiledProject again = compileProjectText(back, "b.yaml", operatorCatalog());
  ASSERT_NE(again.document, nullptr) << again.error << "\n" << back;
  // Compared with == inside EXPECT_TRUE, so a failure does not print two byte vectors.
  EXPECT_TRUE(again.bytes == compiled.bytes);
}

}  // namespace
}  // namespace halvik
