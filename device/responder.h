// The device's side of the wire: a request frame in, the reply frame out,
// read and built with the command layouts and the variables' wire types.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "device/device.h"
#include "device/frame.h"
#include "device/wire.h"

namespace zeb::device {

class Responder {
public:
    Responder(Device& device, wire::Types types) : device_(device), types_(std::move(types)) {}

    struct Answer {
        std::vector<std::uint8_t> frame;  // empty: no answer (not this device's frame)
        frame::Fault fault = frame::Fault::None;
        bool foreign = false;  // a frame for another address, or not a request
    };
    Answer answer(std::span<const std::uint8_t> request);

    const wire::Types& types() const { return types_; }
    std::array<std::uint8_t, 5> address() const;
    std::uint8_t pollingAddress() const;

private:
    // The transaction's layout with the parameter that the request names
    // bound to the element field of an array-member command.
    TransactionLayout bound(const CommandLayout& c, const TransactionLayout& t, std::span<const std::uint8_t> data);
    std::optional<std::int64_t> image(const char* name) const;

    Device& device_;
    wire::Types types_;
};

}  // namespace zeb::device
