// The HART token-passing frame without preambles:
// delimiter | address (1 or 5 bytes) | command | byte count | data | check byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zeb::device::frame {

// Frame types in the delimiter's low three bits.
inline constexpr std::uint8_t kBurst = 1, kToDevice = 2, kFromDevice = 6;
inline constexpr std::uint8_t kLongAddress = 0x80;
// Address bits: the primary host, and a device in burst mode.
inline constexpr std::uint8_t kPrimaryHost = 0x80, kBurstMode = 0x40;
// The first data byte of a reply with bit 7 set reports a communication
// error; its other bits say which.
inline constexpr std::uint8_t kCommError = 0x80;

struct Frame {
    std::uint8_t type = kToDevice;
    bool longAddress = true;
    // A short address is one byte (host, burst, polling address 0-63); a
    // long one five (host and burst bits over the manufacturer's low six
    // bits, device type, device id).
    std::vector<std::uint8_t> address;
    std::uint8_t command = 0;
    std::vector<std::uint8_t> data;
};

std::vector<std::uint8_t> build(const Frame& f);

enum class Fault { None, Delimiter, Truncated, ByteCount, CheckByte };
const char* describe(Fault f);

struct Parsed {
    Fault fault = Fault::None;
    Frame frame;
};
// Reads one whole frame that fills `bytes` exactly.
Parsed parse(std::span<const std::uint8_t> bytes);

// The long address of a device from the data of its command 0 reply
// (response code and status first, then 254, manufacturer, device type, ...
// and the three-byte device id at data bytes 11 to 13), or nothing.
std::optional<std::array<std::uint8_t, 5>> longAddressFrom(std::span<const std::uint8_t> command0Data);
// The same from the parts.
std::array<std::uint8_t, 5> longAddress(std::uint8_t manufacturer, std::uint8_t deviceType, std::uint32_t deviceId);

// Whether two addresses name the same device, whatever their host and burst bits.
bool sameDevice(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace zeb::device::frame
