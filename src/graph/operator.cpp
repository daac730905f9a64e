#include "graph/operator.h"

namespace halvik {

void Operator::invalidate() {
  ++changeCount_;
  dirty_ = true;
  // Index loop: the list is not expected to change while invalidating, but a dependent
  // that subscribes something new must not invalidate an iterator.
  for (int32_t i = 0; i < dependents.count(); ++i) dependents[i]->invalidate();
}

void Operator::load(StreamReader& reader) {
  for (Operator* p : parameterList_) p->load(reader);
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
