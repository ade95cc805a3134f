/*
 * Carries requests to a device over one socket that is opened on demand. handle() encodes the
 * data, renews or replaces a session that has gone quiet, then sends through exchangeFrame(),
 * transact() and receive(). open() uses the same path for the session initiate and command 0, so
 * it sets fd_ before calling either. fd_, last_ and inactivityMs_ belong to the current session,
 * while longAddress_ and the known types outlive it. Nothing here locks this state, so calls must
 * not overlap.
 */
#include "refkernel/hartip_device.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device/frame.h"
#include "refkernel/kernel.h"
#include "refkernel/objects.h"

namespace zeb::ref {

namespace hip = device::hartip;
namespace frame = device::frame;
using Clock = std::chrono::steady_clock;

namespace {

// The largest message this host reads: a header and a long frame with
// 255 data bytes, with room to spare.
constexpr std::size_t kMaxMessage = 1024;

// Never negative, because poll() takes a negative timeout as "wait for ever"; a deadline already
// passed gives 0, a poll that only looks.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// The wait is worked out afresh after each interruption, so signals do not stretch the deadline.
// True also comes back for an error or hang-up on the socket; the send, recv or getsockopt that
// follows then reports the cause.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, remainingMs(deadline));
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

const char* errorText(std::uint8_t code) {
    switch (code) {
        case hip::kSessionClosed:
            return "the session is closed";
        case hip::kPrimaryUnavailable:
            return "the primary session is not available";
        case hip::kServiceUnavailable:
            return "the service is not available";
    }
    return "an unknown error";
}

}  // namespace

// Opens no socket: the first handle() does, so an unreachable host shows only there.
HartIpDevice::HartIpDevice(HartIpAddress address, TypeOf typeOf, HartIpOptions options)
    : address_(std::move(address)), typeOf_(std::move(typeOf)), options_(options) {}

HartIpDevice::~HartIpDevice() {
    if (fd_ < 0) return;
    // An exception that left a destructor would end the program, so a failed goodbye is swallowed
    // and the socket closed all the same.
    try {
        // Closing politely is a courtesy; a server that does not answer
        // ends the session on its inactivity time.
        options_.tries = 1;
        options_.timeout = std::chrono::milliseconds(500);
        transact(hip::kSessionClose, {});
    } catch (...) {
    }
    close();
}

void HartIpDevice::fail(const std::string& why) const {
    throw ComError{E_FAIL, "Kernel.Send", "HART-IP " + address_.text() + ": " + why};
}

// The -1 makes handle() open a new session and lets a second close() do nothing.
void HartIpDevice::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Connects, initiates the session and, the first time, learns the long address. It either leaves a
// usable session or throws with fd_ back at -1.
void HartIpDevice::open() {
    addrinfo hints{};
    hints.ai_socktype = address_.udp ? SOCK_DGRAM : SOCK_STREAM;
    addrinfo* found = nullptr;
    if (int rc = ::getaddrinfo(address_.host.c_str(), std::to_string(address_.port).c_str(), &hints, &found); rc != 0)
        fail(std::string("cannot resolve the host: ") + ::gai_strerror(rc));
    std::string why = "no address";
    // Takes the first resolved address that connects; each gets the full timeout, and `why` keeps
    // the last connect error for the message.
    for (addrinfo* ai = found; ai && fd_ < 0; ai = ai->ai_next) {
        // Non-blocking, so that connect, send and recv return at once and waitFor() alone decides
        // how long to wait.
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc < 0 && errno == EINPROGRESS) {
            // Stands as the result when the wait runs out; otherwise SO_ERROR replaces it with the
            // outcome of the connect, 0 for success.
            int err = ETIMEDOUT;
            socklen_t len = sizeof err;
            if (waitFor(fd, POLLOUT, Clock::now() + options_.timeout))
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            rc = err == 0 ? 0 : -1;
            errno = err;
        }
        if (rc == 0) {
            fd_ = fd;
        } else {
            why = std::strerror(errno);
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) fail("cannot connect: " + why);

    try {
        std::vector<std::uint8_t> body =
            transact(hip::kSessionInitiate, hip::initiateBody(true, options_.inactivityMs));
        inactivityMs_ = options_.inactivityMs;
        // The server may grant another time than the one asked for, high byte first: 00 00 EA 60
        // is 60000 ms. A shorter body leaves the asked time in force.
        if (body.size() >= 5)
            inactivityMs_ =
                std::uint32_t{body[1]} << 24 | std::uint32_t{body[2]} << 16 | std::uint32_t{body[3]} << 8 | body[4];
        // With 0, handle() would find every session expired and reconnect for each request.
        if (inactivityMs_ == 0) inactivityMs_ = options_.inactivityMs;
        // The address is kept over a reconnect, so command 0 goes out only until it has been
        // learned once. It needs the short frame, as a long one would already carry that address.
        if (!longAddress_) {
            std::vector<std::uint8_t> data = exchangeFrame(0, {}, true);
            longAddress_ = frame::longAddressFrom(data);
            if (!longAddress_) fail("the command 0 reply gives no long address");
        }
    } catch (...) {
        // No half-open session: the next request starts anew.
        close();
        throw;
    }
}

std::vector<std::uint8_t> HartIpDevice::transact(std::uint8_t id, const std::vector<std::uint8_t>& body) {
    hip::Header h;
    h.id = id;
    // All tries share one number, so a late answer to the first send still satisfies a later try.
    h.sequence = ++sequence_;
    const std::vector<std::uint8_t> msg = hip::message(h, body);
    for (int attempt = 0; attempt < options_.tries; ++attempt) {
        // A stream sends once; a retry over it only waits longer.
        if (attempt == 0 || address_.udp) {
            const Clock::time_point deadline = Clock::now() + options_.timeout;
            std::size_t sent = 0;
            // A stream may accept only part of the message; the loop sends the rest, all under one
            // deadline.
            while (sent < msg.size()) {
                // MSG_NOSIGNAL turns a connection the peer has closed into an error here instead
                // of a SIGPIPE that would end the process.
                ssize_t n = ::send(fd_, msg.data() + sent, msg.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    if (!waitFor(fd_, POLLOUT, deadline)) fail("cannot send: timed out");
                    continue;
                }
                if (n < 0) fail(std::string("cannot send: ") + std::strerror(errno));
                sent += static_cast<std::size_t>(n);
            }
        }
        // Only silence leads to another try; a refusal or broken message throws out of receive()
        // at once. With the defaults, silence costs about 3 x 2000 ms.
        if (auto answer = receive(h.sequence, Clock::now() + options_.timeout)) {
            last_ = Clock::now();
            return *answer;
        }
    }
    throw ComError{E_FAIL, "Kernel.Send",
                   "no answer from " + address_.text() + " after " + std::to_string(options_.tries) +
                       (options_.tries == 1 ? " try" : " tries")};
}

// Returns the body of the response with this sequence number, or nothing at the deadline. Skipped
// messages do not extend the deadline.
std::optional<std::vector<std::uint8_t>> HartIpDevice::receive(std::uint16_t sequence, Clock::time_point deadline) {
    std::vector<std::uint8_t> buf;
    for (;;) {
        buf.clear();
        if (address_.udp) {
            if (!waitFor(fd_, POLLIN, deadline)) return std::nullopt;
            // Room for the largest datagram, since recv() drops whatever does not fit.
            buf.resize(65536);
            ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n < 0) fail(std::string("cannot receive: ") + std::strerror(errno));
            buf.resize(static_cast<std::size_t>(n));
        } else {
            // First the header alone, then as many bytes as it announces. Reading no further
            // leaves the start of a following message in the socket.
            std::size_t want = hip::kHeaderSize;
            while (buf.size() < want) {
                if (!waitFor(fd_, POLLIN, deadline)) return std::nullopt;
                std::uint8_t chunk[kMaxMessage];
                ssize_t n = ::recv(fd_, chunk, want - buf.size(), 0);
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (n < 0) fail(std::string("cannot receive: ") + std::strerror(errno));
                if (n == 0) fail("the server closed the connection");
                buf.insert(buf.end(), chunk, chunk + n);
                if (buf.size() == hip::kHeaderSize) {
                    auto h = hip::readHeader(buf);
                    // A count below the header size could not be true, and the upper bound keeps
                    // each read within `chunk`.
                    if (h->byteCount < hip::kHeaderSize || h->byteCount > kMaxMessage)
                        fail("a message with the byte count " + std::to_string(h->byteCount));
                    want = h->byteCount;
                }
            }
        }
        auto h = hip::readHeader(buf);
        if (!h) fail("a message shorter than its header");
        if (h->version != hip::kVersion) fail("a message of version " + std::to_string(h->version));
        // Matters for datagrams, which arrive whole whatever their header claims; the stream
        // branch has read exactly this count.
        if (h->byteCount != buf.size())
            fail("a message whose byte count " + std::to_string(h->byteCount) + " is not its size " +
                 std::to_string(buf.size()));
        std::vector<std::uint8_t> body(buf.begin() + hip::kHeaderSize, buf.end());
        // Errors and refusals end the exchange whatever sequence number they carry; only responses
        // are matched by number below.
        if (h->type == hip::kError) fail(body.empty() ? std::string("an error message") : errorText(body[0]));
        if (h->type == hip::kNak) fail("the server refused the message (NAK)");
        if (h->type != hip::kResponse || h->sequence != sequence) continue;  // late or unasked
        if (h->status != hip::kSuccess && h->status != hip::kSetToNearest)
            fail("the request was answered with status " + std::to_string(h->status));
        return body;
    }
}

// Wraps a command in a frame, passes it through the session and checks that the reply belongs to
// it. A long frame needs longAddress_, which open() has set by then.
std::vector<std::uint8_t> HartIpDevice::exchangeFrame(std::uint8_t command, const std::vector<std::uint8_t>& data,
                                                      bool shortFrame) {
    frame::Frame f;
    f.longAddress = !shortFrame;
    if (shortFrame)
        f.address = {static_cast<std::uint8_t>(frame::kPrimaryHost | (options_.pollingAddress & 0x3F))};
    else
        f.address.assign(longAddress_->begin(), longAddress_->end());
    // Marks the long address as coming from the primary host; the short one has the bit already.
    f.address[0] |= frame::kPrimaryHost;
    f.command = command;
    f.data = data;
    std::vector<std::uint8_t> body = transact(hip::kPassThrough, frame::build(f));
    frame::Parsed p = frame::parse(body);
    if (p.fault != frame::Fault::None) fail(std::string("a reply frame with a ") + frame::describe(p.fault));
    if (p.frame.type != frame::kFromDevice || p.frame.command != command || p.frame.longAddress != f.longAddress)
        fail("a reply frame that does not answer command " + std::to_string(command));
    if (p.frame.data.size() < 2) fail("a reply to command " + std::to_string(command) + " without its status bytes");
    if (p.frame.data[0] & frame::kCommError) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", p.frame.data[0]);
        fail(std::string("the device reported a communication error ") + code + " for command " +
             std::to_string(command));
    }
    // The two status bytes stay in front of the data.
    return p.frame.data;
}

const device::wire::Types& HartIpDevice::typesFor(const device::TransactionLayout& t) {
    for (const auto* fields : {&t.request, &t.reply})
        for (const auto& f : *fields) {
            // Each name is asked for once, and "no type" is remembered too. A type therefore stays
            // as first described for the life of this object.
            if (f.constant || f.name.empty() || known_.count(f.name)) continue;
            auto type = typeOf_(f.name);
            known_[f.name] = type;
            if (type) types_[f.name] = *type;
        }
    return types_;
}

device::Reply HartIpDevice::handle(const device::Request& request) {
    if (!request.layout) fail("a request without its layout");
    const device::wire::Types& types = typesFor(*request.layout);
    std::vector<std::uint8_t> data;
    try {
        // Encoded before the session is touched, so a value that does not fit costs no traffic.
        data = device::wire::requestData(request, types);
    } catch (const device::wire::EncodeError& e) {
        throw ComError{E_INVALIDARG, "Kernel.Send", "command " + std::to_string(request.command) + ": " + e.what()};
    }
    if (fd_ >= 0) {
        // The session ends when the server has heard nothing for its
        // inactivity time: keep it alive, or open a new one.
        const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_).count();
        // With 60000 ms granted: under 30 s of quiet nothing is sent, from 30 s a keep-alive goes
        // first, from 60 s the socket is dropped and opened anew below.
        if (quiet >= inactivityMs_) {
            close();
        } else if (quiet * 2 >= inactivityMs_) {
            transact(hip::kKeepAlive, {});
        }
    }
    if (fd_ < 0) open();
    std::vector<std::uint8_t> reply = exchangeFrame(static_cast<std::uint8_t>(request.command), data, false);
    return device::wire::replyOf(*request.layout, reply, types);
}

}  // namespace zeb::ref
