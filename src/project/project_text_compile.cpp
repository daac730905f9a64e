// The text project format's compiler: project text (YAML, read with yaml-cpp) to a
// StreamDocument and its bytes (see project_text.h). The files of the project are gathered
// by ProjectComposition; this gives their sections meaning. Every error carries the file,
// line and column of the offending YAML node.
//
// This unit holds the entry point, the order in which the sections are read, and the small
// sections (music, tempo, settings, raw words, annotations); the larger ones have units of
// their own (see project_text_compiler.h).
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/project_annotations.h"
#include "graph/stream_reader.h"
#include "project/project_composition.h"
#include "project/project_text.h"
#include "project/project_text_common.h"
#include "project/project_text_compiler.h"
#include "project/project_text_yaml.h"

namespace halvik::project_text {

// ---- The order of the sections ----

std::unique_ptr<StreamDocument> Compiler::run(const ProjectComposition& project) {
  // Kept for the whole run: textOrigin looks up the source text through it, and appendAnnotations
  // the place of the raw section.
  project_ = &project;
  doc_ = std::make_unique<StreamDocument>();
  // The two builds point into the document's own graphs, so the document must exist before they
  // are set up and must not be replaced while sections are being read.
  loading_.graph = &doc_->loading;
  loading_.name = "loading";
  main_.graph = &doc_->main;
  main_.name = "main";
  // The tempo first: every time in every file may be written in bars and beats.
  if (const SectionValue* tempo = project.single("tempo")) {
    within(*tempo, [&] { readTempo(tempo->value); });
  }
  if (const SectionValue* loading = project.single("loading")) {
    within(*loading, [&] { readGraph(loading->value, loading_); });
  }
  // The main sections of all files append to one build, so they share one set of labels: a second
  // use of a label fails even when it stands in another file.
  for (const SectionValue& main : project.values("main")) {
    within(main, [&] { readGraph(main.value, main_); });
  }
  for (const SectionValue& c : project.values("loadingConnections")) {
    within(c, [&] { readConnections(c.value, loading_); });
  }
  for (const SectionValue& c : project.values("connections")) {
    within(c, [&] { readConnections(c.value, main_); });
  }
  // A link may name an operator further down or in a later file, so readNode only records links,
  // and they are resolved once both graphs are complete.
  inCurrentFile([&] { resolveLinks(); });
  for (const SectionValue& tracks : project.values("tracks")) {
    within(tracks, [&] { readTracks(tracks.value); });
  }
  // A named track can gather clips from several sections, so its clips are checked for overlap
  // only after the last one is read.
  finishTracks();
  for (const SectionValue& parts : project.values("parts")) {
    within(parts, [&] { readParts(parts.value); });
  }
  // Names used twice and overlaps are properties of the whole list of parts, so this too waits for
  // the last section.
  checkParts();
  if (const SectionValue* settings = project.single("settings")) {
    within(*settings, [&] { readSettings(settings->value); });
  }
  bool lengthGiven = false;
  if (const SectionValue* raw = project.single("raw")) {
    within(*raw, [&] { lengthGiven = readRaw(raw->value); });
  }
  // Runs after raw, because it must see whether trailing bytes were given, and after the graphs
  // and parts, whose labels and spans it stores.
  appendAnnotations();
  // The flag, not the value, decides: a streamLength of 0 written in the raw section is kept as
  // given.
  if (!lengthGiven) finishStreamLength(*doc_);
  if (const SectionValue* music = project.single("music")) {
    // Music, sync and length do not touch the document. They set members of the compiler that
    // compileProjectText copies into its result.
    within(*music, [&] { readMusic(music->value); });
  }
  if (const SectionValue* sync = project.single("sync")) {
    within(*sync, [&] {
      for (const auto& [key, value] : entriesOf(sync->value, "{rowsPerBeat: N}")) {
        if (key != "rowsPerBeat")
          fail(value, "unknown sync key '" + key + "'; expected rowsPerBeat");
        syncRowsPerBeat_ = double(integerOf(value, 1, 256, "rows a beat (1 to 256)"));
      }
    });
  }
  if (const SectionValue* length = project.single("length")) {
    within(*length, [&] {
      // The length is read like any other time, as float32 bits, and then widened, so it has
      // float32 precision.
      length_ = double(floatFromBits(timeOf(length->value, "the project's length in seconds")));
      if (!std::isfinite(*length_) || !(*length_ > 0.0)) {
        fail(length->value,
             "expected the project's length above 0 seconds, found " + describeNode(length->value));
      }
    });
  }
  // A member is not moved implicitly on return, hence the std::move. It leaves doc_ null while the
  // builds still point into the document, which the caller now owns.
  return std::move(doc_);
}

// ---- Music ----

// The path as written, relative to the folder of the file that names it.
void Compiler::readMusic(const YAML::Node& node) {
  const std::string& written = scalarOf(node, "a music file (an Ogg file or a score)");
  if (written.empty()) fail(node, "expected a music file (an Ogg file or a score)");
  const std::filesystem::path path(written);
  // With "show/main.yaml" naming "audio/a.ogg" this gives "show/audio/a.ogg". The path is not
  // normalised, so a ".." in it stays.
  music_ = path.is_absolute() ? written
                              : (std::filesystem::path(fileName()).parent_path() / path).string();
}

// ---- Tempo ----

void Compiler::readTempo(const YAML::Node& node) {
  // Filled locally and stored only at the end, so tempo_ is never half read. When beatsPerBar is
  // absent, the default of Tempo stands.
  Tempo tempo;
  bool bpmGiven = false;
  for (const auto& [key, value] : entriesOf(node, "a tempo {bpm: N, beatsPerBar: N}")) {
    if (key == "bpm") {
      tempo.beatsPerMinute = floatFromBits(floatBitsOf(value, "beats per minute"));
      if (!std::isfinite(tempo.beatsPerMinute) || !(tempo.beatsPerMinute > 0.0f)) {
        fail(value, "expected beats per minute above 0, found " + describeNode(value));
      }
      bpmGiven = true;
    } else if (key == "beatsPerBar") {
      tempo.beatsPerBar = int32_t(integerOf(value, 1, INT32_MAX, "beats per bar"));
    } else {
      fail(keyNodeOf(node, key), "unknown tempo key '" + key + "'; expected bpm and beatsPerBar");
    }
  }
  if (!bpmGiven) fail(node, "expected a tempo {bpm: N, beatsPerBar: N}");
  tempo_ = tempo;
}

// Returns the bits of a float32 time in seconds. It depends on tempo_, so a call made before the
// tempo section is read would see no tempo.
uint32_t Compiler::timeOf(const YAML::Node& node, const char* expected) const {
  return timeBitsOf(node, tempo_, expected);
}

// ---- Settings and raw words ----

void Compiler::readSettings(const YAML::Node& node) {
  if (!node.IsDefined() || node.IsNull()) return;
  const YAML::Node& list = sequenceOf(node, "a list of the settings operators");
  // An empty list passes and adds no index; one to three entries are refused as an incomplete
  // block.
  if (list.size() >= 1 && list.size() <= 3) {
    fail(node,
         "expected the four settings operators (samples, aspect ratio, MSLinear, "
         "quality), found " +
             std::to_string(list.size()));
  }
  for (const YAML::Node& item : list) {
    const Reference ref = referenceOf(item);
    // Settings refer to operators of the main graph only, so a label of the loading graph is not
    // looked up here.
    const int32_t index = resolve(ref, main_);
    requireOperator(ref, index, main_);
    doc_->settings.indices.push_back(index);
  }
}

// Returns whether a stream length was given.
bool Compiler::readRaw(const YAML::Node& node) {
  bool lengthGiven = false;
  // The range check comes before the cast, so the cast loses nothing, and a positive count is
  // refused.
  auto word = [](const YAML::Node& v) {
    return int32_t(integerOf(v, INT32_MIN, 0, "a stored count (0 or less)"));
  };
  for (const auto& [key, value] : entriesOf(node, "a mapping of stored words")) {
    if (key == "streamLength") {
      doc_->streamLength = uint32_t(integerOf(value, 0, UINT32_MAX, "a stream length"));
      lengthGiven = true;
    } else if (key == "loadingRootCount") {
      doc_->loading.rootCountWord = word(value);
    } else if (key == "loadingConnectionCount") {
      doc_->loading.connections.countWord = word(value);
    } else if (key == "mainRootCount") {
      doc_->main.rootCountWord = word(value);
    } else if (key == "connectionCount") {
      doc_->main.connections.countWord = word(value);
    } else if (key == "trackEnd") {
      doc_->trackEndWord = word(value);
    } else if (key == "settingsCount") {
      doc_->settings.countWord = word(value);
    } else if (key == "trailing") {
      readTrailing(value);
    } else {
      fail(value, "unknown raw word '" + key + "'");
    }
  }
  return lengthGiven;
}

// Appends one byte for each pair of digits, so "0aFF" becomes 10 and 255. An empty string passes
// and adds nothing.
void Compiler::readTrailing(const YAML::Node& value) {
  const std::string& hex = scalarOf(value, "hexadecimal bytes");
  if (hex.size() % 2 != 0) fail(value, "expected hexadecimal bytes (two digits each)");
  for (size_t i = 0; i < hex.size(); i += 2) {
    uint8_t byte = 0;
    const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
    // from_chars reports no error when it stops early: "1g" gives 1 with end one character short.
    // Comparing end catches that case.
    if (ec != std::errc() || end != hex.data() + i + 2) {
      fail(value, "expected hexadecimal bytes (two digits each)");
    }
    doc_->trailing.push_back(byte);
  }
}

// ---- Annotations ----

// A project with a tempo or parts keeps them, and every label, after the settings block.
void Compiler::appendAnnotations() {
  // Without a tempo or parts the labels are not stored either, and any trailing bytes from the raw
  // section stay as they are.
  if (!tempo_ && parts_.empty()) return;
  if (!doc_->trailing.empty()) {
    // Up to this point only readTrailing fills these bytes, so a non-empty value means there is a
    // raw section and the pointer is not null.
    const SectionValue* raw = project_->single("raw");
    throw TextError{project_->fileName(raw->file), raw->key.Mark(),
                    "'raw: trailing' cannot be combined with a tempo or parts, which are kept "
                    "where the trailing bytes would go"};
  }
  ProjectAnnotations annotations;
  annotations.tempo = tempo_;
  annotations.parts = parts_;
  // The builds map a label to its index; the annotations are keyed the other way round, by index.
  for (const auto& [label, index] : loading_.labels) annotations.loadingLabels[index] = label;
  for (const auto& [label, index] : main_.labels) annotations.mainLabels[index] = label;
  doc_->trailing = encodeProjectAnnotations(annotations);
}

}  // namespace halvik::project_text

namespace halvik {

using project_text::Compiler;
using project_text::located;
using project_text::ProjectComposition;
using project_text::TextError;

// Reads and compiles the project, writes its bytes, then parses those bytes back as a check. The
// document is put in the result only when everything has passed; on failure the error is set and
// the bytes are empty.
CompiledProject compileProjectText(std::string_view text, const std::string& fileName,
                                   const OperatorRegistry& registry,
                                   const ProjectTextOptions& options) {
  CompiledProject result;
  Compiler compiler(registry, options);
  ProjectComposition project(options.readFile);
  std::unique_ptr<StreamDocument> document;
  // Called on the failure paths too, so the caller learns which files were involved even when one
  // of them has an error.
  auto sourceFiles = [&] {
    result.sourceFiles = project.files();
    const std::vector<std::string>& objFiles = compiler.objFiles();
    result.sourceFiles.insert(result.sourceFiles.end(), objFiles.begin(), objFiles.end());
    const std::vector<std::string>& textFiles = compiler.textFiles();
    result.sourceFiles.insert(result.sourceFiles.end(), textFiles.begin(), textFiles.end());
  };
  try {
    project.read(text, fileName);
    document = compiler.run(project);
  } catch (const TextError& e) {
    // An error that names no file is reported against the file the caller passed in.
    result.error = located(e.file.empty() ? fileName : e.file, e.mark, e.message);
    sourceFiles();
    return result;
  } catch (const YAML::Exception& e) {
    result.error = located(fileName, e.mark, "invalid YAML: " + e.msg);
    sourceFiles();
    return result;
  }
  sourceFiles();
  result.bytes = writeStreamDocument(*document);
  // What the stream grammar checks beyond the text (input positions, cycles, counts).
  const StreamParseResult check = parseStreamDocument(result.bytes, registry);
  if (check.document == nullptr) {
    // The bytes were already written to the result, so they are cleared to keep a failed project
    // from handing out a stream.
    result.bytes.clear();
    result.error = fileName + ": the project does not make a valid stream: " + check.error;
    return result;
  }
  // The compiler's own document is returned; the one parsed back served only for the check.
  result.document = std::move(document);
  result.mainLabels = compiler.mainLabels();
  result.music = compiler.music();
  result.length = compiler.length();
  result.syncRowsPerBeat = compiler.syncRowsPerBeat();
  result.places = std::move(compiler.places());
  result.trackNames = compiler.trackNames();
  return result;
}

}  // namespace halvik
