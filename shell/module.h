// Counts of what keeps the library in use: live objects and factory locks.
#pragma once

#include <atomic>
#include <string>

namespace zeb::shell {

std::atomic<long>& liveObjects();
std::atomic<long>& serverLocks();

// The real path of this library file, as the runtime finds it.
std::string libraryPath();

// Counts an object that the library hands out while it lives. Every such
// class names it as its first base: bases are destroyed last, so the count
// drops only after the object's own destructor and all its members are done.
struct LiveObject {
    LiveObject() { ++liveObjects(); }
    LiveObject(const LiveObject&) : LiveObject() {}
    LiveObject& operator=(const LiveObject&) = default;
    ~LiveObject() { --liveObjects(); }
};

// Takes one factory lock, or gives one back; never below zero.
void lockServer(bool lock);

}  // namespace zeb::shell
