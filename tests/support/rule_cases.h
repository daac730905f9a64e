// Projects that break one project rule each, with the line every reader must print for it:
// validate, compile and frame (tests/tools) and the loader and the watched player's overlay
// (tests/app) are checked against the same table. "FILE" in a line stands for the project's
// path.
#pragma once

#include <string>

namespace halvik::test {

// Pairs small YAML projects with the message due for each, and turns a message's placeholder into
// a real path. A test writes a case's text to a file, hands that file to a reader, and compares
// what it prints with ruleLine called on the same case and path. The table is constant and
// ruleLine works on its own copy, so cases can be used in any order and as often as needed. Text
// and message depend on each other: the message quotes line and column positions, labels, operator
// numbers and values from the text, so an edit to one usually means an edit to the other.
struct RuleCase {
  // Distinct for each entry and made of letters only, which also suits it as the name of a
  // parameterised test, where GoogleTest accepts no spaces or punctuation.
  const char* name;
  // The whole project file, with its newlines and indentation written out, because the message
  // counts both from 1. In CurveKeysOutOfOrder, 4:44 is the opening bracket of the third key, [1,
  // 2], on the fourth line; one more space of indentation would make it 4:45.
  const char* text;
  // Goes together with the wording of the message: where this is false the position is followed by
  // "warning: ", and where it is true the message follows the position directly.
  bool error;        // an error stops every reader; a warning lets them go on
  // Starts with "FILE:" and holds no newline, even where the source splits it over several
  // literals. The compiler joins those pieces as they stand, so the space between two words has to
  // be inside one of them.
  const char* line;  // the one line printed for it
};

// Entries are filled by position: name, text, error, line. Three of the four are plain strings, so
// two swapped ones would still compile. The numbers in a message follow from its text: in
// KeysOutsideTheirClip the clip runs from 20 to 22, which is 0 s .. 2 s in local time, so keys at
// 20 and 21 come after its end; in IndexBeyondTheInputs two inputs have the indices 0 and 1, so 2
// is one too many.
inline const RuleCase kRuleCases[] = {
    {"CurveKeysOutOfOrder",
     "main:\n"
     "  - Sinus:\n"
     "      label: wave\n"
     "      amplitude: {linear: [[0, 0], [2, 1], [1, 2]]}\n",
     true,
     "FILE:4:44: main operator 1 'wave' (Sinus), 'amplitude' curve 1: key times decrease at "
     "key 3 (1 s after 2 s)"},
    {"ValueWithoutAName",
     "main:\n"
     "  - Merge:\n"
     "      label: mix\n"
     "      blendFunction: 99\n",
     false,
     "FILE:4:22: warning: main operator 1 'mix' (Merge): 'blendFunction' is 99, which is none "
     "of normal (0), multiply (1), screen (2), overlay (3), dodge (4), add (5), subtract (6), "
     "and (7), or (8), xor (9), modulo (10), minimum (11), maximum (12), difference (13), "
     "compare (14)"},
    {"BitmapAsATexture",
     "main:\n"
     "  - SetTexture:\n"
     "      label: textured\n"
     "      inputs: [SceneAdd, Canvas]\n",
     false,
     "FILE:2:5: warning: main operator 1 'textured' (SetTexture): input 2 (Canvas) is not a "
     "render operator; SetTexture ignores it there (a bitmap becomes a texture through a "
     "BitmapToRender)"},
    {"KeysOutsideTheirClip",
     "main:\n"
     "  - Layer2D:\n"
     "      label: layer\n"
     "      alpha: {linear: [[20, 0], [21, 1]]}\n"
     "      inputs: [BitmapToRender: {inputs: [Canvas]}]\n"
     "tracks:\n"
     "  - [{operator: layer, start: 20, end: 22}]\n",
     false,
     "FILE:7:6: warning: track 1, clip 1 (main operator 1 'layer' (Layer2D)): 'alpha' curve 1 "
     "has its keys at 20 s .. 21 s, after the clip's local time 0 s .. 2 s, so it does not "
     "move while the clip shows (key times count from the clip's start)"},
    {"OffscreenTargetAndNoWindow",
     "main:\n"
     "  - RenderTarget: {label: target, mode: offscreen}\n"
     "  - Layer2D: {label: layer, inputs: [BitmapToRender: {inputs: [Canvas]}]}\n"
     "tracks:\n"
     "  - [{operator: target, start: 0, end: 2}]\n"
     "  - [{operator: layer, start: 0, end: 2}]\n",
     false,
     "FILE:5:6: warning: track 1, clip 1 (main operator 1 'target' (RenderTarget)) binds an "
     "offscreen target, and no clip plays a RenderTarget in window mode: the clips after it "
     "never draw into the window"},
    {"TargetReadButNeverDrawnInto",
     "main:\n"
     "  - RenderTarget: {label: window}\n"
     "  - RenderTarget: {label: target, mode: offscreen}\n"
     "  - Layer2D: {label: layer}\n"
     "connections: [{target: layer, source: target, position: 0}]\n"
     "tracks:\n"
     "  - [{operator: window, start: 0, end: 2}]\n"
     "  - [{operator: layer, start: 0, end: 2}]\n",
     false,
     "FILE:3:5: warning: main operator 2 'target' (RenderTarget) is read by main operator 3 "
     "'layer' (Layer2D), but no clip plays it, so nothing is ever drawn into it"},
    // Two lights beside the scene of a one-input transform: it draws nothing, unlit.
    {"LightsBesideATransformsScene",
     "main:\n"
     "  - SceneTransform:\n"
     "      label: lit\n"
     "      inputs: [PointLight: {inputs: [MeshToScene: {inputs: [Cube]}]}, PointLight]\n",
     false,
     "FILE:2:5: warning: main operator 1 'lit' (SceneTransform): input 2 (PointLight) is beyond "
     "the 1 input that SceneTransform reads; with 2 inputs it ignores all of them"},
    {"InputMissingBesideAnother",
     "main:\n"
     "  - Float2Adapter:\n"
     "      label: pair\n"
     "      inputs: [FloatOperator]\n",
     false,
     "FILE:2:5: warning: main operator 1 'pair' (Float2Adapter): has no input 2 ('y', a float "
     "operator), which Float2Adapter reads"},
    {"ValueOutsideItsRange",
     "main:\n"
     "  - Camera:\n"
     "      label: cam\n"
     "      fieldOfView: 200\n"
     "      inputs: [MeshToScene: {inputs: [Cube]}]\n",
     false,
     "FILE:4:20: warning: main operator 1 'cam' (Camera): 'fieldOfView' is 200, not between 0 "
     "and 180: the perspective shows no picture"},
    {"CurveKeyOutsideItsRange",
     "main:\n"
     "  - Layer2D:\n"
     "      label: layer\n"
     "      alpha: {linear: [[0, 0], [1, 2]]}\n"
     "      inputs: [BitmapToRender: {inputs: [Canvas]}]\n",
     false,
     "FILE:4:32: warning: main operator 1 'layer' (Layer2D): 'alpha' curve 1 key 2 is 2, outside "
     "0 to 1: GL clamps the opacity to 0 to 1"},
    {"ParameterOfAnotherMode",
     "main:\n"
     "  - Fog:\n"
     "      label: haze\n"
     "      density: 0.5\n",
     false,
     "FILE:4:16: warning: main operator 1 'haze' (Fog): 'density' is set to 0.5, which changes "
     "nothing: fogMode is linear (it acts only with fogMode exp or exp2)"},
    {"ParameterOfAnUnsetFlag",
     "main:\n"
     "  - BitmapToRender:\n"
     "      label: tex\n"
     "      mipmapFilter: 9987\n"
     "      inputs: [Canvas]\n",
     false,
     "FILE:4:21: warning: main operator 1 'tex' (BitmapToRender): 'mipmapFilter' is set to "
     "linearMipmapLinear, which changes nothing: buildMipmaps is 0 (it acts only while "
     "buildMipmaps is not 0)"},
    {"StoredOnlyParameter",
     "main:\n"
     "  - PerlinNoise:\n"
     "      label: noise\n"
     "      unused: 5\n",
     false,
     "FILE:4:15: warning: main operator 1 'noise' (PerlinNoise): 'unused' is set to 5, which "
     "changes nothing: PerlinNoise stores it without any effect"},
    {"OwnValueBesideAnInput",
     "main:\n"
     "  - FloatOperator:\n"
     "      label: speed\n"
     "      value: 2\n"
     "      inputs: [LocalTime]\n",
     false,
     "FILE:4:14: warning: main operator 1 'speed' (FloatOperator): 'value' is set to 2, which "
     "changes nothing: with an input, FloatOperator gives the input's value"},
    {"IndexBeyondTheInputs",
     "main:\n"
     "  - Switch2D:\n"
     "      label: pick\n"
     "      index: 2\n"
     "      inputs: [Canvas, Canvas]\n",
     false,
     "FILE:4:14: warning: main operator 1 'pick' (Switch2D): 'index' is 2, but it has 2 inputs "
     "(0 to 1): it passes on the last"},
    {"CameraBelowATransform",
     "main:\n"
     "  - SceneTransform:\n"
     "      label: turn\n"
     "      inputs: [Camera: {inputs: [MeshToScene: {inputs: [Cube]}]}]\n",
     false,
     "FILE:4:16: warning: main operator 2 (Camera) is an input of main operator 1 'turn' "
     "(SceneTransform), not of a SceneToRender: a Camera clears the frame and sets the whole "
     "view, so what is above it changes nothing and what was drawn before it is cleared"},
    {"FarPlaneBeforeTheNear",
     "main:\n"
     "  - Camera:\n"
     "      label: cam\n"
     "      nearPlane: 10\n"
     "      farPlane: 5\n"
     "      inputs: [MeshToScene: {inputs: [Cube]}]\n",
     false,
     "FILE:5:17: warning: main operator 1 'cam' (Camera): the planes put the far plane (5) at or "
     "before the near plane (10): nothing lies between"},
};

// The case's line for the project at path.
inline std::string ruleLine(const RuleCase& c, const std::string& path) {
  // A copy, since the table's literals are shared by every test and can't be written to.
  std::string line = c.line;
  // Replaces the first "FILE" only, four characters at position 0 in every entry: with the path
  // /tmp/a.yaml, "FILE:4:22: warning: ..." becomes "/tmp/a.yaml:4:22: warning: ...". A path that
  // itself contains "FILE" is put in unchanged, as there is no second search. An entry without the
  // placeholder would make find return npos and replace throw std::out_of_range.
  line.replace(line.find("FILE"), 4, path);
  // Has no newline at its end, and carries the path exactly as the caller spelled it, so a
  // relative and an absolute path to the same project give different lines.
  return line;
}

}  // namespace halvik::test
