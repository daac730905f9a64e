// ProjectLoader: the loading phase. The stream is read in place; every malformed input stops
// loading with "offset N: ..." and leaves nothing behind (operators destroyed, the tracks
// and time receivers of the failed load taken out of the timeline again).
#include "graph/project_loader.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "graph/stream_document.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"
#include "graph/value_operators.h"

namespace halvik {

// ---- Project ----

Project::Project(Project&& other) noexcept
    : operators(std::move(other.operators)),
      loadingOperator(std::exchange(other.loadingOperator, nullptr)),
      loadingReceivers(std::move(other.loadingReceivers)),
      roots(std::move(other.roots)),
      tracks(std::move(other.tracks)),
      mainBegin(std::exchange(other.mainBegin, 0)) {
  other.operators.clear();
  other.loadingReceivers.clear();
  other.roots.clear();
  other.tracks.clear();
}

Project& Project::operator=(Project&& other) noexcept {
  if (this != &other) {
    release();
    operators = std::move(other.operators);
    loadingOperator = std::exchange(other.loadingOperator, nullptr);
    loadingReceivers = std::move(other.loadingReceivers);
    roots = std::move(other.roots);
    tracks = std::move(other.tracks);
    mainBegin = std::exchange(other.mainBegin, 0);
    other.operators.clear();
    other.loadingReceivers.clear();
    other.roots.clear();
    other.tracks.clear();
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

void Project::release() {
  DynArray<std::unique_ptr<Track>>& timelineTracks = timeline().tracks;
  for (Track* track : tracks) {
    for (int32_t i = 0; i < timelineTracks.count(); ++i) {
      if (timelineTracks[i].get() == track) {
        timelineTracks.removeAt(i);
        break;
      }
    }
  }
  tracks.clear();
  mainBegin = 0;
  loadingOperator = nullptr;
  loadingReceivers.clear();
  roots.clear();
  // Newest first: an operator made while loading another is gone before it.
  while (!operators.empty()) operators.pop_back();
}

// ---- Loader state ----

struct ProjectLoader::State {
  State(std::span<const uint8_t> stream, const DisplaySettings& displaySettings,
        const OperatorRegistry& operatorRegistry, ProgressSink* progressSink)
      : reader(stream),
        settings(displaySettings),
        registry(operatorRegistry),
        sink(progressSink),
        items(size_t(kMaxItems), nullptr),
        itemOffsets(size_t(kMaxItems), 0) {}

  StreamReader reader;
  DisplaySettings settings;
  const OperatorRegistry& registry;
  ProgressSink* sink;

  int32_t streamLength = 0;
  bool loading = false;
  bool done = false;
  bool precomputing = false;
  bool opened = false;
  bool failed = false;
  bool precompute = true;
  int32_t lastIndex = 0;
  int32_t precomputed = 0;
  DynArray<Operator*> roots;
  std::vector<Operator*> items;
  std::vector<size_t> itemOffsets;  // where each item's node starts (for messages)
  // Time receivers already in the timeline when the current section started.
  int32_t receiverBase = 0;

  Project project;

  // Reading frames of readOperators: the parent (null for the graph's roots) and how many
  // of its children are still to be read.
  struct Frame {
    Operator* parent;
    int32_t remaining;
  };
  std::vector<Frame> frames;

  const char* className(const Operator* op) const {
    const OperatorClass* c = registry.find(op->typeId());
    return c != nullptr ? c->className : "?";
  }
  std::string describe(int32_t index) const {
    return "operator " + std::to_string(index) + " (" + className(items[size_t(index)]) + ")";
  }
  std::string noOperator(int64_t index) const {
    return std::to_string(index) + ", which designates no operator (the graph has " +
           std::to_string(lastIndex) + ")";
  }

  void drawProgress(const ProjectLoader& loader) {
    if (sink != nullptr) sink->drawProgress(loader);
  }

  void readOperators(const ProjectLoader& loader);
  void readConnections();
  bool checkLinks();
  void linkAll();
  bool checkAcyclic();
  void readTracks(const ProjectLoader& loader);
  void readSettings();
  void clearItems();
  void discard();
  bool fail();
};

// Depth first with an explicit stack: untrusted streams may nest deeply. An operator gets
// its index before its payload and children are read, and a top-level operator is drawn
// for before its children are read.
void ProjectLoader::State::readOperators(const ProjectLoader& loader) {
  frames.clear();
  frames.push_back({nullptr, reader.readCount(8, "a root count")});
  while (!frames.empty() && reader.ok()) {
    Frame& top = frames.back();
    if (top.remaining <= 0) {
      frames.pop_back();
      continue;
    }
    --top.remaining;
    Operator* parent = top.parent;
    const size_t at = reader.cursor();
    if (lastIndex + 1 > kMaxGraphOperators) {
      reader.fail(at,
                  "more than " + std::to_string(kMaxGraphOperators) + " operators in one graph");
      return;
    }
    const int32_t typeId = reader.readI32("an operator type id");
    if (!reader.ok()) return;
    std::unique_ptr<Operator> created = registry.create(typeId);
    if (created == nullptr) {
      reader.fail(at, "expected an operator type id, found " + std::to_string(typeId) +
                          " (no class has it)");
      return;
    }
    Operator* op = created.get();
    project.operators.push_back(std::move(created));
    ++lastIndex;
    items[size_t(lastIndex)] = op;
    itemOffsets[size_t(lastIndex)] = at;
    op->load(reader);
    if (!reader.ok()) return;
    if (parent != nullptr) {
      parent->inputs.append(op);
      op->dependents.append(parent);
    } else {
      drawProgress(loader);
      roots.append(op);
    }
    frames.push_back({op, reader.readCount(8, "a child count")});
  }
}

void ProjectLoader::State::readConnections() {
  ConnectionBlock block;
  if (!readConnectionBlock(reader, block)) return;
  for (const ConnectionRecord& c : block.connections) {
    if (!designatesOperator(c.target, lastIndex)) {
      reader.fail(c.offset, "connection target " + noOperator(c.target));
      return;
    }
    if (!designatesOperator(c.source, lastIndex)) {
      reader.fail(c.offset, "connection source " + noOperator(c.source));
      return;
    }
    Operator* target = items[size_t(c.target)];
    Operator* source = items[size_t(c.source)];
    if (c.position > uint32_t(target->inputs.count())) {
      reader.fail(c.offset, "connection position " + std::to_string(c.position) +
                                " is beyond the " + std::to_string(target->inputs.count()) +
                                " inputs of " + describe(c.target));
      return;
    }
    target->inputs.insert(int32_t(c.position), source);
    source->dependents.append(target);
  }
}

// Every link must designate an operator that can serve it: a float-valued one for a float
// or int value, an operator with one float output per component for a vector or colour.
// resolveLinks would quietly leave other links unwired; a stream holding them is broken.
bool ProjectLoader::State::checkLinks() {
  for (int32_t i = 1; i <= lastIndex; ++i) {
    Operator* op = items[size_t(i)];
    std::vector<Operator*> values = op->parameters();
    if (dynamic_cast<ValueOperator*>(op) != nullptr) values.insert(values.begin(), op);
    for (Operator* p : values) {
      auto* value = dynamic_cast<ValueOperator*>(p);
      if (value == nullptr || value->linkIndex == -1) continue;
      const std::string what = "value '" + std::string(value->name()) + "' of " + describe(i);
      const size_t at = itemOffsets[size_t(i)];
      if (!designatesOperator(value->linkIndex, lastIndex)) {
        reader.fail(at, what + " links to " + noOperator(value->linkIndex));
        return false;
      }
      Operator* target = items[size_t(value->linkIndex)];
      const int n = componentCount(value->kind());
      if (n == 1 && target->asFloatOperator() == nullptr) {
        reader.fail(
            at, what + " links to " + describe(value->linkIndex) + ", which is not float-valued");
        return false;
      }
      if (n > 1 && target->floatOutputCount() != n) {
        reader.fail(at, what + " (" + valueKindName(value->kind()) + ") links to " +
                            describe(value->linkIndex) + ", which does not offer " +
                            std::to_string(n) + " float outputs");
        return false;
      }
    }
  }
  return true;
}

void ProjectLoader::State::linkAll() {
  if (!checkLinks()) return;
  const ItemTable table(items.data(), size_t(lastIndex) + 1);
  for (int32_t i = 0; i <= lastIndex; ++i) {
    if (items[size_t(i)] != nullptr) items[size_t(i)]->resolveLinks(table);
  }
}

// A cycle through dependents would make invalidate (and, through the inputs, compute)
// recurse forever. The successors are the operators a change is pushed to: the dependents,
// and the float outputs of adapters (which push to those instead).
bool ProjectLoader::State::checkAcyclic() {
  enum : uint8_t { kOpen = 1, kDone = 2 };
  std::unordered_map<const Operator*, uint8_t> state;
  state.reserve(size_t(lastIndex) * 4);
  struct Step {
    Operator* op;
    int32_t next;  // next successor to visit
  };
  std::vector<Step> stack;
  auto successorCount = [](Operator* op) {
    return op->dependents.count() + std::max(0, op->floatOutputCount());
  };
  auto successor = [](Operator* op, int32_t k) -> Operator* {
    if (k < op->dependents.count()) return op->dependents[k];
    return op->floatOutput(k - op->dependents.count());
  };
  for (int32_t i = 1; i <= lastIndex; ++i) {
    Operator* start = items[size_t(i)];
    if (state[start] == kDone) continue;
    state[start] = kOpen;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      Step& step = stack.back();
      if (step.next >= successorCount(step.op)) {
        state[step.op] = kDone;
        stack.pop_back();
        continue;
      }
      Operator* next = successor(step.op, step.next++);
      if (next == nullptr) continue;
      uint8_t& s = state[next];
      if (s == kOpen) {
        reader.fail(describe(i) +
                    " depends on itself through its inputs and links; the graph "
                    "would be cyclic");
        return false;
      }
      if (s == kDone) continue;
      s = kOpen;
      stack.push_back({next, 0});
    }
  }
  return true;
}

void ProjectLoader::State::readTracks(const ProjectLoader& loader) {
  TrackRecord record;
  int32_t endWord = 0;
  while (readTrack(reader, record, endWord)) {
    for (const ClipRecord& c : record.clips) {
      if (!designatesOperator(c.operatorIndex, lastIndex)) {
        reader.fail(c.offset, "clip operator index " + noOperator(c.operatorIndex));
        return;
      }
    }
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
    project.tracks.push_back(track.get());
    timeline().tracks.append(std::move(track));
    drawProgress(loader);
  }
}

void ProjectLoader::State::readSettings() {
  SettingsBlock block;
  if (!readSettingsBlock(reader, block) || block.indices.empty()) return;
  // Only the first four are used; further indices are kept by the stream but unchecked.
  FloatOperator* targets[4];
  for (size_t k = 0; k < 4; ++k) {
    const int32_t index = block.indices[k];
    const size_t at = block.offset + 4 + 4 * k;
    if (!designatesOperator(index, lastIndex)) {
      reader.fail(at, "settings operator index " + noOperator(index));
      return;
    }
    targets[k] = items[size_t(index)]->asFloatOperator();
    if (targets[k] == nullptr) {
      reader.fail(at, "settings " + describe(index) + " is not a float operator");
      return;
    }
  }
  targets[0]->setValue(float(settings.multisampleCount));
  targets[1]->setValue(settings.aspectRatio);
  targets[2]->setValue(settings.msLinear ? 1.0f : 0.0f);
  targets[3]->setValue(float(settings.quality));
}

void ProjectLoader::State::clearItems() {
  std::fill(items.begin(), items.begin() + lastIndex + 1, nullptr);
  lastIndex = 0;
}

// Undoes everything a failed load did: the time receivers it registered, its tracks, and
// (newest first) its operators.
void ProjectLoader::State::discard() {
  DynArray<FloatOperator*>& receivers = timeline().timeReceivers;
  while (receivers.count() > receiverBase) receivers.removeAt(receivers.count() - 1);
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
    : state_(std::make_unique<State>(stream, settings, registry, sink)) {}

ProjectLoader::~ProjectLoader() {
  // A project that was never taken goes with the loader, tracks first.
  state_->project.release();
}

bool ProjectLoader::open() {
  State& s = *state_;
  if (s.opened || s.failed) return !s.failed && s.opened;
  s.opened = true;
  s.receiverBase = timeline().timeReceivers.count();
  const uint32_t magic = s.reader.readU32("the magic");
  if (s.reader.ok() && magic != kMagic) {
    s.reader.setCursor(0);
    s.reader.fail(
        0, "expected the magic " + std::to_string(kMagic) + ", found " + std::to_string(magic));
  }
  if (!s.reader.ok()) return s.fail();
  s.readOperators(*this);
  if (s.reader.ok()) s.readConnections();
  if (s.reader.ok()) s.linkAll();
  if (s.reader.ok()) s.checkAcyclic();
  if (!s.reader.ok()) return s.fail();

  s.project.loadingOperator = s.roots.empty() ? nullptr : s.roots[0];
  s.project.mainBegin = s.project.operators.size();
  s.project.loadingReceivers = timeline().timeReceivers;
  timeline().timeReceivers.clear();
  s.roots.clear();
  s.clearItems();
  return true;
}

bool ProjectLoader::load() {
  State& s = *state_;
  if (!s.opened && !open()) return false;
  if (s.failed || s.done) return false;
  s.receiverBase = timeline().timeReceivers.count();
  s.drawProgress(*this);
  s.streamLength = s.reader.readI32("the stream length");
  s.loading = true;
  s.done = false;
  s.precomputing = false;
  if (s.reader.ok()) s.readOperators(*this);
  if (s.reader.ok()) {
    s.drawProgress(*this);
    s.readConnections();
  }
  if (s.reader.ok()) {
    s.drawProgress(*this);
    s.linkAll();
  }
  if (s.reader.ok()) s.checkAcyclic();
  if (s.reader.ok()) {
    s.drawProgress(*this);
    s.readTracks(*this);
  }
  if (s.reader.ok()) s.readSettings();
  if (!s.reader.ok()) return s.fail();
  s.drawProgress(*this);
  timeline().setTime(0.0f);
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
  return state_->reader.error();
}

float ProjectLoader::progress() const {
  const State& s = *state_;
  if (s.done) return 1.0f;
  if (!s.loading) return 0.0f;
  double p = 0.0;
  if (s.streamLength != 0) {
    p = 0.3 * double(float(s.reader.cursor())) / double(float(s.streamLength));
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
  state_->reader.setStrict(strict);
}

void ProjectLoader::setPrecompute(bool precompute) {
  state_->precompute = precompute;
}

size_t ProjectLoader::cursor() const {
  return state_->reader.cursor();
}

int32_t ProjectLoader::streamLength() const {
  return state_->streamLength;
}

}  // namespace halvik
