// Gives an operator made in a test the payload in a reader, as the loader gives a node its
// payload: a class described in the catalogue reads its records through its description, a
// curve its curve record, a lone value its value record, and anything else the value record
// of each of its parameters in turn. A record cut off by the end of the data is not stored.
#pragma once

#include <vector>

#include "graph/animation.h"
#include "graph/operator.h"
#include "graph/operator_class.h"
#include "graph/payload.h"
#include "graph/stream_reader.h"
#include "graph/value_operators.h"

namespace halvik::test {

inline void loadPayload(Operator& op, StreamReader& reader) {
  if (auto* curve = dynamic_cast<AnimationOperator*>(&op)) {
    AnimationRecord record;
    if (readAnimationRecord(reader, record)) curve->apply(record);
    return;
  }
  if (const OperatorClass* description = op.operatorClass()) {
    std::vector<PayloadItem> items;
    if (!readPayload(reader, *description, items) && !items.empty()) items.pop_back();
    description->apply(op, items);
    return;
  }
  if (auto* value = dynamic_cast<ValueOperator*>(&op)) {
    ValueRecord record;
    if (readValueRecord(reader, value->kind(), record)) value->apply(record);
    return;
  }
  for (Operator* parameter : op.parameters()) loadPayload(*parameter, reader);
}

}  // namespace halvik::test
