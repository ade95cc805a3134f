// HART-IP messages: an 8-byte header (version, message type, message id,
// status, sequence number, byte count of the whole message), then the body.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zeb::device::hartip {

inline constexpr std::uint16_t kDefaultPort = 5094;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint8_t kVersion = 1;

enum MessageType : std::uint8_t { kRequest = 0, kResponse = 1, kPublish = 2, kError = 3, kNak = 15 };
enum MessageId : std::uint8_t { kSessionInitiate = 0, kSessionClose = 1, kKeepAlive = 2, kPassThrough = 3 };

// Status codes of a response header.
enum Status : std::uint8_t {
    kSuccess = 0,
    kInvalidSelection = 2,  // unknown message id
    kTooFewBytes = 5,       // a body shorter than the message needs
    kSetToNearest = 8,      // warning: the server uses another inactivity time
    kVersionNotSupported = 14,
    kAllSessionsInUse = 15,  // no session is free
    kSessionExists = 16,     // the client already has a session
};

// Error-message codes.
enum ErrorCode : std::uint8_t { kSessionClosed = 0, kPrimaryUnavailable = 1, kServiceUnavailable = 2 };

struct Header {
    std::uint8_t version = kVersion;
    std::uint8_t type = kRequest;
    std::uint8_t id = kPassThrough;
    std::uint8_t status = 0;
    std::uint16_t sequence = 0;
    std::uint16_t byteCount = kHeaderSize;
};

// The header of a message that starts `bytes`, if there are 8 bytes.
std::optional<Header> readHeader(std::span<const std::uint8_t> bytes);

// A whole message.
std::vector<std::uint8_t> message(Header h, std::span<const std::uint8_t> body);

// The session-initiate body: host type (1 primary), inactivity close time in ms.
std::vector<std::uint8_t> initiateBody(bool primary, std::uint32_t inactivityMs);

}  // namespace zeb::device::hartip
