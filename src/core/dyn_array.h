// DynArray: the growable array used for every list of the engine (inputs, dependents,
// time receivers, tracks, sample points ...). It wraps std::vector but keeps the engine's
// own growth rule, so capacities (and with them the moments of reallocation) are the same
// on every platform: room for 32 elements at first, doubled once whenever an insertion
// finds fewer than two free slots.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace halvik {

template <class T>
class DynArray {
 public:
  static constexpr int32_t kInitialCapacity = 32;

  DynArray() { items_.reserve(kInitialCapacity); }
  DynArray(const DynArray& other) : items_() {
    items_.reserve(other.items_.capacity());
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    capacity_ = other.capacity_;
  }
  DynArray& operator=(const DynArray& other) {
    if (this != &other) {
      DynArray copy(other);
      swap(copy);
    }
    return *this;
  }
  DynArray(DynArray&&) noexcept = default;
  DynArray& operator=(DynArray&&) noexcept = default;

  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  bool empty() const { return items_.empty(); }
  // Capacity in elements (the byte capacity is this times the element size).
  int32_t capacity() const { return capacity_; }

  T& operator[](int32_t index) {
    assert(index >= 0 && index < count());
    return items_[static_cast<size_t>(index)];
  }
  const T& operator[](int32_t index) const {
    assert(index >= 0 && index < count());
    return items_[static_cast<size_t>(index)];
  }

  void insert(int32_t index, T element) {
    assert(index >= 0 && index <= count());
    growIfNeeded();
    items_.insert(items_.begin() + index, std::move(element));
  }
  void append(T element) {
    growIfNeeded();
    items_.push_back(std::move(element));
  }
  void removeAt(int32_t index) {
    assert(index >= 0 && index < count());
    items_.erase(items_.begin() + index);
  }
  // Removes the first element equal to value; later elements move down. Returns whether found.
  bool removeFirst(const T& value) {
    for (int32_t i = 0; i < count(); ++i) {
      if (items_[static_cast<size_t>(i)] == value) {
        removeAt(i);
        return true;
      }
    }
    return false;
  }
  // Empties the list and keeps its room (no allocation on later appends).
  void clear() { items_.clear(); }

  T* data() { return items_.data(); }
  const T* data() const { return items_.data(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  void swap(DynArray& other) noexcept {
    items_.swap(other.items_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  // Before every insertion: if count >= capacity - 1, the capacity doubles (once).
  void growIfNeeded() {
    if (count() >= capacity_ - 1) {
      capacity_ *= 2;
      items_.reserve(static_cast<size_t>(capacity_));
    }
  }

  std::vector<T> items_;
  int32_t capacity_ = kInitialCapacity;
};

}  // namespace halvik
