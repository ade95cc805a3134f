/*
 * Judges one whole client message against the state of its session and builds the answer, if one
 * is due. handle drops what needs no answer, checks version and length, then branches on the
 * message id: initiate opens a session, and a pass-through body goes to the responder. Each
 * session brings its own SessionState, but primaryTaken_ is shared by the sessions of one Service,
 * so a session that ends has to go through ended to free the primary place.
 */
#include "device/hartip_service.h"

#include <algorithm>

namespace zeb::device::hartip {

std::vector<std::uint8_t> Service::reply(std::uint8_t type, std::uint8_t id, std::uint8_t status,
                                         std::uint16_t sequence, std::span<const std::uint8_t> body) {
    Header h;
    h.type = type;
    h.id = id;
    h.status = status;
    h.sequence = sequence;
    return message(h, body);
}

void Service::ended(SessionState& s) {
    // This must come before the reset, which clears the flags tested here. A second call finds the
    // session closed and frees nothing.
    if (s.open && s.primary) primaryTaken_ = false;
    s = SessionState{};
}

Service::Result Service::initiate(SessionState& s, const Header& h, std::span<const std::uint8_t> body,
                                  bool sessionsFull) {
    const auto answer = [&](std::uint8_t status, std::span<const std::uint8_t> b = {}) {
        return Result{reply(kResponse, kSessionInitiate, status, h.sequence, b), false};
    };
    if (body.size() < 5) return answer(kTooFewBytes);
    if (body[0] > 1) return answer(kInvalidSelection);
    if (s.open) return answer(kSessionExists);
    // From here on a refusal also closes, while the ones above leave the client free to go on. The
    // state stays closed, so a later call of ended cannot free a primary place that another
    // session holds.
    if (sessionsFull) return Result{reply(kResponse, kSessionInitiate, kAllSessionsInUse, h.sequence), true};
    const bool primary = body[0] == 1;
    if (primary && primaryTaken_) {
        const std::uint8_t code[] = {kPrimaryUnavailable};
        return Result{reply(kError, kSessionInitiate, 0, h.sequence, code), true};
    }
    const std::uint32_t asked =
        std::uint32_t{body[1]} << 24 | std::uint32_t{body[2]} << 16 | std::uint32_t{body[3]} << 8 | body[4];
    // With the default limits a wish for 500 ms becomes 1000, and the answer is kSetToNearest with
    // 1000 in its body.
    const std::uint32_t used = std::clamp(asked, limits_.minInactivityMs, limits_.maxInactivityMs);
    s.open = true;
    s.primary = primary;
    s.inactivityMs = used;
    if (primary) primaryTaken_ = true;
    return answer(used == asked ? kSuccess : kSetToNearest, initiateBody(primary, used));
}

Service::Result Service::handle(SessionState& s, std::span<const std::uint8_t> message, bool sessionsFull) {
    auto h = readHeader(message);
    // Without a whole header there is nothing to answer to.
    if (!h) return {};
    // Answers and notifications are not for a server.
    if (h->type != kRequest) return {};
    // The answer carries kVersion rather than the client's version, because reply starts from a
    // default Header.
    if (h->version != kVersion) return {reply(kResponse, h->id, kVersionNotSupported, h->sequence), false};
    // Any mismatch gets this status, a message longer than its count included.
    if (h->byteCount != message.size()) return {reply(kResponse, h->id, kTooFewBytes, h->sequence), false};
    const auto body = message.subspan(kHeaderSize);
    switch (h->id) {
        case kSessionInitiate:
            return initiate(s, *h, body, sessionsFull);
        case kSessionClose: {
            // Leaving the switch leads to the kSessionClosed error below.
            if (!s.open) break;
            ended(s);
            return {reply(kResponse, kSessionClose, kSuccess, h->sequence), true};
        }
        case kKeepAlive:
            if (!s.open) break;
            return {reply(kResponse, kKeepAlive, kSuccess, h->sequence), false};
        case kPassThrough: {
            if (!s.open) break;
            Responder::Answer a = responder_.answer(body);
            // A reply frame that reports a communication error also counts as success here, since
            // the message itself was delivered.
            if (!a.frame.empty()) return {reply(kResponse, kPassThrough, kSuccess, h->sequence, a.frame), false};
            // A frame too short to hold an address, or for no device here.
            const std::uint8_t status = a.fault == frame::Fault::Truncated ? kTooFewBytes : kInvalidSelection;
            return {reply(kResponse, kPassThrough, status, h->sequence), false};
        }
        default:
            return {reply(kResponse, h->id, kInvalidSelection, h->sequence), false};
    }
    // A session message outside a session.
    const std::uint8_t code[] = {kSessionClosed};
    return {reply(kError, h->id, 0, h->sequence, code), false};
}

}  // namespace zeb::device::hartip
