/*
 * Turns a Frame into wire bytes and back, and composes and compares device addresses. build and
 * parse mirror each other and share checkByte. parse tests in a fixed order (delimiter, least
 * length, byte count, check byte) and returns an empty frame with the first fault it meets, so the
 * fault tells a caller how much of the raw input can still be read. Nothing is kept between calls.
 */
#include "device/frame.h"

namespace zeb::device::frame {

namespace {

std::uint8_t checkByte(std::span<const std::uint8_t> bytes) {
    std::uint8_t x = 0;
    for (std::uint8_t b : bytes) x ^= b;
    return x;
}

}  // namespace

// The flag, not the address length, sets bit 7, so the caller must give five address bytes with
// longAddress and one without it. The data may hold at most 255 bytes, as its length goes into one
// byte.
std::vector<std::uint8_t> build(const Frame& f) {
    std::vector<std::uint8_t> out;
    out.reserve(f.address.size() + f.data.size() + 4);
    out.push_back(static_cast<std::uint8_t>((f.longAddress ? kLongAddress : 0) | (f.type & 7)));
    out.insert(out.end(), f.address.begin(), f.address.end());
    out.push_back(f.command);
    out.push_back(static_cast<std::uint8_t>(f.data.size()));
    out.insert(out.end(), f.data.begin(), f.data.end());
    // Covers everything written so far, so it has to come last.
    out.push_back(checkByte(out));
    return out;
}

const char* describe(Fault f) {
    switch (f) {
        case Fault::None:
            return "no fault";
        case Fault::Delimiter:
            return "bad delimiter";
        case Fault::Truncated:
            return "truncated frame";
        case Fault::ByteCount:
            return "byte count does not match the frame";
        case Fault::CheckByte:
            return "bad check byte";
    }
    return "bad frame";
}

Parsed parse(std::span<const std::uint8_t> b) {
    Parsed p;
    if (b.empty()) return {Fault::Truncated, {}};
    const std::uint8_t delimiter = b[0];
    const std::uint8_t type = delimiter & 7;
    // No expansion bytes, asynchronous physical layer, a known frame type.
    if ((delimiter & 0x78) != 0 || (type != kBurst && type != kToDevice && type != kFromDevice))
        return {Fault::Delimiter, {}};
    p.frame.type = type;
    p.frame.longAddress = (delimiter & kLongAddress) != 0;
    const std::size_t addressSize = p.frame.longAddress ? 5 : 1;
    // The shortest frame has 9 bytes with a long address and 5 with a short one. Past this test
    // the address and command are present even when a later check fails.
    if (b.size() < 1 + addressSize + 3) return {Fault::Truncated, {}};
    p.frame.address.assign(b.begin() + 1, b.begin() + 1 + static_cast<std::ptrdiff_t>(addressSize));
    p.frame.command = b[1 + addressSize];
    const std::size_t count = b[2 + addressSize];
    // A short address and a count of 2 need exactly 3 + 1 + 2 + 1 = 7 bytes; surplus bytes are a
    // fault too.
    if (3 + addressSize + count + 1 != b.size()) return {Fault::ByteCount, {}};
    if (checkByte(b.first(b.size() - 1)) != b.back()) return {Fault::CheckByte, {}};
    p.frame.data.assign(b.begin() + 3 + static_cast<std::ptrdiff_t>(addressSize), b.end() - 1);
    return p;
}

std::array<std::uint8_t, 5> longAddress(std::uint8_t manufacturer, std::uint8_t deviceType, std::uint32_t deviceId) {
    return {static_cast<std::uint8_t>(manufacturer & 0x3F), deviceType, static_cast<std::uint8_t>(deviceId >> 16),
            static_cast<std::uint8_t>(deviceId >> 8), static_cast<std::uint8_t>(deviceId)};
}

std::optional<std::array<std::uint8_t, 5>> longAddressFrom(std::span<const std::uint8_t> d) {
    if (d.size() < 14 || d[2] != 254) return std::nullopt;
    // Device id bytes 01 02 03 become 0x010203.
    return longAddress(d[3], d[4], std::uint32_t{d[11]} << 16 | std::uint32_t{d[12]} << 8 | d[13]);
}

bool sameDevice(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size() || a.empty()) return false;
    // The top two bits of the first byte are host and burst bits, which may differ for one device.
    if ((a[0] & 0x3F) != (b[0] & 0x3F)) return false;
    for (std::size_t i = 1; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace zeb::device::frame
