// The device's side of HART-IP, without sockets: one whole message of a
// client's session in, the messages to send back out. The transport (one
// session per TCP connection, or per UDP client address) lives with the
// server; the rules of sessions and messages live here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "device/hartip.h"
#include "device/responder.h"

namespace zeb::device::hartip {

struct SessionState {
    bool open = false;
    bool primary = false;
    std::uint32_t inactivityMs = 0;
};

struct ServiceLimits {
    std::uint32_t minInactivityMs = 1000;
    std::uint32_t maxInactivityMs = 600000;
};

class Service {
public:
    Service(Responder& responder, ServiceLimits limits = {}) : responder_(responder), limits_(limits) {}

    struct Result {
        std::vector<std::uint8_t> out;  // empty: nothing to send
        bool close = false;             // the session ends after `out`
    };
    // `sessionsFull`: no further session may open.
    Result handle(SessionState& s, std::span<const std::uint8_t> message, bool sessionsFull);
    // The session ends without a close message (inactivity, dropped).
    void ended(SessionState& s);

    // A whole message of `type` and `id` answering `sequence`.
    static std::vector<std::uint8_t> reply(std::uint8_t type, std::uint8_t id, std::uint8_t status,
                                           std::uint16_t sequence, std::span<const std::uint8_t> body = {});

private:
    Result initiate(SessionState& s, const Header& h, std::span<const std::uint8_t> body, bool sessionsFull);

    Responder& responder_;
    ServiceLimits limits_;
    bool primaryTaken_ = false;
};

}  // namespace zeb::device::hartip
