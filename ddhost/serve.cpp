/*
 * Serves the simulated device to HART-IP clients over TCP and UDP from a single thread until
 * SIGINT or SIGTERM arrives. serveCommand builds the device, binds the sockets and blocks the two
 * signals, then Server::run polls everything in one loop. TCP bytes are gathered per connection
 * until a message is complete, while a datagram is handled at once; both go to the same service,
 * which returns the answer to send. Since one thread does it all, connections, peers and the
 * device need no locks. The device image is saved after the loop has ended normally.
 */
#include "ddhost/serve.h"

#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <map>

#include "device/hartip_service.h"
#include "refkernel/device_link.h"
#include "refkernel/hartip_device.h"

namespace zeb::ddhost {

namespace hip = device::hartip;
using Clock = std::chrono::steady_clock;

namespace {

// The largest message a client may send: a header and a long frame with
// 255 data bytes, with room to spare.
constexpr std::size_t kMaxMessage = 1024;
// A client that does not read its answers is dropped once this much waits.
constexpr std::size_t kMaxPending = 64 * 1024;
// A connection that opens no session within this time is closed.
constexpr std::chrono::milliseconds kHandshake{10000};

// Owns one descriptor and closes it on destruction; -1 means none. It can be moved but not copied,
// so no descriptor is closed twice.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    // Swaps, so the old descriptor goes into the right-hand side and is closed when that dies:
    // `c.fd = Fd()` closes at the end of the statement.
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// One TCP client. `in` holds bytes not yet forming a complete message, `out` answers not yet sent.
// Once `closing` is set nothing more is read, and the connection goes when `out` is empty.
struct Connection {
    Fd fd;
    std::vector<std::uint8_t> in, out;
    hip::SessionState session;
    Clock::time_point last = Clock::now();
    bool closing = false;
};

// One UDP client, known by its address, as there is no connection to hold its session.
struct Peer {
    sockaddr_storage address{};
    socklen_t size = 0;
    hip::SessionState session;
    Clock::time_point last = Clock::now();
};

// Before a session is open the limit is the fixed handshake time; afterwards it is the inactivity
// time held in the session.
Clock::duration allowed(const hip::SessionState& s) {
    return s.open ? Clock::duration(std::chrono::milliseconds(s.inactivityMs)) : Clock::duration(kHandshake);
}

// The device's wire types: every variable of a layout or a parameter table.
device::wire::Types typesOf(ref::ReferenceKernel& kernel, const device::Description& d) {
    device::wire::Types types;
    const auto add = [&](const std::string& name) {
        if (name.empty() || types.count(name)) return;
        // A name for which the kernel gives no wire type is left out of the table and does not
        // stop the server.
        if (auto t = ref::wireType(kernel, name)) types[name] = *t;
    };
    for (const auto& c : d.commands)
        for (const auto& t : c.transactions)
            for (const auto* fields : {&t.request, &t.reply})
                for (const auto& f : *fields)
                    if (!f.constant) add(f.name);
    for (const auto& [key, table] : d.parameters)
        for (const auto& [number, name] : table) add(name);
    return types;
}

// `port` goes in as the port asked for and comes back as the one bound, which differs when 0 was
// asked.
Fd listening(const ServeOptions& o, int type, int& port) {
    addrinfo hints{};
    hints.ai_socktype = type;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string where = o.bind + " port " + std::to_string(port);
    if (int rc = ::getaddrinfo(o.bind.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0)
        throw Failure("cannot listen on " + where + ": " + ::gai_strerror(rc));
    Fd fd(::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol));
    int one = 1;
    // The chain stops at the first call that fails, so errno belongs to that call. UDP sockets
    // skip listen.
    bool ok = fd.fd >= 0 && ::setsockopt(fd.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
              ::bind(fd.fd, found->ai_addr, found->ai_addrlen) == 0 &&
              (type != SOCK_STREAM || ::listen(fd.fd, 16) == 0);
    // Kept before freeaddrinfo and the building of the message, either of which may change errno.
    const int err = errno;
    ::freeaddrinfo(found);
    if (!ok)
        throw Failure("cannot listen on " + where + (type == SOCK_STREAM ? " (tcp): " : " (udp): ") +
                      std::strerror(err));
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd.fd, reinterpret_cast<sockaddr*>(&bound), &size);
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

// Each round polls, handles what is ready, then expires. Connections are dropped by closing their
// descriptor and stay in the list until expire removes them, so the list still matches the poll
// array while that is walked.
class Server {
public:
    Server(hip::Service& service, const ServeOptions& o) : service_(service), options_(o) {}

    void run(int tcp, int udp, int signals) {
        while (!stop_) {
            // The first three places are fixed and used by index below; connections follow from 3
            // on in list order.
            std::vector<pollfd> fds{{signals, POLLIN, 0}, {tcp, POLLIN, 0}, {udp, POLLIN, 0}};
            for (auto& c : connections_)
                fds.push_back(
                    {c.fd.fd, static_cast<short>((c.closing ? 0 : POLLIN) | (c.out.empty() ? 0 : POLLOUT)), 0});
            // Wakes after 250 ms even without traffic, so that silent sessions still expire: a
            // connection that sends nothing is closed shortly after its 10 seconds.
            int n = ::poll(fds.data(), fds.size(), 250);
            if (n < 0 && errno != EINTR) throw Failure(std::string("poll: ") + std::strerror(errno));
            if (n > 0) {
                if (fds[0].revents) {
                    // Taken from the descriptor, so that it is not delivered
                    // once the signals are unblocked again.
                    signalfd_siginfo info;
                    while (::read(signals, &info, sizeof info) == sizeof info) stop_ = true;
                }
                if (fds[2].revents) datagram(udp);
                // Only the connections that were polled; those accepted
                // now are polled from the next round on.
                auto c = connections_.begin();
                for (std::size_t i = 3; i < fds.size(); ++i, ++c) serve(*c, fds[i].revents);
                // Comes after the walk above, which needs as many connections in the list as were
                // polled.
                if (fds[1].revents) accept(tcp);
            }
            expire();
        }
    }

private:
    int openSessions() const {
        int n = 0;
        for (const auto& c : connections_) n += c.session.open ? 1 : 0;
        for (const auto& [key, p] : peers_) n += p.session.open ? 1 : 0;
        return n;
    }
    // Counts open TCP and UDP sessions together. The service is told the result with each message;
    // nothing is refused here.
    bool full() const { return openSessions() >= options_.maxSessions; }

    void accept(int tcp) {
        for (;;) {
            Fd fd(::accept4(tcp, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            // The socket does not block, so an error here is usually just the end of the waiting
            // connections; the next round tries again.
            if (fd.fd < 0) return;
            // Connections beyond twice the session limit are not even read.
            if (static_cast<int>(connections_.size()) >= 2 * options_.maxSessions) continue;
            connections_.emplace_back().fd = std::move(fd);
        }
    }

    void serve(Connection& c, short events) {
        if (c.fd.fd < 0) return;
        if (events & (POLLERR | POLLHUP | POLLNVAL)) return drop(c);
        if (events & POLLIN) {
            std::uint8_t buf[4096];
            ssize_t n = ::recv(c.fd.fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return drop(c);
            if (n > 0) c.in.insert(c.in.end(), buf, buf + n);
            // One read may bring several messages or part of one. With two complete messages and
            // half a third, the loop handles two and leaves the half in `in` for the next read.
            while (!c.closing && c.in.size() >= hip::kHeaderSize) {
                auto h = hip::readHeader(c.in);
                // A byte count that cannot be a message: the stream is lost.
                if (h->byteCount < hip::kHeaderSize || h->byteCount > kMaxMessage) return drop(c);
                if (c.in.size() < h->byteCount) break;
                // The span points into c.in, so the bytes may be erased only after handle has
                // returned.
                hip::Service::Result r = service_.handle(c.session, std::span(c.in).first(h->byteCount), full());
                c.in.erase(c.in.begin(), c.in.begin() + h->byteCount);
                // Set by a complete message, not by any bytes, so a client that sends a message
                // piece by piece does not gain time.
                c.last = Clock::now();
                c.out.insert(c.out.end(), r.out.begin(), r.out.end());
                if (r.close) c.closing = true;
            }
        }
        if (!c.out.empty()) {
            // Tried at once without waiting for POLLOUT. If 200 of 300 bytes are taken, 100 stay
            // in `out`, and the next round polls for room to write.
            ssize_t n = ::send(c.fd.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return drop(c);
            if (n > 0) c.out.erase(c.out.begin(), c.out.begin() + n);
            if (c.out.size() > kMaxPending) return drop(c);
        }
        // Waits for the last answer to go out before closing, so the client still receives it.
        if (c.closing && c.out.empty()) drop(c);
    }

    // Tells the service that the session is over, then closes. Callers check for a descriptor
    // below 0 first, so a connection is not ended twice.
    void drop(Connection& c) {
        service_.ended(c.session);
        c.fd = Fd();
    }

    void datagram(int udp) {
        // Large enough for the biggest UDP payload, so a datagram is not cut short.
        std::vector<std::uint8_t> buf(65536);
        for (;;) {
            Peer from;
            from.size = sizeof from.address;
            ssize_t n =
                ::recvfrom(udp, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from.address), &from.size);
            // Nothing left to read, or an error, ends the loop. A length of 0 is an empty datagram
            // and is passed on, whereas on TCP it means that the client has closed.
            if (n < 0) return;
            const std::string key(reinterpret_cast<const char*>(&from.address), from.size);
            auto it = peers_.find(key);
            // A sender without an entry is handled in the local `from`, and is stored below only
            // if the message opened a session. Stray datagrams therefore leave nothing behind.
            Peer& p = it != peers_.end() ? it->second : from;
            const bool wasFull = full();
            hip::Service::Result r =
                service_.handle(p.session, std::span(buf).first(static_cast<std::size_t>(n)), wasFull);
            p.last = Clock::now();
            if (!r.out.empty())
                ::sendto(udp, r.out.data(), r.out.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&p.address),
                         p.size);
            if (it == peers_.end() && p.session.open) peers_.emplace(key, p);
            if (it != peers_.end() && (r.close || !p.session.open)) peers_.erase(it);
        }
    }

    void expire() {
        const auto now = Clock::now();
        // Skips connections already closed in this round, whose sessions have been ended.
        for (auto& c : connections_)
            if (c.fd.fd >= 0 && now - c.last > allowed(c.session)) drop(c);
        connections_.remove_if([](const Connection& c) { return c.fd.fd < 0; });
        for (auto it = peers_.begin(); it != peers_.end();) {
            if (now - it->second.last > allowed(it->second.session)) {
                service_.ended(it->second.session);
                it = peers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    hip::Service& service_;
    const ServeOptions& options_;
    std::list<Connection> connections_;
    std::map<std::string, Peer> peers_;
    bool stop_ = false;
};

}  // namespace

void serveCommand(Session& session, const ServeOptions& o, std::ostream& log) {
    if (!o.tcp && !o.udp) throw UsageError("serve: choose --tcp, --udp or both");
    if (o.port < 0 || o.port > 65535) throw UsageError("--port: expected a number from 0 to 65535");
    if (o.maxSessions < 1) throw UsageError("--max-sessions: expected at least 1");
    ref::ReferenceKernel& kernel = session.kernel();
    device::Description description = ref::describeDevice(kernel);
    // Must come before the description is moved into the device on the next line.
    device::wire::Types types = typesOf(kernel, description);
    device::Device dev(std::move(description), loadImage(session, o.device));
    device::Responder responder(dev, std::move(types));
    hip::Service service(responder);

    int port = o.port;
    Fd tcp, udp;
    // Any free port: the one TCP gets, if UDP can have it too.
    for (int attempt = 1;; ++attempt) {
        // Set back to the requested port each time, because listening overwrites it. With port 0,
        // TCP may get 50000, and UDP then asks for 50000 too; if that is taken, the next attempt
        // starts from 0 again.
        port = o.port;
        if (o.tcp) tcp = listening(o, SOCK_STREAM, port);
        try {
            if (o.udp) udp = listening(o, SOCK_DGRAM, port);
            break;
        } catch (const Failure&) {
            // Trying again helps only when the system picks the port and TCP picked it first. A
            // fixed port, UDP alone or the fifth attempt passes the failure on.
            if (o.port != 0 || !o.tcp || attempt == 5) throw;
        }
    }

    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &stop, &before);
    // The signals must be blocked before this, or they would take their normal effect and end the
    // process without saving the image.
    Fd signals(::signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC));
    // Names the port really bound, and is flushed so that a program waiting for this line can
    // connect.
    log << "ddhost serve: listening on " << o.bind << " port " << port << " ("
        << (o.tcp && o.udp ? "tcp, udp"
            : o.tcp        ? "tcp"
                           : "udp")
        << ")" << std::endl;
    try {
        Server(service, o).run(tcp.fd, udp.fd, signals.fd);
    } catch (...) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    // Reached only when the loop was stopped by a signal; an exception has already left, and the
    // file keeps its old content.
    if (o.device.save) saveImage(dev.image(), *o.device.save);
}

}  // namespace zeb::ddhost
