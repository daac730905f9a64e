// ProjectLoader: the loading phase. Each section is read into a stream document, with every
// check of the format (a malformed one stops loading with "offset N: ..." and leaves nothing
// behind), and the graph is built from the document.
#include "graph/project_loader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "graph/project_annotations.h"
#include "graph/stream_document.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"
#include "graph/value_operators.h"

namespace halvik {

// ---- Project ----

Project::Project(Project&& other) noexcept
    : world(std::move(other.world)),
      operators(std::move(other.operators)),
      loadingOperator(std::exchange(other.loadingOperator, nullptr)),
      loadingReceivers(std::move(other.loadingReceivers)),
      roots(std::move(other.roots)),
      mainBegin(std::exchange(other.mainBegin, 0)) {
  other.operators.clear();
  other.loadingReceivers.clear();
  other.roots.clear();
}

Project& Project::operator=(Project&& other) noexcept {
  if (this != &other) {
    release();
    world = std::move(other.world);
    operators = std::move(other.operators);
    loadingOperator = std::exchange(other.loadingOperator, nullptr);
    loadingReceivers = std::move(other.loadingReceivers);
    roots = std::move(other.roots);
    mainBegin = std::exchange(other.mainBegin, 0);
    other.operators.clear();
    other.loadingReceivers.clear();
    other.roots.clear();
  }
  return *this;
}

Project::~Project() {
  release();
}

Operator* Project::mainOperator(int32_t index) const {
  if (index < 1 || mainBegin + size_t(index) > operators.size()) return nullptr;
  return operators[mainBegin + size_t(index) - 1].get();
}

Timeline& Project::timeline() {
  if (world == nullptr) world = std::make_unique<ProjectWorld>();
  return world->timeline;
}

const Timeline& Project::timeline() const {
  static const Timeline empty;  // immutable: what a project never loaded shows
  return world != nullptr ? world->timeline : empty;
}

void Project::release() {
  // The clips go first: they point at operators.
  if (world != nullptr) world->timeline.reset();
  mainBegin = 0;
  loadingOperator = nullptr;
  loadingReceivers.clear();
  roots.clear();
  // Newest first: an operator made while loading another is gone before it. The world
  // (render targets the operators gave back) goes after them.
  while (!operators.empty()) operators.pop_back();
  world.reset();
}

// ---- Loader state ----

struct ProjectLoader::State {
  State(std::span<const uint8_t> stream, const DisplaySettings& displaySettings,
        const OperatorRegistry& operatorRegistry, ProgressSink* progressSink)
      : bytes(stream), settings(displaySettings), registry(operatorRegistry), sink(progressSink) {}

  std::span<const uint8_t> bytes;
  DisplaySettings settings;
  const OperatorRegistry& registry;
  ProgressSink* sink;
  bool strict = false;
  std::unique_ptr<StreamDocumentReader> reader;
  StreamDocument document;
  bool documentGiven = false;  // built from a checked document: nothing is read

  int32_t streamLength = 0;
  bool loading = false;
  bool done = false;
  bool precomputing = false;
  bool opened = false;
  bool failed = false;
  bool precompute = true;
  // The offset reading has reached, as far as the graph is built: what progress shows.
  size_t cursor = 0;
  int32_t precomputed = 0;
  std::optional<PrepareFailure> prepareFailure;
  std::string prepareError;
  DynArray<Operator*> roots;
  std::vector<Operator*> items;  // items[i] = the operator of stream index i (0 unused)
  // origins[i]: where the text project wrote the payload of stream index i (for the
  // messages of preparing for drawing); empty for a binary stream.
  std::vector<std::vector<TextOrigin>> origins;
  // The first of project.operators made for the section being read.
  size_t sectionBegin = 0;

  Project project;

  void drawProgress(const ProjectLoader& loader) {
    if (sink != nullptr) sink->drawProgress(loader);
  }

  void buildOperators(StreamGraph& graph, const ProjectLoader& loader);
  void connect(const StreamGraph& graph);
  void linkAll();
  void buildTracks(const ProjectLoader& loader);
  void applySettings();
  // Every operator of the section's items prepares for drawing; false (failed) at the first
  // that cannot.
  bool prepareForDrawing(int graphId);
  // The clocks of the operators made for the section, in creation order.
  DynArray<FloatOperator*> sectionReceivers() const;
  void clearItems();
  void discard();
  bool fail();
};

// The document is read and checked; building it cannot fail. Operators are made in stream
// order (parent before children), each gets its payload before it becomes an input of its
// parent, and a top-level operator is drawn for before its children are made, all as
// reading the stream in one pass would do it; progress follows the offsets they were read
// at.
void ProjectLoader::State::buildOperators(StreamGraph& graph, const ProjectLoader& loader) {
  const int32_t count = int32_t(graph.nodes.size());
  items.assign(size_t(count) + 1, nullptr);
  origins.assign(size_t(count) + 1, {});
  std::vector<int32_t> parents(size_t(count) + 1, 0);
  for (int32_t index = 1; index <= count; ++index) {
    StreamNode& node = graph.node(index);
    for (int32_t child : node.children) parents[size_t(child)] = index;
    const OperatorClass& description = *registry.find(node.typeId);
    std::unique_ptr<Operator> created = description.create();
    Operator* op = created.get();
    op->setWorld(project.world.get());
    project.operators.push_back(std::move(created));
    items[size_t(index)] = op;
    for (size_t k = 0; k < node.payload.size(); ++k) {
      if (!node.payload[k].origin.known()) continue;
      origins[size_t(index)].resize(node.payload.size());
      origins[size_t(index)][k] = node.payload[k].origin;
    }
    description.apply(*op, node.payload);
    cursor = node.payloadEnd;
    if (Operator* parent = items[size_t(parents[size_t(index)])]) {
      parent->inputs.append(op);
      op->dependents.append(parent);
    } else {
      drawProgress(loader);
      roots.append(op);
    }
  }
  cursor = graph.connections.offset;
}

void ProjectLoader::State::connect(const StreamGraph& graph) {
  for (const ConnectionRecord& c : graph.connections.connections) {
    Operator* target = items[size_t(c.target)];
    Operator* source = items[size_t(c.source)];
    target->inputs.insert(int32_t(c.position), source);
    source->dependents.append(target);
  }
  cursor = graph.connections.end;
}

void ProjectLoader::State::linkAll() {
  const ItemTable table(items.data(), items.size());
  for (Operator* op : items) {
    if (op != nullptr) op->resolveLinks(table);
  }
}

void ProjectLoader::State::buildTracks(const ProjectLoader& loader) {
  for (const TrackRecord& record : document.tracks) {
    auto track = std::make_unique<Track>();
    for (const ClipRecord& c : record.clips) {
      auto clip = std::make_unique<Clip>();
      clip->renderOperator = items[size_t(c.operatorIndex)];
      clip->startTime = floatFromBits(c.startBits);
      clip->endTime = floatFromBits(c.endBits);
      clip->localStart = floatFromBits(c.localStartBits);
      clip->timeScale = floatFromBits(c.timeScaleBits);
      clip->collectTimeReceivers();
      track->append(std::move(clip));
    }
    project.timeline().tracks.append(std::move(track));
    cursor = record.end;
    drawProgress(loader);
  }
}

// The first four indices name the settings operators (further ones are kept by the stream
// but unused); the reader checked that they are float operators.
void ProjectLoader::State::applySettings() {
  const SettingsBlock& block = document.settings;
  cursor = block.end;
  if (block.indices.size() < 4) return;
  FloatOperator* targets[4];
  for (size_t k = 0; k < 4; ++k) targets[k] = items[size_t(block.indices[k])]->asFloatOperator();
  targets[0]->setValue(float(settings.multisampleCount));
  targets[1]->setValue(settings.aspectRatio);
  targets[2]->setValue(settings.msLinear ? 1.0f : 0.0f);
  targets[3]->setValue(float(settings.quality));
}

bool ProjectLoader::State::prepareForDrawing(int graphId) {
  if (!precompute) return true;
  for (size_t index = 1; index < items.size(); ++index) {
    Operator* op = items[index];
    PrepareError error;
    if (op == nullptr || op->prepareForDrawing(error)) continue;
    const OperatorClass* description = op->operatorClass();
    const std::string className = description != nullptr ? description->className : "?";
    const std::vector<TextOrigin>& written = origins[index];
    if (error.payloadItem < written.size() && written[error.payloadItem].known()) {
      // Where the text project wrote it: the file's own line and column.
      prepareError = written[error.payloadItem].place(error.line, error.column) + ": " + className +
                     ": " + error.message;
    } else {
      prepareError = std::string(graphId == 0 ? "loading" : "main") + " graph operator " +
                     std::to_string(index) + " (" + className + ")";
      if (error.line > 0) prepareError += ", line " + std::to_string(error.line);
      if (error.column > 0) prepareError += ", column " + std::to_string(error.column);
      prepareError += ": " + error.message;
    }
    prepareFailure = PrepareFailure{graphId, int32_t(index), std::move(error)};
    return false;
  }
  return true;
}

DynArray<FloatOperator*> ProjectLoader::State::sectionReceivers() const {
  DynArray<FloatOperator*> receivers;
  for (size_t i = sectionBegin; i < project.operators.size(); ++i) {
    timeReceiversOf(*project.operators[i], receivers);
  }
  return receivers;
}

void ProjectLoader::State::clearItems() {
  items.clear();
  origins.clear();
}

// Undoes everything a failed load did: its operators (newest first) and their world.
void ProjectLoader::State::discard() {
  clearItems();
  roots.clear();
  project.release();
  loading = false;
  precomputing = false;
}

bool ProjectLoader::State::fail() {
  failed = true;
  discard();
  return false;
}

// ---- ProjectLoader ----

ProjectLoader::ProjectLoader(std::span<const uint8_t> stream, const DisplaySettings& settings,
                             const OperatorRegistry& registry, ProgressSink* sink)
    : state_(std::make_unique<State>(stream, settings, registry, sink)) {
  state_->project.world = std::make_unique<ProjectWorld>();
}

ProjectLoader::ProjectLoader(StreamDocument document, const DisplaySettings& settings,
                             const OperatorRegistry& registry, ProgressSink* sink)
    : state_(std::make_unique<State>(std::span<const uint8_t>(), settings, registry, sink)) {
  state_->project.world = std::make_unique<ProjectWorld>();
  state_->document = std::move(document);
  state_->documentGiven = true;
}

ProjectLoader::~ProjectLoader() {
  // A project that was never taken goes with the loader.
  state_->project.release();
}

bool ProjectLoader::open() {
  State& s = *state_;
  if (s.opened || s.failed) return !s.failed && s.opened;
  s.opened = true;
  if (s.project.world == nullptr) s.project.world = std::make_unique<ProjectWorld>();
  s.sectionBegin = 0;
  if (!s.documentGiven) {
    s.reader = std::make_unique<StreamDocumentReader>(s.bytes, s.registry, s.strict);
    if (!s.reader->readLoadingSection(s.document)) return s.fail();
  }
  s.buildOperators(s.document.loading, *this);
  s.connect(s.document.loading);
  s.linkAll();
  s.document.loading = StreamGraph{};
  if (!s.prepareForDrawing(0)) return s.fail();

  s.project.loadingOperator = s.roots.empty() ? nullptr : s.roots[0];
  s.project.mainBegin = s.project.operators.size();
  s.project.loadingReceivers = s.sectionReceivers();
  s.roots.clear();
  s.clearItems();
  return true;
}

bool ProjectLoader::load() {
  State& s = *state_;
  if (!s.opened && !open()) return false;
  if (s.failed || s.done) return false;
  s.sectionBegin = s.project.operators.size();
  s.drawProgress(*this);
  if (!s.documentGiven && !s.reader->readMainSection(s.document)) return s.fail();
  s.streamLength = int32_t(s.document.streamLength);
  if (const auto annotations = decodeProjectAnnotations(s.document.trailing)) {
    s.project.world->tempo = annotations->tempo;
  }
  s.project.world->displayAspect = s.settings.aspectRatio;
  s.loading = true;
  s.done = false;
  s.precomputing = false;
  s.buildOperators(s.document.main, *this);
  s.project.timeline().timeReceivers = s.sectionReceivers();
  s.drawProgress(*this);
  s.connect(s.document.main);
  s.drawProgress(*this);
  s.linkAll();
  s.drawProgress(*this);
  s.buildTracks(*this);
  s.applySettings();
  s.document = StreamDocument{};
  s.drawProgress(*this);
  s.project.timeline().setTime(0.0f);
  if (!s.prepareForDrawing(1)) return s.fail();
  s.precomputing = true;
  for (int32_t i = 0; i < s.roots.count(); ++i) {
    s.precomputed = i;
    s.drawProgress(*this);
    if (s.precompute) s.roots[i]->compute();
  }
  s.loading = false;
  s.done = true;
  s.drawProgress(*this);
  s.project.roots = s.roots;
  s.roots.clear();
  s.clearItems();
  return true;
}

const std::string& ProjectLoader::error() const {
  static const std::string none;  // immutable
  if (!state_->prepareError.empty()) return state_->prepareError;
  return state_->reader != nullptr ? state_->reader->error() : none;
}

const PrepareFailure* ProjectLoader::prepareFailure() const {
  return state_->prepareFailure ? &*state_->prepareFailure : nullptr;
}

float ProjectLoader::progress() const {
  const State& s = *state_;
  if (s.done) return 1.0f;
  if (!s.loading) return 0.0f;
  double p = 0.0;
  if (s.streamLength != 0) {
    p = 0.3 * double(float(s.cursor)) / double(float(s.streamLength));
  }
  if (s.precomputing && s.roots.count() > 0) {
    p += 0.7 * double(float(s.precomputed)) / double(float(s.roots.count()));
  }
  const float result = float(p);
  return result >= 1.0f ? 0.99999f : result;
}

Operator* ProjectLoader::loadingOperator() const {
  return state_->project.loadingOperator;
}

const DynArray<FloatOperator*>& ProjectLoader::loadingReceivers() const {
  return state_->project.loadingReceivers;
}

Project ProjectLoader::takeProject() {
  return std::move(state_->project);
}

void ProjectLoader::setStrict(bool strict) {
  state_->strict = strict;
}

void ProjectLoader::setVerbose(bool verbose) {
  if (state_->project.world != nullptr) state_->project.world->verbose = verbose;
}

void ProjectLoader::setPrecompute(bool precompute) {
  state_->precompute = precompute;
}

size_t ProjectLoader::cursor() const {
  return state_->cursor;
}

int32_t ProjectLoader::streamLength() const {
  return state_->streamLength;
}

}  // namespace halvik
