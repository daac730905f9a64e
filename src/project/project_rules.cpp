// The project rules (see project_rules.h).
#include "project/project_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>

#include "graph/stream_reader.h"
#include "graph/value_operators.h"
#include "project/input_rules.h"
#include "project/project_text_common.h"

namespace halvik {

namespace {

// Goes over a parsed project and gathers findings, each a finished line that opens with the place
// it concerns. One object makes the whole pass: graph checks run on the loading graph (0) and then
// the main graph (1), and clips and render targets follow, which concern the main graph alone.
// Operators are numbered from 1, while curves, keys, tracks and clips count from 0 in lookups and
// from 1 in messages. The pass does not stop at an error, so later checks must cope with values an
// earlier one has already reported.
std::string seconds(uint32_t bits) {
  return project_text::formatFloatBits(bits) + " s";
}

// Lives for one call of checkProjectRules. It holds the document, registry, file name and places
// by reference, so they must outlive it, and run hands its findings away, so it is called once.
class RuleCheck {
 public:
  RuleCheck(const StreamDocument& doc, const OperatorRegistry& registry,
            const std::string& fileName, const std::map<std::string, int32_t>& mainLabels,
            const SourcePlaces& places)
      : doc_(doc), registry_(registry), fileName_(fileName), places_(places) {
    // Turned round so that messages can go from an index to its label. When two labels name one
    // operator, the later in label order wins: a and b both at 3 leave 'b'.
    for (const auto& [label, index] : mainLabels) mainLabels_[index] = label;
  }

  std::vector<ProjectFinding> run() {
    // The order of these calls is the order of the findings, and applyProjectRules makes the first
    // error line the file's error. Only the curve and clip checks report errors, so a bad curve
    // comes before a bad clip.
    for (int g = 0; g < 2; ++g) checkCurves(g);
    for (int g = 0; g < 2; ++g) checkNamedValues(g);
    for (int g = 0; g < 2; ++g) checkRanges(g);
    for (int g = 0; g < 2; ++g) checkUses(g);
    for (int g = 0; g < 2; ++g) checkInputs(g);
    for (int g = 0; g < 2; ++g) checkIndices(g);
    for (int g = 0; g < 2; ++g) checkCameras(g);
    checkClips();
    checkTargets();
    return std::move(findings_);
  }

 private:
  const StreamGraph& graph(int g) const { return g == 0 ? doc_.loading : doc_.main; }
  // The inputs of every operator of graph g in their final order (made once).
  const std::vector<std::vector<int32_t>>& inputs(int g) {
    // The checks of uses, indices and cameras share these lists, so they are made on first need
    // and kept. An operator's number is its position, which leaves slot 0 without an operator.
    if (!inputsMade_[g]) {
      inputs_[g] = graphInputs(graph(g));
      inputsMade_[g] = true;
    }
    return inputs_[g];
  }

  template <class Map, class Key>
  std::string placeOr(const Map& map, const Key& key, const std::string& fallback) const {
    // Places may be missing, as for a binary stream, which is read without any. The lookups then
    // step back from key to value to operator to file name, so the message still names something.
    const auto at = map.find(key);
    return at != map.end() ? at->second : fallback;
  }
  std::string operatorPlace(int g, int32_t node) const {
    return placeOr(places_.operators, std::make_pair(g, node), fileName_);
  }
  std::string valuePlace(int g, int32_t node, size_t item) const {
    return placeOr(places_.values, std::make_tuple(g, node, item), operatorPlace(g, node));
  }

  void error(const std::string& place, const std::string& message) {
    findings_.push_back({true, place + ": " + message});
  }
  void warning(const std::string& place, const std::string& message) {
    findings_.push_back({false, place + ": warning: " + message});
  }

  std::string describe(int g, int32_t index) const {
    // Builds text such as: main operator 7 'sky' (Camera). A type the registry does not know shows
    // as ?, and a loading operator gets no label, since the labels are main-graph numbers.
    const OperatorClass* c = registry_.find(graph(g).node(index).typeId);
    std::string text =
        std::string(g == 0 ? "loading" : "main") + " operator " + std::to_string(index);
    if (g == 1) {
      const auto at = mainLabels_.find(index);
      if (at != mainLabels_.end()) text += " '" + at->second + "'";
    }
    return text + " (" + (c != nullptr ? c->className : "?") + ")";
  }

  // Curves the player cannot evaluate as written: unknown kinds and mappings, no keys, key
  // times that are not finite or that go back.
  void checkCurves(int g) {
    const StreamGraph& gr = graph(g);
    for (int32_t i = 1; i <= int32_t(gr.nodes.size()); ++i) {
      const auto& payload = gr.node(i).payload;
      for (size_t p = 0; p < payload.size(); ++p) {
        const PayloadItem& item = payload[p];
        // Mode 1 marks a value given by curves; 0 is a constant and 2 a link, as howSet tells them
        // apart. This check needs no class, so curves of unknown operator types are covered too.
        if (item.kind != PayloadItem::Kind::Value || item.value.mode != 1) continue;
        for (size_t k = 0; k < item.value.curves.size(); ++k) {
          const AnimationRecord& curve = item.value.curves[k];
          const std::string where =
              describe(g, i) + ", '" + item.name + "' curve " + std::to_string(k + 1);
          const std::string place = valuePlace(g, i, p);
          if (curve.interpolator > 2) {
            error(place, where + ": interpolator kind " + std::to_string(curve.interpolator) +
                             " (expected 0 linear, 1 spline or 2 step)");
          }
          if (curve.before > 3 || curve.after > 3) {
            error(place,
                  where + ": a mapping outside 0 to 3 (hold, cycle, cycleOffset, oscillate)");
          }
          if (curve.keys.empty()) error(place, where + ": no keys");
          for (size_t j = 0; j < curve.keys.size(); ++j) {
            // A key is a pair of float bit patterns: time first, value second.
            const float time = floatFromBits(curve.keys[j][0]);
            const std::string keyPlace =
                placeOr(places_.keys, std::make_tuple(g, i, p, k, j), place);
            // Equal times pass: 0, 2, 2 is accepted, while 0, 2, 1 is reported at key 3. A key
            // after a NaN time is not reported as decreasing, since comparing with NaN is false.
            if (!std::isfinite(time)) {
              error(keyPlace, where + ": key " + std::to_string(j + 1) + " has no finite time");
            } else if (j > 0 && time < floatFromBits(curve.keys[j - 1][0])) {
              error(keyPlace, where + ": key times decrease at key " + std::to_string(j + 1) +
                                  " (" + seconds(curve.keys[j][0]) + " after " +
                                  seconds(curve.keys[j - 1][0]) + ")");
            }
          }
        }
      }
    }
  }

  // An enumerated parameter holding a value without a name: legal (it is passed on or
  // treated as the class says), but rarely meant.
  void checkNamedValues(int g) {
    const StreamGraph& gr = graph(g);
    for (int32_t i = 1; i <= int32_t(gr.nodes.size()); ++i) {
      const OperatorClass* c = registry_.find(gr.node(i).typeId);
      if (c == nullptr) continue;
      const auto& payload = gr.node(i).payload;
      // Payload items and class fields are matched by position, and the two lists may differ in
      // length, so the loop stops at the shorter.
      for (size_t p = 0; p < payload.size() && p < c->payloadFields.size(); ++p) {
        const PayloadItem& item = payload[p];
        const auto names = c->payloadFields[p].names;
        // Curves and links are left out, as their value is not fixed in the record. Of the
        // constants, single Ints alone are looked up by name.
        if (names.empty() || item.kind != PayloadItem::Kind::Value || item.value.mode != 0 ||
            item.valueKind != ValueKind::Int) {
          continue;
        }
        // Constants are stored as raw 32-bit patterns; the cast makes 0xFFFFFFFF read as -1.
        const auto value = int32_t(item.value.constant[0]);
        if (nameOfValue(names, value) != nullptr) continue;
        warning(valuePlace(g, i, p), describe(g, i) + ": '" + item.name + "' is " +
                                         std::to_string(value) + ", which is none of " +
                                         namedValuesText(names));
      }
    }
  }

  // ---- Values outside their range ----

  // ", outside 0 to 1", ", not between 0 and 180", ", below 1", ", not more than 0"...
  static std::string outsideText(const ValueRange& range) {
    const auto n = [](double v) { return project_text::formatFloatBits(bitsFromFloat(float(v))); };
    std::string text;
    // The text states how the value fails, so it is the range turned round. aboveLow and belowHigh
    // mean that the limit itself is excluded: values that must be below 5 fail from 5 on, giving
    // 'not less than 5', while an upper limit of 5 that is allowed gives 'above 5'. With two
    // limits, 'not between' is kept for the case where both are excluded.
    if (range.low == -kUnbounded) {
      text = range.belowHigh ? ", not less than " + n(range.high) : ", above " + n(range.high);
    } else if (range.high == kUnbounded) {
      text = range.aboveLow ? ", not more than " + n(range.low) : ", below " + n(range.low);
    } else if (range.aboveLow && range.belowHigh) {
      text = ", not between " + n(range.low) + " and " + n(range.high);
    } else {
      text = ", outside " + n(range.low) + " to " + n(range.high);
    }
    if (*range.outside != '\0') text += std::string(": ") + range.outside;
    return text;
  }

  // Component k of a constant as text.
  static std::string componentText(const PayloadItem& item, int k) {
    const uint32_t bits = item.value.constant[size_t(k)];
    if (isIntKind(item.valueKind)) {
      return std::to_string(int32_t(bits));
    }
    return project_text::formatFloatBits(bits);
  }

  // Decides how raw bits are read, both for printing and for the range test. Color is among the
  // integers here, and a kind not listed is taken as floats, so a new integer kind must be added.
  static bool isIntKind(ValueKind kind) {
    return kind == ValueKind::Int || kind == ValueKind::Int2 || kind == ValueKind::Int3 ||
           kind == ValueKind::Color;
  }

  static const char* componentName(const PayloadItem& item, int k) {
    if (componentCount(item.valueKind) == 1) return "";
    static constexpr const char* kNames[] = {" x", " y", " z", " w"};
    return kNames[k & 3];
  }

  // Every constant component and every curve key of a parameter with a range.
  void checkRanges(int g) {
    const StreamGraph& gr = graph(g);
    for (int32_t i = 1; i <= int32_t(gr.nodes.size()); ++i) {
      const OperatorClass* c = registry_.find(gr.node(i).typeId);
      if (c == nullptr) continue;
      const auto& payload = gr.node(i).payload;
      for (size_t p = 0; p < payload.size() && p < c->payloadFields.size(); ++p) {
        const ValueRange& range = c->payloadFields[p].range;
        const PayloadItem& item = payload[p];
        if (!range.bounded() || item.kind != PayloadItem::Kind::Value) continue;
        const bool integer = isIntKind(item.valueKind);
        if (item.value.mode == 0) {
          // Each component is tested by itself: with a range of 0 to 1, [2, 0, 3] gives one line
          // for x and one for z.
          for (int k = 0; k < componentCount(item.valueKind); ++k) {
            const uint32_t bits = item.value.constant[size_t(k)];
            // An integer goes through a signed cast first, so that a negative one is not compared
            // as a large positive number.
            const double v = integer ? double(int32_t(bits)) : double(floatFromBits(bits));
            if (range.contains(v)) continue;
            warning(valuePlace(g, i, p), describe(g, i) + ": '" + item.name + "'" +
                                             componentName(item, k) + " is " +
                                             componentText(item, k) + outsideText(range));
          }
          continue;
        }
        if (item.value.mode != 1) continue;
        for (size_t k = 0; k < item.value.curves.size(); ++k) {
          const auto& keys = item.value.curves[k].keys;
          for (size_t j = 0; j < keys.size(); ++j) {
            const float key = floatFromBits(keys[j][1]);
            // An Int parameter takes a curve's value + 0.5 truncated toward zero.
            const double v = integer ? std::trunc(double(key) + 0.5) : double(key);
            // For an Int the rounded value is tested: a key of 2.6 counts as 3, and -0.4 counts as
            // 0, which passes where 0 is allowed. The message still prints the key as written.
            // Infinite and NaN keys are left out here.
            if (!std::isfinite(v) || range.contains(v)) continue;
            warning(placeOr(places_.keys, std::make_tuple(g, i, p, k, j), valuePlace(g, i, p)),
                    describe(g, i) + ": '" + item.name + "' curve " + std::to_string(k + 1) +
                        " key " + std::to_string(j + 1) + " is " +
                        project_text::formatFloatBits(keys[j][1]) + outsideText(range));
            break;  // one line per curve
          }
        }
      }
    }
  }

  // ---- Parameters that change nothing ----

  // The payload item of the parameter named name, or null.
  static const PayloadItem* itemNamed(const std::vector<PayloadItem>& payload, const char* name) {
    // The result points into payload, and callers subtract payload.data() from it to get the
    // item's position, so it must not be used after the payload changes. The first match wins.
    for (const PayloadItem& item : payload) {
      if (std::strcmp(item.name, name) == 0) return &item;
    }
    return nullptr;
  }

  // How a parameter's record sets it: "" when it keeps its default.
  std::string howSet(int g, const PayloadItem& item, const PayloadField& field) const {
    if (item.kind != PayloadItem::Kind::Value) return "";
    switch (item.value.mode) {
      case 0: {
        // The comparison is on bit patterns against the class's defaults, so a project that writes
        // out the default value counts as not having set it. As bits, 0.0 and -0.0 differ.
        bool differs = false;
        for (int k = 0; k < componentCount(item.valueKind); ++k) {
          differs = differs || item.value.constant[size_t(k)] != field.defaults[size_t(k)];
        }
        if (!differs) return "";
        std::string text;
        for (int k = 0; k < componentCount(item.valueKind); ++k) {
          text += (k == 0 ? "" : ", ") + componentText(item, k);
        }
        if (componentCount(item.valueKind) > 1) text = "[" + text + "]";
        // A name replaces the number for a plain Int alone; for other kinds the lookup may find
        // one by chance, and the second condition discards it.
        if (const char* name = nameOfValue(field.names, int32_t(item.value.constant[0]));
            name != nullptr && item.valueKind == ValueKind::Int) {
          text = name;
        }
        return "is set to " + text;
      }
      case 1:
        return "is animated";
      case 2: {
        std::string text = "is linked to operator " + std::to_string(item.value.link);
        if (g == 1) {
          if (const auto at = mainLabels_.find(item.value.link); at != mainLabels_.end()) {
            text = "is linked to '" + at->second + "'";
          }
        }
        return text;
      }
      default:
        return "";
    }
  }

  // The constant value of an Int parameter named name, when it is one.
  static std::optional<int32_t> constantInt(const std::vector<PayloadItem>& payload,
                                            const char* name) {
    // No value comes back for a parameter that is animated or linked, since it can change while
    // the project plays; callers then say nothing rather than guess.
    const PayloadItem* item = itemNamed(payload, name);
    if (item == nullptr || item->kind != PayloadItem::Kind::Value || item->value.mode != 0 ||
        item->valueKind != ValueKind::Int) {
      return std::nullopt;
    }
    return int32_t(item->value.constant[0]);
  }

  std::string modeText(const OperatorClass& c, const char* mode, int32_t value) const {
    for (const PayloadField& f : c.payloadFields) {
      if (std::strcmp(f.name, mode) != 0) continue;
      if (const char* name = nameOfValue(f.names, value)) return name;
    }
    return std::to_string(value);
  }

  // A parameter the class does not read, or does not read under its constant mode, that the
  // project sets, animates or links anyway.
  void checkUses(int g) {
    const StreamGraph& gr = graph(g);
    for (int32_t i = 1; i <= int32_t(gr.nodes.size()); ++i) {
      const OperatorClass* c = registry_.find(gr.node(i).typeId);
      if (c == nullptr) continue;
      const auto& payload = gr.node(i).payload;
      for (size_t p = 0; p < payload.size() && p < c->payloadFields.size(); ++p) {
        const PayloadField& field = c->payloadFields[p];
        const ParameterUse& use = field.use;
        if (use.kind == ParameterUse::Always) continue;
        const std::string how = howSet(g, payload[p], field);
        if (how.empty()) continue;
        std::string why;
        if (use.kind == ParameterUse::Never) {
          why = std::string(c->className) + " stores it without any effect";
        } else {
          // The effect depends on another parameter of the same operator. If that one is not a
          // constant Int, it may take an acting value later, so no warning is given.
          const std::optional<int32_t> mode = constantInt(payload, use.mode);
          if (!mode) continue;
          if (use.kind == ParameterUse::WhenNotZero) {
            if (*mode != 0) continue;
            why = std::string(use.mode) + " is 0 (it acts only while " + use.mode + " is not 0)";
          } else {
            // Only the first valueCount entries are meant; the rest must not be taken for acting
            // modes.
            const auto values = std::span(use.values).first(size_t(use.valueCount));
            if (std::find(values.begin(), values.end(), *mode) != values.end()) continue;
            std::string acting;
            // Joins the names as a sentence would: one gives A, two give A or B, three give A, B
            // or C.
            for (size_t k = 0; k < values.size(); ++k) {
              acting += (k == 0                   ? ""
                         : k + 1 == values.size() ? " or "
                                                  : ", ") +
                        modeText(*c, use.mode, values[k]);
            }
            why = std::string(use.mode) + " is " + modeText(*c, use.mode, *mode) +
                  " (it acts only with " + use.mode + " " + acting + ")";
          }
        }
        warning(valuePlace(g, i, p), describe(g, i) + ": '" + payload[p].name + "' " + how +
                                         ", which changes nothing: " + why);
      }
      checkOwnValue(g, i, *c);
    }
  }

  // A FloatOperator node with an input gives the input's value: its own changes nothing.
  void checkOwnValue(int g, int32_t i, const OperatorClass& c) {
    if (c.payloadShape != PayloadShape::OwnValue || c.inputCount != InputCount::Exact) return;
    const auto& payload = graph(g).node(i).payload;
    // Without an input the node's own value is what it gives, so a single input is the one case to
    // report. The payload test guards the index 0 used below.
    if (payload.empty() || inputs(g)[size_t(i)].size() != 1) return;
    const std::string how = howSet(g, payload[0], c.payloadFields[0]);
    if (how.empty()) return;
    warning(valuePlace(g, i, 0), describe(g, i) + ": '" + payload[0].name + "' " + how +
                                     ", which changes nothing: with an input, " + c.className +
                                     " gives the input's value");
  }

  // Inputs an operator will ignore: legal, but nothing comes of them.
  void checkInputs(int g) {
    for (const InputWarning& w : ignoredInputWarnings(graph(g), registry_)) {
      warning(operatorPlace(g, w.operatorIndex), describe(g, w.operatorIndex) + ": " + w.message);
    }
  }

  // ---- Choices beyond the inputs ----

  // An index that picks an input (SwitchFloat, Switch2D: of its own inputs, clamped; and
  // SceneExtract: of its input's inputs, else nothing).
  void checkIndices(int g) {
    const StreamGraph& gr = graph(g);
    const auto& lists = inputs(g);
    for (int32_t i = 1; i <= int32_t(gr.nodes.size()); ++i) {
      const OperatorClass* c = registry_.find(gr.node(i).typeId);
      if (c == nullptr) continue;
      const bool ownChoice = std::strcmp(c->className, "SwitchFloat") == 0 ||
                             std::strcmp(c->className, "Switch2D") == 0;
      const bool extract = std::strcmp(c->className, "SceneExtract") == 0;
      if (!ownChoice && !extract) continue;
      const auto& payload = gr.node(i).payload;
      const std::optional<int32_t> index = constantInt(payload, "index");
      const auto& list = lists[size_t(i)];
      // An animated or linked index cannot be checked ahead, and without inputs there is nothing
      // to choose from. Past this line the list has a first entry, which the SceneExtract branch
      // reads.
      if (!index || list.empty()) continue;
      // constantInt has found the item, so itemNamed cannot return null here; the difference is
      // its position, as valuePlace wants it.
      const size_t p = size_t(itemNamed(payload, "index") - payload.data());
      if (ownChoice) {
        // With three inputs the valid indices are 0 to 2: 5 is reported as passing on the last
        // input, -1 as passing on the first.
        const int32_t n = int32_t(list.size());
        if (*index >= 0 && *index < n) continue;
        warning(valuePlace(g, i, p), describe(g, i) + ": 'index' is " + std::to_string(*index) +
                                         ", but it has " + std::to_string(n) +
                                         (n == 1 ? " input" : " inputs") + " (0 to " +
                                         std::to_string(n - 1) + "): it passes on the " +
                                         (*index < 0 ? "first" : "last"));
        continue;
      }
      const int32_t source = list[0];
      // An ExternalScene's inputs are its stored objects, then the scenes linked to it.
      int32_t n = int32_t(lists[size_t(source)].size());
      // Stored objects count along with linked scenes: two linked scenes and a stored scene of
      // three objects make n 5, so indices 0 to 4 are accepted. For a source without a stored
      // scene, n stays at its number of inputs.
      for (const PayloadItem& item : gr.node(source).payload) {
        if (item.scene != nullptr) n += int32_t(item.scene->objectCount());
      }
      if (*index >= 0 && *index < n) continue;
      warning(valuePlace(g, i, p), describe(g, i) + ": 'index' is " + std::to_string(*index) +
                                       ", but its input " + describe(g, source) + " has " +
                                       std::to_string(n) + (n == 1 ? " input" : " inputs") +
                                       ", so it draws nothing");
    }
  }

  // ---- Cameras ----

  // A Camera clears the frame and sets the whole view itself: below anything but a
  // SceneToRender, what is above it changes nothing and what was drawn before it is cleared.
  // Its far plane must lie beyond its near plane.
  void checkCameras(int g) {
    const StreamGraph& gr = graph(g);
    const auto& lists = inputs(g);
    for (int32_t parent = 1; parent <= int32_t(gr.nodes.size()); ++parent) {
      const OperatorClass* pc = registry_.find(gr.node(parent).typeId);
      if (pc == nullptr || pc->family != OperatorFamily::Scene) continue;
      for (const int32_t child : lists[size_t(parent)]) {
        const OperatorClass* cc = registry_.find(gr.node(child).typeId);
        if (cc == nullptr || std::strcmp(cc->className, "Camera") != 0) continue;
        warning(operatorPlace(g, child),
                describe(g, child) + " is an input of " + describe(g, parent) +
                    ", not of a SceneToRender: a Camera clears the frame and sets the whole "
                    "view, so what is above it changes nothing and what was drawn before it is "
                    "cleared");
      }
    }
    // A separate pass, because the planes concern a Camera wherever it stands, even one that is no
    // operator's input.
    for (int32_t i = 1; i <= int32_t(gr.nodes.size()); ++i) {
      const OperatorClass* c = registry_.find(gr.node(i).typeId);
      if (c == nullptr) continue;
      const auto& payload = gr.node(i).payload;
      if (std::strcmp(c->className, "Camera") == 0) {
        const PayloadItem* nearPlane = itemNamed(payload, "nearPlane");
        const PayloadItem* farPlane = itemNamed(payload, "farPlane");
        if (nearPlane == nullptr || farPlane == nullptr) continue;
        checkOrder(g, i, *nearPlane, 0, *farPlane, 0, size_t(farPlane - payload.data()));
      } else if (std::strcmp(c->className, "DepthOfField") == 0) {
        // DepthOfField keeps both distances in one parameter, near as component 0 and far as
        // component 1, so the same item is passed twice.
        const PayloadItem* nearFar = itemNamed(payload, "nearFar");
        if (nearFar == nullptr) continue;
        checkOrder(g, i, *nearFar, 0, *nearFar, 1, size_t(nearFar - payload.data()));
      }
    }
  }

  void checkOrder(int g, int32_t i, const PayloadItem& nearItem, int nearComponent,
                  const PayloadItem& farItem, int farComponent, size_t place) {
    if (nearItem.kind != PayloadItem::Kind::Value || farItem.kind != PayloadItem::Kind::Value ||
        nearItem.value.mode != 0 || farItem.value.mode != 0) {
      return;
    }
    const float nearValue = floatFromBits(nearItem.value.constant[size_t(nearComponent)]);
    const float farValue = floatFromBits(farItem.value.constant[size_t(farComponent)]);
    // Written as the good case, so that equal planes and NaN values, for which the comparison is
    // false, go on to the warning. Near 1 and far 1 is reported.
    if (farValue > nearValue) return;
    const std::string name =
        &nearItem == &farItem ? "'" + std::string(nearItem.name) + "'" : "the planes";
    warning(valuePlace(g, i, place), describe(g, i) + ": " + name + " put the far plane (" +
                                         project_text::formatFloatBits(bitsFromFloat(farValue)) +
                                         ") at or before the near plane (" +
                                         project_text::formatFloatBits(bitsFromFloat(nearValue)) +
                                         "): nothing lies between");
  }

  void checkClips() {
    for (size_t t = 0; t < doc_.tracks.size(); ++t) {
      const auto& clips = doc_.tracks[t].clips;
      for (size_t k = 0; k < clips.size(); ++k) {
        const float start = floatFromBits(clips[k].startBits),
                    end = floatFromBits(clips[k].endBits);
        const std::string place = placeOr(places_.clips, std::make_pair(t, k), fileName_);
        const std::string where =
            "track " + std::to_string(t + 1) + ", clip " + std::to_string(k + 1);
        // Finiteness goes first: a NaN would slip through the order test, since comparing with it
        // is false. A clip that ends where it starts passes.
        if (!std::isfinite(start) || !std::isfinite(end)) {
          error(place, where + ": start and end must be finite times");
        } else if (end < start) {
          error(place, where + ": ends (" + seconds(clips[k].endBits) + ") before it starts (" +
                           seconds(clips[k].startBits) + ")");
        }
        if (!std::isfinite(floatFromBits(clips[k].timeScaleBits))) {
          error(place, where + ": the time scale must be finite");
        }
        checkClipCurves(clips[k], place, where);
      }
      for (const auto& [later, earlier] : project_text::overlappingClips(clips)) {
        warning(placeOr(places_.clips, std::make_pair(t, later), fileName_),
                "track " + std::to_string(t + 1) + ", clip " + std::to_string(later + 1) +
                    " overlaps clip " + std::to_string(earlier + 1) +
                    "; a track shows only the first clip that covers a time");
      }
    }
  }

  // The curves a clip retimes (its operator's own animated parameters) run on the clip's
  // local time. A curve whose keys all lie after the clip's local span (or all before it)
  // holds one value while the clip shows: typically key times written as timeline times.
  void checkClipCurves(const ClipRecord& clip, const std::string& place, const std::string& where) {
    const StreamGraph& main = doc_.main;
    // A clip may carry a number that designates no operator, and the node must not be fetched
    // then.
    if (!designatesOperator(clip.operatorIndex, int32_t(main.nodes.size()))) return;
    const double start = floatFromBits(clip.startBits), end = floatFromBits(clip.endBits);
    const double scale = floatFromBits(clip.timeScaleBits);
    const double localStart = floatFromBits(clip.localStartBits);
    // Positive tests under a not also catch NaN. A scale that is not above 0 would make the
    // division below useless or turn the span round.
    if (!(end > start) || !(scale > 0.0) || !std::isfinite(end - start) || !std::isfinite(scale) ||
        !std::isfinite(localStart)) {
      return;
    }
    // The clip's length on the timeline is divided by its scale: from 10 to 14 at scale 2 with a
    // local start of 1, the local end is 1 + 4 / 2 = 3.
    const double localEnd = localStart + (end - start) / scale;
    for (const PayloadItem& item : main.node(clip.operatorIndex).payload) {
      if (item.kind != PayloadItem::Kind::Value || item.value.mode != 1) continue;
      for (size_t k = 0; k < item.value.curves.size(); ++k) {
        const AnimationRecord& curve = item.value.curves[k];
        if (curve.keys.size() < 2) continue;
        // Keys may be out of order, which checkCurves reports without stopping the pass, so the
        // earliest and latest times are searched for instead of read from the ends.
        float first = INFINITY, last = -INFINITY;
        bool moves = false;
        for (const auto& key : curve.keys) {
          first = std::min(first, floatFromBits(key[0]));
          last = std::max(last, floatFromBits(key[0]));
          // Values are compared by their bits with the first key's. If all are equal the curve is
          // constant as written, and its key times do not matter.
          moves = moves || key[1] != curve.keys[0][1];
        }
        // Mapping 0 is hold; under another one the curve could still move beyond its keys. With a
        // local span of 1 to 3 s, keys at 10 and 12 s lie after it, since first is 10 and not
        // below 3. A key exactly on the edge of the span counts as outside.
        const bool after = curve.before == 0 && first >= localEnd;
        const bool before = curve.after == 0 && last <= localStart;
        if (!moves || !(after || before)) continue;
        warning(place, where + " (" + describe(1, clip.operatorIndex) + "): '" + item.name +
                           "' curve " + std::to_string(k + 1) + " has its keys at " +
                           seconds(bitsFromFloat(first)) + " .. " + seconds(bitsFromFloat(last)) +
                           ", " + (after ? "after" : "before") + " the clip's local time " +
                           seconds(bitsFromFloat(float(localStart))) + " .. " +
                           seconds(bitsFromFloat(float(localEnd))) +
                           ", so it does not move while the clip shows (key times count from "
                           "the clip's start)");
      }
    }
  }

  // The mode of a main-graph RenderTarget when it is a constant: 1 offscreen, else window.
  std::optional<bool> offscreen(int32_t index) const {
    // Three answers: window, offscreen, or none when the operator is no RenderTarget or its mode
    // is not a constant. Callers have to test for a value before reading it. index must designate
    // a main-graph operator, as the node is fetched at once.
    const StreamNode& node = doc_.main.node(index);
    const OperatorClass* c = registry_.find(node.typeId);
    if (c == nullptr || std::strcmp(c->className, "RenderTarget") != 0) return std::nullopt;
    for (size_t p = 0; p < node.payload.size() && p < c->payloadFields.size(); ++p) {
      if (std::strcmp(c->payloadFields[p].name, "mode") != 0) continue;
      if (node.payload[p].kind != PayloadItem::Kind::Value || node.payload[p].value.mode != 0) {
        return std::nullopt;
      }
      return int32_t(node.payload[p].value.constant[0]) == 1;
    }
    return std::nullopt;
  }

  // A RenderTarget clip binds drawing for the clips of the tracks after it: an offscreen one
  // needs a later clip drawing while it is bound, and something must bind the window again.
  void checkTargets() {
    const StreamGraph& main = doc_.main;
    const int32_t operators = int32_t(main.nodes.size());
    // Holds the operators that clips play, of whatever class; the last loop uses it to find
    // targets that no clip plays.
    std::set<int32_t> played;
    std::optional<std::pair<size_t, size_t>> firstOffscreen;
    bool windowPlayed = false;
    for (size_t t = 0; t < doc_.tracks.size(); ++t) {
      const auto& clips = doc_.tracks[t].clips;
      for (size_t k = 0; k < clips.size(); ++k) {
        const ClipRecord& clip = clips[k];
        if (!designatesOperator(clip.operatorIndex, operators)) continue;
        played.insert(clip.operatorIndex);
        const std::optional<bool> mode = offscreen(clip.operatorIndex);
        if (!mode) continue;
        if (!*mode) {
          windowPlayed = true;
          continue;
        }
        if (!firstOffscreen) firstOffscreen = std::make_pair(t, k);
        if (!drawnWhileBound(t, clip)) {
          warning(placeOr(places_.clips, std::make_pair(t, k), fileName_),
                  "track " + std::to_string(t + 1) + ", clip " + std::to_string(k + 1) + " (" +
                      describe(1, clip.operatorIndex) +
                      "): no clip of a later track draws while this offscreen target is bound, "
                      "so nothing is drawn into it");
        }
      }
    }
    // Checked after the loop because the window clip may stand on any track, even before the
    // offscreen one. The line is given once, at the first offscreen clip.
    if (firstOffscreen && !windowPlayed) {
      const auto [t, k] = *firstOffscreen;
      warning(placeOr(places_.clips, std::make_pair(t, k), fileName_),
              "track " + std::to_string(t + 1) + ", clip " + std::to_string(k + 1) + " (" +
                  describe(1, doc_.tracks[t].clips[k].operatorIndex) +
                  ") binds an offscreen target, and no clip plays a RenderTarget in window "
                  "mode: the clips after it never draw into the window");
    }
    // An offscreen target read as a texture but never bound by a clip holds no picture.
    const auto inputs = graphInputs(main);
    for (int32_t i = 1; i <= operators; ++i) {
      for (const int32_t input : inputs[size_t(i)]) {
        if (!designatesOperator(input, operators) || played.count(input) != 0) continue;
        const std::optional<bool> mode = offscreen(input);
        if (!mode || !*mode) continue;
        warning(operatorPlace(1, input),
                describe(1, input) + " is read by " + describe(1, i) +
                    ", but no clip plays it, so nothing is ever drawn into it");
      }
    }
  }

  // Whether a clip of a track after track overlaps the time of the target's clip and is no
  // RenderTarget itself.
  bool drawnWhileBound(size_t track, const ClipRecord& target) const {
    const float start = floatFromBits(target.startBits), end = floatFromBits(target.endBits);
    for (size_t t = track + 1; t < doc_.tracks.size(); ++t) {
      for (const ClipRecord& clip : doc_.tracks[t].clips) {
        // Both spans exclude their ends: for a target from 0 to 5, a clip from 5 to 8 does not
        // overlap, and one from 4 to 8 does.
        if (!(floatFromBits(clip.startBits) < end && start < floatFromBits(clip.endBits))) {
          continue;
        }
        if (!designatesOperator(clip.operatorIndex, int32_t(doc_.main.nodes.size()))) continue;
        // This tests for an absent answer, not for the window mode: an operator that is no
        // RenderTarget counts as drawing, and so does a RenderTarget whose mode is not a constant.
        if (!offscreen(clip.operatorIndex)) return true;
        // Another target bound from here on ends this one's drawing for later tracks.
        if (floatFromBits(clip.startBits) <= start && floatFromBits(clip.endBits) >= end) {
          // Leaving at once relies on going through the tracks in order. For a target from 0 to
          // 10, another covering 0 to 10 ends the search, while one from 4 to 6 leaves time on
          // either side, so the search goes on.
          return false;
        }
      }
    }
    return false;
  }

  const StreamDocument& doc_;
  const OperatorRegistry& registry_;
  const std::string& fileName_;
  const SourcePlaces& places_;
  std::map<int32_t, std::string> mainLabels_;
  std::vector<ProjectFinding> findings_;
  // Valid for a graph once its flag in inputsMade_ is set; an empty list alone does not tell
  // whether it was made.
  std::vector<std::vector<int32_t>> inputs_[2];
  bool inputsMade_[2] = {false, false};
};

}  // namespace

// The labels and places must belong to this same document, since they are matched to it by number
// alone. The RuleCheck is a temporary, and its findings have been moved out before it ends.
std::vector<ProjectFinding> checkProjectRules(const StreamDocument& document,
                                              const OperatorRegistry& registry,
                                              const std::string& fileName,
                                              const std::map<std::string, int32_t>& mainLabels,
                                              const SourcePlaces& places) {
  return RuleCheck(document, registry, fileName, mainLabels, places).run();
}

}  // namespace halvik
