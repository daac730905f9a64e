// Operator: the node of the operator graph.
//
// Results are pulled: a consumer calls compute() on an input only when it isDirty().
// Changes are pushed: invalidate() marks an operator and, depth first in subscription order,
// every dependent, and counts the change in changeCount(). One change visits each operator
// once, however many dependency paths lead to it: a graph in which operators share inputs
// (a ladder of diamonds) costs as much to invalidate as it has edges, not as it has paths.
//
// Parameters are value operators embedded in their owner as members. A member constructed
// with its owner registers itself, in declaration order, which is also the order of the
// parameter records in the project stream; registration subscribes the owner to the
// parameter (the parameter's dependents get the owner), so a change of any parameter
// invalidates its owner.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/dyn_array.h"

namespace halvik {

class FloatOperator;
class Operator;
class ProjectWorld;
struct OperatorClass;

// items[i] is the operator with stream index i of the graph being loaded (0 is never used).
using ItemTable = std::span<Operator* const>;

// What an operator found, preparing for drawing (prepareForDrawing), that keeps it from
// drawing as written: a message about one payload field, with a place in that field's text
// when it has one (an author's shader).
struct PrepareError {
  size_t payloadItem = 0;
  int32_t line = 0;    // within the field's text, from 1; 0: not known
  int32_t column = 0;  // from 1; 0: not known
  std::string message;
};

class Operator {
 public:
  Operator() = default;
  Operator(const Operator&) = delete;
  Operator& operator=(const Operator&) = delete;
  virtual ~Operator() = default;

  // Produces the operator's result; every override ends with markClean().
  virtual void compute() {}
  bool isDirty() const { return dirty_; }
  virtual bool isRenderable() const { return false; }
  // changeCount + 1, dirty, then invalidate every dependent in subscription order; an
  // operator the change in progress has already reached is left alone.
  virtual void invalidate();
  void markClean() { dirty_ = false; }
  // The type id of the operator's class, from the description bindClass pointed it at (0
  // for an operator outside the catalogue that does not name one itself).
  virtual int32_t typeId() const;
  // Called once the payload is stored (by the loader): classes with strings, sizes
  // or stored scenes finish taking them here.
  virtual void payloadLoaded() {}
  // Makes, once while its project loads, what drawing needs and can fail to make (the
  // program of an author's shader); needs the context drawing uses. False, with error
  // filled, when the operator cannot draw as written: the load fails with it.
  virtual bool prepareForDrawing(PrepareError& /*error*/) { return true; }
  // Resolves stream-index links once the whole graph is loaded; default: each parameter's.
  virtual void resolveLinks(ItemTable items);
  // The embedded value operators in stream order (a copy the caller may keep).
  virtual std::vector<Operator*> parameters() const { return parameterList_; }

  int32_t changeCount() const { return changeCount_; }

  // The float-valued operators (FloatOperator and its subclasses) return themselves; a
  // value operator with one input reads it only through this, so a wrongly wired input
  // is ignored instead of misread.
  virtual FloatOperator* asFloatOperator() { return nullptr; }
  // Operators with separate float outputs (the adapters) offer them for vector links.
  virtual int floatOutputCount() const { return 0; }
  virtual FloatOperator* floatOutput(int) { return nullptr; }

  DynArray<Operator*> inputs;      // ordered data inputs (references)
  DynArray<Operator*> dependents;  // operators to invalidate on change (references)

  // Called by a parameter member's constructor: appends it to the parameter list and
  // subscribes this operator to it.
  void registerParameter(Operator* parameter);

  // Appends op to inputs and this operator to op's dependents.
  void connectInput(Operator* op);

  // ---- Simulations ----
  // An operator of a class described as a simulation (OperatorClass::simulation) keeps
  // state from frame to frame. Whoever steps the play's simulations (catching a still up
  // to its time, or a play stepping at fixed frames) calls these, knowing no class:
  // simulationStep does to the state what drawing a frame does; simulationReset starts it
  // afresh, as after loading; simulationHold(true) makes drawing leave the state as it
  // stands, the step still due.
  virtual void simulationStep() {}
  virtual void simulationReset() {}
  virtual void simulationHold(bool) {}

  // The description of the operator's class; null for value operators and classes outside
  // the catalogue. Set by bindClass (operator_registry.h) in the class's constructor.
  const OperatorClass* operatorClass() const { return class_; }
  void setOperatorClass(const OperatorClass* description) { class_ = description; }

  // The world of the project the operator belongs to (its timeline, its render targets);
  // set by the loader, null for an operator made outside a project.
  ProjectWorld* world() const { return world_; }
  void setWorld(ProjectWorld* world) { world_ = world; }

 protected:
  const std::vector<Operator*>& registeredParameters() const { return parameterList_; }

  // Brackets one operator's share of a change in invalidate overrides: first() is false when
  // the change in progress has already reached the operator (nothing more to do). The
  // outermost visit starts a new change.
  class InvalidationVisit {
   public:
    explicit InvalidationVisit(Operator& op);
    ~InvalidationVisit();
    InvalidationVisit(const InvalidationVisit&) = delete;
    InvalidationVisit& operator=(const InvalidationVisit&) = delete;
    bool first() const { return first_; }

   private:
    bool first_;
  };

  // The operator's own share of invalidate (changeCount + 1, dirty) for overrides that
  // pass the change on along another route than the dependents list.
  void markChanged() {
    ++changeCount_;
    dirty_ = true;
  }

 private:
  std::vector<Operator*> parameterList_;
  const OperatorClass* class_ = nullptr;
  ProjectWorld* world_ = nullptr;
  bool dirty_ = true;
  int32_t changeCount_ = 1;
  uint64_t invalidatedBy_ = 0;  // the last change that reached this operator
};

// Brings an input up to date the way every consumer does: compute only when dirty.
inline void pull(Operator* op) {
  if (op != nullptr && op->isDirty()) op->compute();
}

}  // namespace halvik
