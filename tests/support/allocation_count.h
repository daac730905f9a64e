// Counts the heap allocations a stretch of code makes, for the checks that a routine run per
// frame, step or pixel allocates nothing once it has its room. Linking allocation_count.cpp
// replaces the program's operator new and delete with plain forwards to malloc and free, so
// every allocation of the counting thread is seen, the standard library's included.
#pragma once

#include <cstdint>

namespace halvik::test {

// Counts the allocations of the calling thread from construction to destruction.
class AllocationCount {
 public:
  AllocationCount();
  ~AllocationCount();
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;

  int64_t count() const;

 private:
  int64_t start_;
};

}  // namespace halvik::test
