// Malformed text projects: each gives one message naming the file, line and column and what
// was expected.
#include <gtest/gtest.h>

#include "project/operator_catalog.h"
#include "project/project_text.h"
#include "support/case_name.h"

namespace halvik {
namespace {

// Feeds broken YAML project texts to compileProjectText and checks that each is refused with one
// exact message. A table pairs each text with its expected error, and a value-parameterised test
// runs once per row, compiling the text from memory against the operator catalog. A refused
// project must leave neither a document nor bytes behind. Rows share no state, so they can be
// added, moved or run alone.
struct MalformedCase {
  const char* name;
  // Lines and columns in the expected error count from 1 in this text, indentation included, so
  // respacing a text moves its error. In UnknownParameter the dash is column 3, Rect starts at 5,
  // the brace is 11 and 'sise' starts at 34, hence 2:34.
  const char* text;
  // Compared whole, so rewording a message, or adding a section or a Rect parameter to the lists
  // it quotes, means editing the rows that spell it out.
  const char* error;
};

// Several rows sit just past a limit: 4294967296 is 2^32 and 256 is one more than a byte holds, so
// a narrowing conversion would turn either into an acceptable 0. InvalidYaml is reported at 3:1,
// after the last newline, because the map is still open when the text ends. LabelOfTheOtherGraph
// defines 'a' in loading only, while tracks look labels up in the main graph.
// ConnectionBeyondInputs carries a stream offset instead of a line and column, since that fault is
// found in the compiled stream.
const MalformedCase kCases[] = {
    {"InvalidYaml", "main:\n  - Gradient: {mode: 2\n",
     "p.yaml:3:1: invalid YAML: end of map flow not found"},
    {"NotAMapping", "- Gradient\n",
     "p.yaml:1:1: expected a project: a mapping with loading, main, connections, tracks and "
     "settings, found a list"},
    {"UnknownSection", "mian: []\n",
     "p.yaml:1:1: unknown section 'mian'; expected one of loading, loadingConnections, main, "
     "connections, tracks, settings, raw, include, tempo, parts, music, length, sync"},
    {"UnknownClass", "main:\n  - Gradiant: {}\n",
     "p.yaml:2:5: expected an operator class name, found 'Gradiant'"},
    {"ParametersNotIndented", "main:\n  - Gradient:\n    mode: 2\n",
     "p.yaml:2:5: expected one operator: a class name with its parameters below it, found 2 keys "
     "(are the parameters indented under the class name?)"},
    {"UnknownParameter", "main:\n  - Rect: {colour: [1, 2, 3, 4], sise: [1, 2]}\n",
     "p.yaml:2:34: Rect has no parameter 'sise' (it has position, size, colour, and label and "
     "inputs)"},
    {"DuplicateKey", "main:\n  - Rect: {size: [1, 2], size: [3, 4]}\n",
     "p.yaml:2:26: the key 'size' is given twice"},
    {"WrongComponentCount", "main:\n  - Rect: {size: [1, 2, 3]}\n",
     "p.yaml:2:18: expected 2 components for 'size' (Vec2I), found a list of 3"},
    {"NotANumber", "main:\n  - Sinus: {frequency: fast}\n",
     "p.yaml:2:24: expected a number (a 32-bit float, .inf, .nan or 0xBITS), found 'fast'"},
    {"IntegerOutOfRange", "main:\n  - Gradient: {mode: 4294967296}\n",
     "p.yaml:2:22: expected a 32-bit integer in -2147483648 .. 2147483647, found 4294967296"},
    {"ColourByteOutOfRange", "main:\n  - Rect: {colour: [0, 0, 256, 0]}\n",
     "p.yaml:2:27: expected a colour byte in 0 .. 255, found 256"},
    {"CurveWithoutInterpolator", "main:\n  - Sinus: {frequency: {before: cycle}}\n",
     "p.yaml:2:24: expected a curve: {linear: KEYS}, {spline: KEYS} or {step: KEYS}"},
    {"BadMapping", "main:\n  - Sinus: {frequency: {linear: [[0, 1]], after: bounce}}\n",
     "p.yaml:2:50: expected a curve mapping (hold, cycle, cycleOffset or oscillate), found "
     "'bounce'"},
    {"BadKey", "main:\n  - Sinus: {frequency: {linear: [[0]]}}\n",
     "p.yaml:2:34: expected a key [time, value], [time, value, {tension: T, continuity: C, bias: "
     "B}] or [time, value, tension, continuity, bias], found a list"},
    {"VectorCurveWithoutCurves", "main:\n  - Rect: {size: {linear: [[0, 1]]}}\n",
     "p.yaml:2:18: expected {curves: [...]} with 2 curves for 'size' (Vec2I)"},
    {"KnownModeAsRawMode", "main:\n  - Sinus: {frequency: {mode: 1}}\n",
     "p.yaml:2:31: expected an unknown value record mode in 3 .. 255, found 1"},
    {"UnknownLabel", "main:\n  - Sinus: {frequency: {link: nowhere}}\n",
     "p.yaml:2:31: no operator of the main graph has the label 'nowhere'"},
    {"LinkToWrongKind", "main:\n  - Rect: {label: box}\n  - Sinus: {frequency: {link: box}}\n",
     "p.yaml:3:31: 'frequency' (Float) cannot link to a Rect, which is not float-valued"},
    {"DuplicateLabel", "main:\n  - Sinus: {label: a}\n  - Sinus: {label: a}\n",
     "p.yaml:3:20: the label 'a' is already used in the main graph (p.yaml:2:20)"},
    {"NumericLabel", "main:\n  - Sinus: {label: 12}\n",
     "p.yaml:2:20: expected a label (letters, digits, '_', '-' and '.', starting with a letter or "
     "'_'), found '12'"},
    {"LabelOfTheOtherGraph",
     "loading:\n  - Sinus: {label: a}\ntracks:\n  - [{operator: a, start: 0, end: 1}]\n",
     "p.yaml:4:17: no operator of the main graph has the label 'a'"},
    {"IndexBeyondTheGraph", "main:\n  - Sinus\nsettings: [1, 1, 1, 7]\n",
     "p.yaml:3:21: 7 designates no operator (the main graph has 1)"},
    {"EmptyTrack", "main:\n  - Sinus: {label: a}\ntracks:\n  - []\n",
     "p.yaml:4:5: expected a track with at least one clip"},
    {"ClipWithoutEnd", "main:\n  - Sinus: {label: a}\ntracks:\n  - [{operator: a, start: 0}]\n",
     "p.yaml:4:6: expected a clip {operator: LABEL, start: SECONDS, end: SECONDS}"},
    {"ThreeSettings", "main:\n  - Sinus: {label: a}\nsettings: [a, a, a]\n",
     "p.yaml:3:11: expected the four settings operators (samples, aspect ratio, MSLinear, "
     "quality), found 3"},
    {"CharacterOutsideTheCodePage", "main:\n  - Text: {text: \"\xE2\x98\x85\"}\n",
     "p.yaml:2:18: the character U+2605 has no byte in the Windows-1252 code page"},
    {"ObjWithoutReader", "main:\n  - ExternalScene: {obj: cube.obj}\n",
     "p.yaml:2:26: OBJ files cannot be read here"},
    {"BadCorner", "main:\n  - ExternalScene: {scene: {corners: [[0, 0, 0]]}}\n",
     "p.yaml:2:39: expected a corner [position, normal, colour, [texture coordinates...]], found a "
     "list"},
    {"ConnectionBeyondInputs",
     "main:\n  - SceneAdd: {label: a}\n  - SceneAdd: {label: b}\nconnections: [{target: a, source: "
     "b, position: 3}]\n",
     "p.yaml: the project does not make a valid stream: offset 40: connection position 3 is beyond "
     "the 0 inputs of operator 1 (SceneAdd)"},
};

class MalformedProject : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedProject, GivesFileLineColumnAndWhatWasExpected) {
  // "p.yaml" is never opened here; it only supplies the file name that starts each expected error,
  // so the two must change together.
  const CompiledProject compiled = compileProjectText(GetParam().text, "p.yaml", operatorCatalog());
  EXPECT_EQ(compiled.document, nullptr);
  // Checked apart from the document because an error can come as late as the validation of the
  // stream, as in ConnectionBeyondInputs.
  EXPECT_TRUE(compiled.bytes.empty());
  EXPECT_EQ(compiled.error, GetParam().error);
}

// ValuesIn takes the whole array, so a new row in kCases becomes a test with no other edit.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedProject, testing::ValuesIn(kCases), test::CaseName());

}  // namespace
}  // namespace halvik
