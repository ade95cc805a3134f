// Counts of what keeps the library in use: live objects and factory locks.
#pragma once

#include <atomic>
#include <string>

namespace zeb::shell {

std::atomic<long>& liveObjects();
std::atomic<long>& serverLocks();

// The real path of this library file, as the runtime finds it.
std::string libraryPath();

// Held by every object the library hands out.
struct LiveObject {
    LiveObject() { ++liveObjects(); }
    LiveObject(const LiveObject&) : LiveObject() {}
    LiveObject& operator=(const LiveObject&) = default;
    ~LiveObject() { --liveObjects(); }
};

}  // namespace zeb::shell
