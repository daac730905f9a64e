// Runs work on a thread with a large stack and waits for it.
//
// The operator graph computes, invalidates and draws by recursion over its inputs and
// dependents: a chain n operators deep recurses n levels, and a project may put all of its
// 9,999 operators into one chain. That is more than the 8 MiB stack of the main thread holds
// (under the sanitizers by far), so the player and the tools run the engine on a stack of
// kEngineStackBytes. The stack is address space, not memory: pages are only touched as deep
// as a recursion really goes.
#pragma once

#include <cstddef>
#include <functional>

namespace halvik {

constexpr size_t kEngineStackBytes = size_t(1) << 30;

// Returns work's result. When no thread can be made, work runs on the calling thread.
int runOnLargeStack(const std::function<int()>& work, size_t stackBytes = kEngineStackBytes);

}  // namespace halvik
