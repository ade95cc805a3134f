/*
 * Answers a request frame on behalf of the device. answer parses the frame, checks that it is
 * meant for this device, picks the transaction that the data fits, passes the decoded values to
 * device_ and encodes the values it returns into a reply frame. Address and status are looked up
 * in the device's image each time, so a changed polling address counts from the next frame on. For
 * array-member commands bound first puts the parameter's name into the layout, because the
 * element's size is found by that name.
 */
#include "device/responder.h"

namespace zeb::device {

namespace {

// Communication-error bits of a reply's first byte.
constexpr std::uint8_t kParityChecksum = 0x08, kBufferOverflow = 0x02;
constexpr std::uint8_t kDeviceSpecific = 6;

int groupOf(std::int16_t command) {
    if (command == 174 || command == 175) return 1;
    if (command == 176 || command == 177) return 2;
    return 0;
}

// Keeps at most the first `last` fields; a shorter list stays as it is.
std::vector<Field> without(std::vector<Field> fields, std::size_t last) {
    fields.resize(fields.size() > last ? last : fields.size());
    return fields;
}

}  // namespace

// Gives nothing for a name that the image lacks, for a value that is not a number, and for one
// below 0 or from 2^32 up. The callers here then use 0.
std::optional<std::int64_t> Responder::image(const char* name) const {
    auto it = device_.image().find(name);
    if (it == device_.image().end()) return std::nullopt;
    auto n = it->second.number();
    // Whole numbers of the identity's size only.
    if (!n || !(*n >= 0 && *n < 4294967296.0)) return std::nullopt;
    return static_cast<std::int64_t>(*n);
}

std::array<std::uint8_t, 5> Responder::address() const {
    return frame::longAddress(static_cast<std::uint8_t>(image("manufacturer_id").value_or(0)),
                              static_cast<std::uint8_t>(image("device_type").value_or(0)),
                              static_cast<std::uint32_t>(image("device_id").value_or(0)));
}

std::uint8_t Responder::pollingAddress() const {
    return static_cast<std::uint8_t>(image("polling_address").value_or(0) & 0x3F);
}

TransactionLayout Responder::bound(const CommandLayout& c, const TransactionLayout& t,
                                   std::span<const std::uint8_t> data) {
    TransactionLayout out = t;
    const int group = groupOf(c.number);
    // Other commands keep their layout unchanged. The tests for empty lists also make the back()
    // calls below valid.
    if (group == 0 || t.request.empty() || t.reply.empty()) return out;
    // Index and sub-index come before the element (and its unit byte).
    wire::Decoded head = wire::decode(without(t.request, 2), data, types_);
    std::string name;
    // Fewer than two values means that the data ended early. The name then stays empty, just as it
    // does for a pair that the tables do not hold.
    if (head.values.size() == 2) {
        auto number = head.values[0].number(), sub = head.values[1].number();
        auto table = device_.description().parameters.find({group, static_cast<int>(sub.value_or(-1))});
        if (number && table != device_.description().parameters.end())
            if (auto p = table->second.find(static_cast<std::int32_t>(*number)); p != table->second.end())
                name = p->second;
    }
    // An empty name is assigned as well: a plain element then has no known size, and decode stops
    // in front of it.
    if (c.operation == 1) out.request.back().name = name;
    out.reply.back().name = name;
    return out;
}

Responder::Answer Responder::answer(std::span<const std::uint8_t> bytes) {
    Answer a;
    frame::Parsed p = frame::parse(bytes);
    a.fault = p.fault;
    // A frame that cannot be read, or is not a request, has no address to
    // answer to.
    if (p.fault == frame::Fault::Delimiter || p.fault == frame::Fault::Truncated) return a;
    // Read the address again from the raw bytes for a frame whose byte
    // count or check byte is bad.
    frame::Frame& f = p.frame;
    // parse returned an empty frame with the fault, but it had already made sure that address and
    // command are there, so these indexes stay inside the input.
    if (p.fault != frame::Fault::None) {
        f.longAddress = (bytes[0] & frame::kLongAddress) != 0;
        f.type = bytes[0] & 7;
        const std::size_t n = f.longAddress ? 5 : 1;
        f.address.assign(bytes.begin() + 1, bytes.begin() + 1 + static_cast<std::ptrdiff_t>(n));
        f.command = bytes[1 + n];
    }
    const auto own = address();
    // A short address is answered for command 0 only, and just its low six bits count: polling
    // address 5 matches the byte 0x85.
    const bool mine = f.longAddress ? frame::sameDevice(f.address, own)
                                    : (f.command == 0 && (f.address[0] & 0x3F) == pollingAddress());
    if (f.type != frame::kToDevice || !mine) {
        a.foreign = true;
        return a;
    }
    frame::Frame reply;
    reply.type = frame::kFromDevice;
    reply.longAddress = f.longAddress;
    reply.address = f.address;
    // The rest of the address goes back as it came, host bit included.
    reply.address[0] = static_cast<std::uint8_t>(reply.address[0] & ~frame::kBurstMode);
    reply.command = f.command;
    // Looked up at each call, so that a call after device_.handle gives the status that the
    // request left behind.
    const auto status = [&] { return static_cast<std::uint8_t>(image("device_status").value_or(0)); };
    if (p.fault != frame::Fault::None) {
        // A bad check byte gives 0x88, a wrong byte count 0x82. The device never sees such a
        // request.
        const std::uint8_t comm =
            frame::kCommError | (p.fault == frame::Fault::CheckByte ? kParityChecksum : kBufferOverflow);
        reply.data = {comm, status()};
        a.frame = frame::build(reply);
        return a;
    }

    // A command without a layout still goes to the device, as transaction 0 without values.
    Request request{f.command, 0, {}, nullptr};
    const CommandLayout* c = device_.command(f.command);
    TransactionLayout layout;
    if (c) {
        // The transaction whose constants the request carries; with none,
        // the first one.
        request.transaction = -1;
        // If no transaction fits, the device gets number -1 without values, and the layout stays
        // empty.
        for (const auto& t : c->transactions) {
            TransactionLayout b = bound(*c, t, f.data);
            // decode stops where the data ends, so only constants that arrived are compared; a
            // request without data fits the first transaction.
            wire::Decoded d = wire::decode(b.request, f.data, types_);
            bool fits = true;
            for (std::size_t i = 0; i < d.values.size(); ++i)
                if (b.request[i].constant && d.values[i].number() != std::optional<double>(b.request[i].value))
                    fits = false;
            // A lone transaction is taken even when a constant differs.
            if (!fits && c->transactions.size() > 1) continue;
            // An element that names no parameter: the device says so.
            if (d.values.size() + 1 == b.request.size() && b.request.back().name.empty() && groupOf(c->number))
                d.values.emplace_back();
            request.transaction = t.number;
            request.values = std::move(d.values);
            layout = std::move(b);
            break;
        }
    }
    Reply r = device_.handle(request);
    // The device's values start with the response code and the device status. If it returns the
    // code alone, the status comes from the image.
    reply.data = {r.code(),
                  r.values.size() > 1 ? static_cast<std::uint8_t>(r.values[1].number().value_or(0)) : status()};
    if (r.values.size() > 2 && layout.reply.size() >= 2) {
        // Fields and values both drop their first two entries, already written above, so that they
        // stay paired by position.
        std::vector<Field> fields(layout.reply.begin() + 2, layout.reply.end());
        std::vector<Var> values(r.values.begin() + 2, r.values.end());
        try {
            auto body = wire::encode(fields, values, types_);
            reply.data.insert(reply.data.end(), body.begin(), body.end());
        } catch (const wire::EncodeError&) {
            // The image holds a value that its field cannot carry.
            reply.data = {kDeviceSpecific, status()};
        }
    }
    a.frame = frame::build(reply);
    return a;
}

}  // namespace zeb::device
