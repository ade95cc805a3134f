// Counts of what keeps the library in use (live objects and factory locks),
// and what the library knows of itself on its platform: its file, its folder
// and its icons.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "kernel/com.h"

namespace zeb::shell {

std::atomic<long>& liveObjects();
std::atomic<long>& serverLocks();

// The real path of this library file, as the platform finds it.
std::string libraryPath();

// The folder this library was loaded from, without a closing separator.
std::string libraryFolder();

// A new picture object holding one of the library's icons (res::kDeviceIcon,
// res::kManufacturerIcon).
Ptr<IPicture> iconPicture(std::int32_t id);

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
