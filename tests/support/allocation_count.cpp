// The replaced operator new and delete behind AllocationCount. Every form of new ends in
// malloc or posix_memalign and every delete in free, so sanitizers see matching pairs.
#include "support/allocation_count.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Plain thread-local integers: reading them allocates nothing.
thread_local int64_t allocations = 0;
// How many AllocationCount objects are alive on this thread. A number rather than a flag, so
// counting goes on when an inner count ends inside an outer one.
thread_local int openCounts = 0;

void* allocate(std::size_t size) {
  // Counted before malloc, so a request that then fails counts too.
  if (openCounts > 0) ++allocations;
  // malloc(0) may return null, which the check below would take for a failure, while new must give
  // a non-null pointer even for size 0.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  if (openCounts > 0) ++allocations;
  // posix_memalign only accepts multiples of sizeof(void*): with 8-byte pointers an alignment of 4
  // is raised to 8, and 64 stays 64.
  const std::size_t align = std::max(std::size_t(alignment), sizeof(void*));
  void* p = nullptr;
  if (posix_memalign(&p, align, size == 0 ? 1 : size) != 0) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace halvik::test {

// The running total is never reset: if it stands at 5 here and three allocations follow, count()
// gives 8 - 5 = 3. Nested counts therefore don't disturb each other.
AllocationCount::AllocationCount() : start_(allocations) {
  ++openCounts;
}

AllocationCount::~AllocationCount() {
  --openCounts;
}

int64_t AllocationCount::count() const {
  // Meaningful only on the thread that constructed the object, since the total is per thread.
  return allocations - start_;
}

}  // namespace halvik::test

// Every replaceable form, so none is left to a library (a sanitizer's, say) whose allocator
// would then meet our free.
void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the program, so failure becomes null here.
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& tag) noexcept {
  return operator new(size, alignment, tag);
}

void operator delete(void* p) noexcept {
  // free accepts null, as delete must. Releases leave the total unchanged.
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  // Memory from posix_memalign goes back through plain free, so the alignment isn't needed.
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
