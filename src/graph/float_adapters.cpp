// The vector adapters and their outputs.
#include "graph/float_adapters.h"

#include <utility>

namespace halvik {

float FloatAdapter::value() {
  if (owner_->inputs.count() <= index_) return 0.0f;
  FloatOperator* source = owner_->inputs[index_]->asFloatOperator();
  return source != nullptr ? source->value() : 0.0f;
}

std::vector<Operator*> FloatAdapter::parameters() const {
  if (owner_->inputs.count() <= index_) return {};
  return {owner_->inputs[index_]};
}

namespace {
template <size_t... I>
std::array<FloatAdapter, sizeof...(I)> makeOutputs(Operator* owner, std::index_sequence<I...>) {
  return {FloatAdapter(owner, int32_t(I))...};
}
}  // namespace

template <int N>
FloatAdapterBase<N>::FloatAdapterBase()
    : outputs_(makeOutputs(this, std::make_index_sequence<size_t(N)>())) {}

template <int N>
void FloatAdapterBase<N>::compute() {
  for (FloatAdapter& output : outputs_) output.compute();
  markClean();
}

template <int N>
void FloatAdapterBase<N>::invalidate() {
  // A source wired to two slots reaches the adapter twice in one change; the second visit stops
  // here. The visit stays open through the loop, keeping the walk below in the same change.
  const InvalidationVisit visit(*this);
  if (!visit.first()) return;
  markChanged();
  for (FloatAdapter& output : outputs_) output.invalidate();
}

// The header declares these extern, so another size needs a line in both places.
template class FloatAdapterBase<2>;
template class FloatAdapterBase<3>;
template class FloatAdapterBase<4>;

}  // namespace halvik
