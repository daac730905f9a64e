#include "graph/operator.h"

#include "graph/operator_class.h"
#include "graph/payload.h"
#include "graph/stream_reader.h"

namespace halvik {

namespace {
// The change in progress (a new one starts at every outermost invalidate) and how deep the
// walk is. Single-threaded like the whole graph. This is the one piece of mutable state the
// graph keeps outside its projects: it names walks, it holds nothing of any project between
// them, and a walk never leaves the operators it started in, so projects that live side by
// side share it safely.
uint64_t currentChange = 0;
int32_t invalidationDepth = 0;
}  // namespace

Operator::InvalidationVisit::InvalidationVisit(Operator& op) {
  if (invalidationDepth == 0) ++currentChange;
  ++invalidationDepth;
  first_ = op.invalidatedBy_ != currentChange;
  op.invalidatedBy_ = currentChange;
}

Operator::InvalidationVisit::~InvalidationVisit() {
  --invalidationDepth;
}

void Operator::invalidate() {
  const InvalidationVisit visit(*this);
  if (!visit.first()) return;
  ++changeCount_;
  dirty_ = true;
  // Index loop: the list is not expected to change while invalidating, but a dependent
  // that subscribes something new must not invalidate an iterator.
  for (int32_t i = 0; i < dependents.count(); ++i) dependents[i]->invalidate();
}

int32_t Operator::typeId() const {
  return class_ != nullptr ? class_->typeId : 0;
}

void Operator::resolveLinks(ItemTable items) {
  for (Operator* p : parameterList_) p->resolveLinks(items);
}

void Operator::registerParameter(Operator* parameter) {
  parameterList_.push_back(parameter);
  parameter->dependents.append(this);
}

void Operator::connectInput(Operator* op) {
  inputs.append(op);
  op->dependents.append(this);
}

}  // namespace halvik
