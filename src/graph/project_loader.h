// ProjectLoader: reads a project stream into operator graphs, fills the timeline with clip
// tracks, hands the display settings to the four settings operators and precomputes every
// top-level operator, calling drawProgress at fixed points so a loading screen can show the
// progress.
//
// Each section is read into a StreamDocument (stream_document.h), which checks it, and the
// graph is built from the document: there is one reader of the format. The embedded stream
// is trusted, but the same loader reads files given by users, so every malformed input (bad
// magic, unknown type id, truncated record, impossible count, an index that designates no
// operator, a connection that would make the graph cyclic) stops loading with a clear error
// (byte offset and what was expected) instead of a crash. A valid stream loads exactly as
// described. Two choices where the format leaves room: a settings block of one to three
// indices is an error (the operators for the remaining settings would be missing), and bytes
// after the settings block are ignored (cursor() tells where reading stopped). A failed load
// destroys what it made, its world with it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/display_settings.h"
#include "core/dyn_array.h"
#include "graph/operator.h"
#include "graph/operator_registry.h"
#include "graph/project_world.h"
#include "graph/stream_document.h"
#include "graph/timeline.h"

namespace halvik {

class FloatOperator;
class ProjectLoader;

// Draws the loading screen for the loader's current progress (the player's loading screen;
// tests record the calls).
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void drawProgress(const ProjectLoader& loader) = 0;
};

// Owns every operator a load created (both graphs) and their world: the timeline with its
// clips and time receivers, and what other libraries keep per project (render targets).
// Projects are independent: several may be loaded and drawn in one process, one after the
// other.
struct Project {
  Project() = default;
  Project(Project&& other) noexcept;
  Project& operator=(Project&& other) noexcept;
  ~Project();

  // Null only for a project that was never loaded (or was moved from).
  std::unique_ptr<ProjectWorld> world;
  std::vector<std::unique_ptr<Operator>> operators;  // in creation order
  Operator* loadingOperator = nullptr;               // first root of the loading graph, or null
  DynArray<FloatOperator*> loadingReceivers;
  DynArray<Operator*> roots;  // top-level operators of the main graph
  // operators[mainBegin + i - 1] has main-graph stream index i.
  size_t mainBegin = 0;

  // The main-graph operator of a stream index; null when the index designates none.
  Operator* mainOperator(int32_t index) const;
  // The project's timeline; a project that was never loaded has an empty one.
  Timeline& timeline();
  const Timeline& timeline() const;

  // Destroys the operators (newest first), then their world.
  void release();
};

// An operator that could not prepare for drawing (Operator::prepareForDrawing), by its place
// in the stream: graph 0 is the loading graph, 1 the main graph.
struct PrepareFailure {
  int graph = 1;
  int32_t node = 0;  // stream index
  PrepareError error;
};

class ProjectLoader {
 public:
  static constexpr uint32_t kMagic = kStreamMagic;

  ProjectLoader(std::span<const uint8_t> stream, const DisplaySettings& settings,
                const OperatorRegistry& registry, ProgressSink* sink = nullptr);
  // Builds a document that was read from a stream and checked already (a project file, as
  // readProjectFile gives it), without reading the bytes again. Its offsets drive the
  // progress as the stream's would.
  ProjectLoader(StreamDocument document, const DisplaySettings& settings,
                const OperatorRegistry& registry, ProgressSink* sink = nullptr);
  ~ProjectLoader();

  // Reads the loading section (magic, loading graph, its connections and links). A wrong
  // magic loads nothing and is an error.
  bool open();
  // Reads the main section, the tracks and settings, then precomputes every root.
  bool load();

  // The first error ("offset N: ..."), empty while none.
  const std::string& error() const;
  // Set when the load failed because an operator could not prepare for drawing (the error
  // then says so too); null otherwise.
  const PrepareFailure* prepareFailure() const;

  // Loading progress in 0 .. 1.
  float progress() const;
  Operator* loadingOperator() const;
  const DynArray<FloatOperator*>& loadingReceivers() const;

  // Hands over everything created (call after load; the loader is then empty).
  Project takeProject();

  // Checks of untrusted streams (stored scenes are validated strictly).
  void setStrict(bool strict);
  // Report what the operators cannot do (a shader that does not compile) on stderr.
  void setVerbose(bool verbose);
  // Tools that only read a stream skip step 16 (computing every root), which needs a GL
  // context for render operators and may take long, and the operators' preparing for
  // drawing before it (Operator::prepareForDrawing); the default computes.
  void setPrecompute(bool precompute);

  // Where reading stopped: after the settings block once load() succeeded. Bytes after it
  // are ignored.
  size_t cursor() const;
  // The MainSection's first word (0 until read).
  int32_t streamLength() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace halvik
