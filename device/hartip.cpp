/*
 * Converts HART-IP headers between bytes and Header and joins a header and a body into one
 * message, with numbers sent high byte first. readHeader checks only that eight bytes are there;
 * judging version, type and byte count is left to the caller.
 */
#include "device/hartip.h"

#include <algorithm>

namespace zeb::device::hartip {

std::optional<Header> readHeader(std::span<const std::uint8_t> b) {
    if (b.size() < kHeaderSize) return std::nullopt;
    Header h;
    h.version = b[0];
    h.type = b[1];
    h.id = b[2];
    h.status = b[3];
    // Bytes 01 02 give 0x0102, which is 258.
    h.sequence = static_cast<std::uint16_t>(b[4] << 8 | b[5]);
    h.byteCount = static_cast<std::uint16_t>(b[6] << 8 | b[7]);
    return h;
}

std::vector<std::uint8_t> message(Header h, std::span<const std::uint8_t> body) {
    // Replaces whatever count the caller set, so that it covers header and body: a 5-byte body
    // gives 13.
    h.byteCount = static_cast<std::uint16_t>(kHeaderSize + body.size());
    const std::uint8_t head[kHeaderSize] = {h.version,
                                            h.type,
                                            h.id,
                                            h.status,
                                            static_cast<std::uint8_t>(h.sequence >> 8),
                                            static_cast<std::uint8_t>(h.sequence),
                                            static_cast<std::uint8_t>(h.byteCount >> 8),
                                            static_cast<std::uint8_t>(h.byteCount)};
    std::vector<std::uint8_t> out(kHeaderSize + body.size());
    std::copy(head, head + kHeaderSize, out.begin());
    std::copy(body.begin(), body.end(), out.begin() + kHeaderSize);
    return out;
}

std::vector<std::uint8_t> initiateBody(bool primary, std::uint32_t ms) {
    // Five bytes in all; a primary host asking for 30000 ms sends 01 00 00 75 30.
    return {static_cast<std::uint8_t>(primary ? 1 : 0), static_cast<std::uint8_t>(ms >> 24),
            static_cast<std::uint8_t>(ms >> 16), static_cast<std::uint8_t>(ms >> 8), static_cast<std::uint8_t>(ms)};
}

}  // namespace zeb::device::hartip
