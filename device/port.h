// What a host talks to: one request in, one reply out. The simulated device
// answers in memory; a device on the wire answers through HART-IP. A host
// cannot tell them apart except by time.
#pragma once

#include "device/model.h"

namespace zeb::device {

class Port {
public:
    virtual ~Port() = default;
    // Throws std::runtime_error when the device cannot be reached or its
    // answer cannot be read.
    virtual Reply handle(const Request& request) = 0;
};

}  // namespace zeb::device
