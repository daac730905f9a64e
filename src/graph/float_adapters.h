// Float2Adapter / Float3Adapter / Float4Adapter: gather two, three or four independently
// computed floats (the adapter's inputs) so that a vector parameter linked to the adapter
// takes its components from them, input i feeding component i through output i. Four
// outputs serve a 4-vector or a colour (whose channels take the floats rounded, as an Int
// parameter takes a float).
//
// A change of an input invalidates the adapter, which passes the change on through its
// outputs (to the vector components subscribed to them), not through its own dependents.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"

namespace halvik {

// One output of an adapter: the value of the owner's input of the same index, passed
// through (computed when dirty, not stored); 0.0 when the owner has no such input.
class FloatAdapter : public FloatOperator {
 public:
  FloatAdapter(Operator* owner, int32_t index)
      : FloatOperator(nullptr, "output", 0.0f), owner_(owner), index_(index) {}

  float value() override;
  // The owner's input of the same index (so walks over the graph pass through the output).
  std::vector<Operator*> parameters() const override;

  int32_t index() const { return index_; }

 private:
  Operator* owner_;
  int32_t index_;
};

template <int N>
class FloatAdapterBase : public Operator {
 public:
  static constexpr int kFloatOutputs = N;

  // Computes each output.
  void compute() override;
  // changeCount + 1 and dirty, then every output in index order; the adapter's own
  // dependents are not walked.
  void invalidate() override;
  std::vector<Operator*> parameters() const override { return {}; }

  int floatOutputCount() const override { return N; }
  FloatOperator* floatOutput(int i) override {
    return i >= 0 && i < N ? &outputs_[size_t(i)] : nullptr;
  }
  FloatAdapter& output(int i) { return outputs_[size_t(i)]; }

 protected:
  FloatAdapterBase();

 private:
  std::array<FloatAdapter, N> outputs_;
};

class Float2Adapter : public FloatAdapterBase<2> {
 public:
  static constexpr int32_t kTypeId = 5;
  static constexpr const char* kClassName = "Float2Adapter";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"x", OperatorFamily::Float, InputSlot::One},
                                          {"y", OperatorFamily::Float, InputSlot::One}};

  Float2Adapter() { bindClass(*this); }
};

class Float3Adapter : public FloatAdapterBase<3> {
 public:
  static constexpr int32_t kTypeId = 6;
  static constexpr const char* kClassName = "Float3Adapter";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"x", OperatorFamily::Float, InputSlot::One},
                                          {"y", OperatorFamily::Float, InputSlot::One},
                                          {"z", OperatorFamily::Float, InputSlot::One}};

  Float3Adapter() { bindClass(*this); }
};

class Float4Adapter : public FloatAdapterBase<4> {
 public:
  static constexpr int32_t kTypeId = 1020;
  static constexpr const char* kClassName = "Float4Adapter";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"x", OperatorFamily::Float, InputSlot::One},
                                          {"y", OperatorFamily::Float, InputSlot::One},
                                          {"z", OperatorFamily::Float, InputSlot::One},
                                          {"w", OperatorFamily::Float, InputSlot::One}};

  Float4Adapter() { bindClass(*this); }
};

extern template class FloatAdapterBase<2>;
extern template class FloatAdapterBase<3>;
extern template class FloatAdapterBase<4>;

}  // namespace halvik
