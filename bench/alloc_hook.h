// Counts the heap allocations that the component's own code makes.
//
// The benchmark binary replaces the global operator new. While counting is
// on (on this thread), each allocation is attributed by its call stack: the
// innermost frame outside the C and C++ runtime libraries decides. A frame in
// the component's library counts; a frame anywhere else (the kernel, the
// component runtime that makes the kernel's texts and variants) does not.
// So the kernel objects and texts that the component asks the kernel for are
// not counted, and the component's own temporaries are.
#pragma once

#include <cstdint>

namespace zeb::bench {

// Finds the component's library among the loaded ones; false when it is not
// loaded. Call after loading it, before counting.
bool locateComponent();

// Counting on this thread, from zero.
void startCounting();
// Stops counting; the number of the component's own allocations since start.
std::uint64_t stopCounting();

}  // namespace zeb::bench
