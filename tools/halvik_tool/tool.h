// halvik-tool: the authoring and inspection commands over project streams and text
// projects. Every verb reads a binary stream or a text project; exit codes are 0 on
// success, 1 on invalid input (with a one-line message per problem on err) and 2 on a
// usage error.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/exporter.h"
#include "core/display_settings.h"
#include "graph/project_annotations.h"
#include "graph/stream_document.h"
#include "project/track_selection.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace halvik {
struct ProjectFile;
}  // namespace halvik

namespace halvik::tool {

constexpr int kOk = 0;
constexpr int kInvalidInput = 1;
constexpr int kUsageError = 2;

// The whole command line (argv[0] is the program name).
int runTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Prints a read project's findings on err: its error lines (or its one error) and its
// warnings. False when the project did not read.
bool reportFindings(const ProjectFile& file, std::ostream& err);
// ---- Looking things up in a project ----

// The main-graph operator that a label or a stream index designates; false after the line
// "INPUT: no main-graph operator is labelled or numbered 'x' (the main graph has N operators)"
// on err.
bool findMainOperator(const ProjectFile& file, const std::string& input,
                      const std::string& labelOrIndex, int32_t& index, std::ostream& err);
// Seconds of a time option (name, such as "--from", for the message): a number of seconds,
// or BAR:BEAT at the project's tempo.
bool timeOption(const std::string& text, const std::optional<Tempo>& tempo, const char* name,
                double& seconds, std::string& error);
// The end of the last clip in seconds (0 without clips).
double lastClipEnd(const StreamDocument& document);

// ---- Verbs ----

struct CompileOptions {
  std::string input, output;
  bool cppSource = false;  // a C++ source defining embeddedProjectStream()
};
int compileVerb(const CompileOptions& options, std::ostream& out, std::ostream& err);
int decompileVerb(const std::string& input, const std::string& output, std::ostream& out,
                  std::ostream& err);
int infoVerb(const std::string& input, std::ostream& out, std::ostream& err);
int validateVerb(const std::string& input, std::ostream& out, std::ostream& err);

struct BitmapOptions {
  std::string input, operatorName, output;
  double time = 0.0;
};
int bitmapVerb(const BitmapOptions& options, std::ostream& out, std::ostream& err);

// The size of a Text operator's line in its bitmap (its ink), and the position that centres it.
struct MeasureOptions {
  std::string input, operatorName;
  double time = 0.0;
};
int measureVerb(const MeasureOptions& options, std::ostream& out, std::ostream& err);

struct FrameOptions {
  std::string input, output;
  std::string at = "0";  // seconds or BAR:BEAT
  // Empty: the whole frame. Otherwise the label or main-graph index of one operator to show
  // alone: a scene (through a default camera and light), a render operator or a bitmap.
  std::string operatorName;
  bool sizeGiven = false;  // a bitmap is shown at its own size unless --size is given
  TrackSelection tracks;
  DisplaySettings settings;
};
int frameVerb(const FrameOptions& options, std::ostream& out, std::ostream& err);

// A contact sheet: frames across the timeline in a grid, each with its time (and bar:beat
// and part, when the project has them) printed under it, written as one PNG.
struct SheetOptions {
  std::string input, output;
  double every = 4.0;    // seconds between frames
  bool perPart = false;  // one row per part instead, `columns` frames spread over each
  std::string from, to;  // seconds or BAR:BEAT; empty: 0 and the end of the last clip
  int columns = 6;
  TrackSelection tracks;
  DisplaySettings settings;  // screenWidth x screenHeight is the size of one frame
};
int sheetVerb(const SheetOptions& options, std::ostream& out, std::ostream& err);

// An export rendered in chunks by many player processes, on this machine and on others over
// ssh (GNU parallel), joined into one video without encoding it again, the soundtrack muxed
// once over the whole.
struct FarmOptions {
  std::string input;   // a stream or text project; empty: the player's built-in demo
  std::string output;  // FILE.mkv or FILE.mp4
  int jobs = 0;        // job slots per host; 0: one per core
  std::string hosts;   // a file of GNU parallel ssh logins (":" is this machine); empty: local
  int chunks = 0;      // 0: as farmChunkCount plans
  int retries = 2;     // tries of a failed chunk after its first
  // A chunk running longer than this share of the median chunk's time is ended and tried
  // again (0: never); a remote host that does not run a command within hostTimeoutSeconds is
  // left out.
  int chunkTimeoutPercent = 400;
  double hostTimeoutSeconds = 20.0;
  std::string player;  // empty: the halvik beside this program, else the one on PATH
  // The export's options, handed to every chunk.
  int fps = 60;
  std::optional<double> from, to;
  std::string music;  // empty: found as the player finds it
  std::string encoderPreset = "medium";
  int encoderQuality = 18;
  std::vector<std::string> displayArguments;  // the player's display options as given
};
// Several chunks per slot, so a slow host does not hold up the end, but no chunk shorter than
// kFarmMinChunkSeconds unless the slots need it: each chunk loads the project (seconds for the
// demo at 1080p) and catches the simulations up to its first frame.
constexpr int kFarmChunksPerSlot = 4;
constexpr int kFarmMinChunkSeconds = 5;
// The chunks of a farm: `requested` when given (at most one per frame), else as above.
int farmChunkCount(int64_t frames, int fps, int slots, int requested);
int farmVerb(const FarmOptions& options, std::ostream& out, std::ostream& err);

// The ffmpeg argument vector that joins the segments of a concat list and muxes the
// soundtrack: a single export's vector (ffmpegArguments) with the raw frames' input replaced
// by the list and the video copied instead of encoded, so the soundtrack, the container and
// the timestamps are handled exactly as a single export handles them.
std::vector<std::string> segmentJoinArguments(const std::vector<std::string>& exportArguments,
                                              const std::string& concatList);
// ffmpeg's concat list of the segments with each one's exact length: the lengths telescope
// from whole microseconds of the frame times, so no rounding adds up along the list.
std::string concatList(const std::vector<std::string>& segments,
                       const std::vector<FrameRange>& frameRanges, int fps);

// A float operator's (or curve's) value over time as a PNG: axes with their values, bar lines
// at the project's tempo (second marks without one), one line per component.
struct PlotOptions {
  std::string input, operatorName, output;
  std::string from, to;  // seconds or BAR:BEAT; empty: 0 and the end of the last clip
  int width = 800, height = 400;
};
int plotVerb(const PlotOptions& options, std::ostream& out, std::ostream& err);

// Where a plot of the given size draws its curves (the rest holds the axes' labels).
struct PlotArea {
  int left = 0, top = 0, width = 0, height = 0;
};
PlotArea plotArea(int width, int height);

// Prints (or writes to output when given) an ExternalScene node for the OBJ file.
int importObjVerb(const std::string& input, const std::string& output, std::ostream& out,
                  std::ostream& err);
// The per-class parameter reference (Markdown).
int docsVerb(const std::string& output, std::ostream& out, std::ostream& err);

struct GraphOptions {
  std::string input;
  // .svg, .png or .pdf (drawn by Graphviz's dot), .dot or .gv; empty or -: DOT on out.
  std::string output;
  std::string from;  // a label or main-graph index: only what that operator depends on
};
int graphVerb(const GraphOptions& options, std::ostream& out, std::ostream& err);
// What the graph picture names: operators, tracks, and the tempo its clip times are told in.
struct GraphNames {
  std::map<std::string, int32_t> mainLabels;
  std::map<int32_t, std::string> loadingLabels;
  std::vector<std::string> trackNames;  // by stream track; "" for an unnamed one
  std::optional<Tempo> tempo;           // clip times in bars and beats; seconds without
};
// The DOT text of a project's graphs (from: a main-graph index, 0 for everything; the
// loading graph is drawn only with everything).
std::string operatorGraphDot(const StreamDocument& document, const GraphNames& names,
                             int32_t from = 0);

// Writes RGBA pixels (top row first) as a PNG file through a temporary name beside it, so a
// failure leaves nothing under the final name; false after a one-line message on err.
bool writePngOutput(const std::string& path, int width, int height, const uint8_t* rgba,
                    std::ostream& err);

// Renders a score into an Ogg Vorbis file (output) and/or a float WAV file (wav).
struct MusicOptions {
  std::string input, output, wav;
  std::vector<std::string> solo;  // only these instruments
  float quality = 0.5f;
  bool report = false;  // the sections' loudness and the instruments' levels
  bool quiet = false;   // no progress and no summary
};
int musicVerb(const MusicOptions& options, std::ostream& out, std::ostream& err);
// The check of an option that names a file to write: a value that looks like an option
// ("-o --report", a forgotten file name) is a usage error rather than a file to create;
// "-" (stdout, where the verb takes it) passes.
const CLI::Validator& outputFileName();

// The music verb's subcommand and options, added to the tool's command line.
CLI::App* addMusicCommand(CLI::App& app, MusicOptions& options);

// Writes text to output atomically, or to out when output is "-" or empty.
int writeOutput(const std::string& output, const std::string& text, std::ostream& out,
                std::ostream& err);

}  // namespace halvik::tool
