// The input rules and the ignored-input check (see input_rules.h).
#include "project/input_rules.h"

#include <cstring>
#include <map>
#include <memory>

#include "bitmap/bitmap_operator.h"
#include "render/render_operator.h"
#include "scene/instancer.h"
#include "scene/mesh.h"
#include "scene/scene_operator.h"
#include "scene/simulation_types.h"

namespace halvik {

namespace {

using K = InputKind;

// ---- The table ----
const InputRule kInputRules[] = {
    {"Instancer", true, 2, {K::Scene, K::Emitter}},
    {"SceneApplyPhysics", true, 2, {K::Instancer, K::ForceField}},
    {"MeshToScene", true, 1, {K::Mesh, K::Mesh}},
    {"SceneToRender", true, 1, {K::Scene, K::Scene}},
    {"Layer2D", true, 1, {K::Render, K::Render}},
    {"BitmapToRender", false, 1, {K::Bitmap, K::Bitmap}},
};

const char* kindName(InputKind kind) {
  switch (kind) {
    case K::Scene:
      return "a scene operator";
    case K::Mesh:
      return "a mesh operator";
    case K::Bitmap:
      return "a bitmap operator";
    case K::Render:
      return "a render operator";
    case K::Emitter:
      return "an emitter (PointEmitter)";
    case K::ForceField:
      return "a force field (Swirl)";
    case K::Instancer:
      return "an Instancer";
  }
  return "?";
}

bool isKind(Operator& op, InputKind kind) {
  switch (kind) {
    case K::Scene:
      return dynamic_cast<SceneOperator*>(&op) != nullptr;
    case K::Mesh:
      return dynamic_cast<MeshOperator*>(&op) != nullptr;
    case K::Bitmap:
      return dynamic_cast<BitmapOperator*>(&op) != nullptr;
    case K::Render:
      return dynamic_cast<RenderOperator*>(&op) != nullptr;
    case K::Emitter:
      return dynamic_cast<EmitOperator*>(&op) != nullptr;
    case K::ForceField:
      return dynamic_cast<PhysicsOperator*>(&op) != nullptr;
    case K::Instancer:
      return dynamic_cast<Instancer*>(&op) != nullptr;
  }
  return false;
}

// Whether operators of a class are of a kind, from one prototype per class.
class KindCache {
 public:
  explicit KindCache(const OperatorRegistry& registry) : registry_(registry) {}
  bool is(int32_t typeId, InputKind kind) {
    auto at = prototypes_.find(typeId);
    if (at == prototypes_.end()) {
      const OperatorClass* c = registry_.find(typeId);
      at = prototypes_.emplace(typeId, c != nullptr ? c->create() : nullptr).first;
    }
    return at->second != nullptr && isKind(*at->second, kind);
  }

 private:
  const OperatorRegistry& registry_;
  std::map<int32_t, std::unique_ptr<Operator>> prototypes_;
};

std::string inputsText(int32_t n) {
  return std::to_string(n) + (n == 1 ? " input" : " inputs");
}

}  // namespace

const InputRule* inputRule(const char* className) {
  for (const InputRule& rule : kInputRules) {
    if (std::strcmp(rule.className, className) == 0) return &rule;
  }
  return nullptr;
}

std::vector<std::vector<int32_t>> graphInputs(const StreamGraph& graph) {
  std::vector<std::vector<int32_t>> inputs(graph.nodes.size() + 1);
  for (int32_t i = 1; i <= int32_t(graph.nodes.size()); ++i)
    inputs[size_t(i)] = graph.node(i).children;
  for (const ConnectionRecord& c : graph.connections.connections) {
    if (c.target < 1 || c.target > int32_t(graph.nodes.size())) continue;
    auto& list = inputs[size_t(c.target)];
    list.insert(list.begin() + std::min<ptrdiff_t>(ptrdiff_t(c.position), ptrdiff_t(list.size())),
                c.source);
  }
  return inputs;
}

std::vector<InputWarning> ignoredInputWarnings(const StreamGraph& graph,
                                               const OperatorRegistry& registry) {
  std::vector<InputWarning> warnings;
  KindCache kinds(registry);
  const auto inputs = graphInputs(graph);
  const auto className = [&](int32_t index) {
    const OperatorClass* c = registry.find(graph.node(index).typeId);
    return c != nullptr ? c->className : "?";
  };
  for (int32_t i = 1; i <= int32_t(graph.nodes.size()); ++i) {
    const char* name = className(i);
    const InputRule* rule = inputRule(name);
    if (rule == nullptr) continue;
    const auto& list = inputs[size_t(i)];
    const int32_t n = int32_t(list.size());
    if (rule->exact && n < rule->count) {
      warnings.push_back({i, "has " + inputsText(n) + "; " + name + " needs exactly " +
                                 std::to_string(rule->count) + " and ignores fewer"});
      continue;
    }
    for (int32_t k = rule->count; k < n; ++k) {
      std::string why = "input " + std::to_string(k + 1) + " (" + className(list[size_t(k)]) +
                        ") is beyond the " + inputsText(rule->count) + " that " + name + " reads";
      if (rule->exact) why += "; with " + inputsText(n) + " it ignores all of them";
      warnings.push_back({i, why});
    }
    if (rule->exact && n != rule->count) continue;
    for (int32_t k = 0; k < std::min(n, rule->count); ++k) {
      const int32_t input = list[size_t(k)];
      const InputKind wanted = rule->kinds[size_t(k)];
      if (kinds.is(graph.node(input).typeId, wanted)) continue;
      warnings.push_back({i, "input " + std::to_string(k + 1) + " (" + className(input) +
                                 ") is not " + kindName(wanted) + "; " + name +
                                 " ignores it there"});
    }
  }
  return warnings;
}

}  // namespace halvik
