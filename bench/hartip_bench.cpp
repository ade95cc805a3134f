// HART-IP on loopback against what the transport alone costs.
//
//   HartIp/{tcp,udp}/{cmd2,cmd174}  one request–reply of command 2, or of a
//                                   command 174 read, through `ddhost serve`
//                                   (a process of its own) in an open session
//   Echo/{tcp,udp}/{cmd2,cmd174}    the same sizes through a bare echo peer on
//                                   a thread of this process: the floor
//   HartIpClients/N                 command 2 from N clients at once, each its
//                                   own TCP session with one request in flight,
//                                   all served by one `ddhost serve`
//   HartIpIdleSession               memory of the server per idle session
//                                   (resident size over 1000 open sessions:
//                                   fewer fit in the heap the server has)
//
// Times are real (wall-clock) times: the server's work is in another process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "device/frame.h"
#include "device/hartip.h"

using namespace zeb::device;
using Bytes = std::vector<std::uint8_t>;

namespace {

void fail(const std::string& what) { throw std::runtime_error(what); }

std::filesystem::path binDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

// Waits up to 10 s for `fd` to be readable.
void awaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) fail("no answer on loopback within 10 s");
}

void sendAll(int fd, const Bytes& b) {
    for (std::size_t at = 0; at < b.size();) {
        const ssize_t n = ::send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
        if (n <= 0) fail("send failed");
        at += static_cast<std::size_t>(n);
    }
}

void receiveExactly(int fd, std::uint8_t* into, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
        awaitReadable(fd);
        const ssize_t n = ::recv(fd, into + at, size - at, 0);
        if (n <= 0) fail("connection closed");
        at += static_cast<std::size_t>(n);
    }
}

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int connected(int type, int port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) fail("cannot connect");
    if (type == SOCK_STREAM) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

// `ddhost serve` of this build as a child process, stopped with SIGTERM.
class Served {
public:
    explicit Served(const std::string& transport, int sessions = 256) {
        const std::string limit = std::to_string(sessions);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) fail("pipe");
        const std::string ddhost = (binDir() / "ddhost").string();
        const std::string component = (binDir() / "libZEBTVS_H7E2A0401.so").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Output to the pipe (stderr: the listening line) and nowhere else;
            // the server ends with this process, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(out[1], 2);
            ::execl(ddhost.c_str(), ddhost.c_str(), "serve", "--port", "0", transport.c_str(), "--max-sessions",
                    limit.c_str(), "--component", component.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos) {
            awaitReadable(out[0]);
            if (::read(out[0], &c, 1) != 1) fail("ddhost serve did not start: " + line);
            line += c;
        }
        ::close(out[0]);
        const auto at = line.find(" port ");
        if (at == std::string::npos) fail("ddhost serve said: " + line);
        port_ = std::stoi(line.substr(at + 6));
    }
    ~Served() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }
    // The server's resident size in bytes.
    long resident() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string word; in >> word;)
            if (word == "VmRSS:") {
                long kib = 0;
                in >> kib;
                return kib * 1024;
            }
        return 0;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// One server per transport for the whole run.
Served& served(const std::string& transport) {
    static std::map<std::string, std::unique_ptr<Served>> servers;
    auto& s = servers[transport];
    if (!s) s = std::make_unique<Served>(transport);
    return *s;
}

// A HART-IP client in one session (a secondary host, so that any number may
// open one): whole messages out, whole messages in.
class Client {
public:
    Client(int type, int port) : type_(type), fd_(connected(type, port)) {
        const Bytes reply = exchange(hartip::kSessionInitiate, hartip::initiateBody(false, 600000));
        if (reply.size() < hartip::kHeaderSize || reply[3] >= 8) fail("session refused");
        // Command 0 at polling address 0 gives the long address.
        const Bytes zero = frameReply(frame::Frame{frame::kToDevice, false, {0}, 0, {}});
        const auto address = frame::longAddressFrom(frame::parse(zero).frame.data);
        if (!address) fail("no command 0 reply");
        address_.assign(address->begin(), address->end());
    }
    Client(const Client&) = delete;
    ~Client() { ::close(fd_); }

    int fd() const { return fd_; }
    Bytes request(std::uint8_t command, Bytes data) const {
        return message(hartip::kPassThrough,
                       frame::build(frame::Frame{frame::kToDevice, true, address_, command, std::move(data)}));
    }
    Bytes message(std::uint8_t id, const Bytes& body) const {
        hartip::Header h;
        h.id = id;
        h.sequence = sequence_++;
        return hartip::message(h, body);
    }
    void send(const Bytes& message) const { sendAll(fd_, message); }
    Bytes receive() const {
        Bytes b(type_ == SOCK_STREAM ? hartip::kHeaderSize : 65536);
        if (type_ == SOCK_DGRAM) {
            awaitReadable(fd_);
            const ssize_t n = ::recv(fd_, b.data(), b.size(), 0);
            if (n < static_cast<ssize_t>(hartip::kHeaderSize)) fail("short datagram");
            b.resize(static_cast<std::size_t>(n));
            return b;
        }
        receiveExactly(fd_, b.data(), b.size());
        const auto h = hartip::readHeader(b);
        if (!h || h->byteCount < hartip::kHeaderSize) fail("bad reply header");
        b.resize(h->byteCount);
        receiveExactly(fd_, b.data() + hartip::kHeaderSize, b.size() - hartip::kHeaderSize);
        return b;
    }
    Bytes exchange(std::uint8_t id, const Bytes& body) const {
        send(message(id, body));
        return receive();
    }
    // The frame of a reply to `f`.
    Bytes frameReply(const frame::Frame& f) const {
        Bytes reply = exchange(hartip::kPassThrough, frame::build(f));
        return Bytes(reply.begin() + hartip::kHeaderSize, reply.end());
    }

private:
    int type_;
    int fd_;
    Bytes address_;
    mutable std::uint16_t sequence_ = 1;
};

// Command 2, and command 174 reading element 1646 of the first parameter array.
Bytes commandRequest(const Client& c, int command) {
    return command == 2 ? c.request(2, {}) : c.request(174, {0x06, 0x6e, 1});
}

// A failure on the wire ends the benchmark as failed, not the whole run.
template <class F>
void guarded(benchmark::State& state, F body) {
    try {
        body();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

const char* transportFlag(int type) { return type == SOCK_STREAM ? "--tcp" : "--udp"; }

void BM_HartIp(benchmark::State& state, int type, int command) {
    guarded(state, [&] {
        Client c(type, served(transportFlag(type)).port());
        const Bytes request = commandRequest(c, command);
        for (auto _ : state) {
            c.send(request);
            benchmark::DoNotOptimize(c.receive());
        }
    });
}

// A peer that answers every `in` bytes with `out` bytes, on its own thread.
class Echo {
public:
    Echo(int type, std::size_t in, std::size_t out) : type_(type), in_(in), out_(out) {
        listener_ = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        socklen_t size = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            (type == SOCK_STREAM && ::listen(listener_, 1) != 0) ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            fail("cannot listen on loopback");
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Echo() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    bool readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 50) == 1;
    }
    void serve() {
        Bytes buffer(65536), answer(out_, 0x5a);
        if (type_ == SOCK_DGRAM) {
            while (!stop_) {
                if (!readable(listener_)) continue;
                sockaddr_in from{};
                socklen_t size = sizeof from;
                if (::recvfrom(listener_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size) >
                    0)
                    ::sendto(listener_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
            }
            return;
        }
        while (!stop_ && !readable(listener_)) {
        }
        if (stop_) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (std::size_t got = 0; !stop_;) {
            if (!readable(fd)) continue;
            const ssize_t n = ::recv(fd, buffer.data(), in_ - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
            if (got < in_) continue;
            got = 0;
            if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) break;
        }
        ::close(fd);
    }

    int type_;
    std::size_t in_, out_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_Echo(benchmark::State& state, int type, int command) {
    guarded(state, [&] {
        // The sizes of the HART-IP exchange that this floor stands for.
        std::size_t in = 0, out = 0;
        {
            Client c(type, served(transportFlag(type)).port());
            const Bytes request = commandRequest(c, command);
            in = request.size();
            c.send(request);
            out = c.receive().size();
        }
        Echo echo(type, in, out);
        const int fd = connected(type, echo.port());
        const Bytes request(in, 0xa5);
        Bytes reply(out);
        for (auto _ : state) {
            sendAll(fd, request);
            if (type == SOCK_STREAM) {
                receiveExactly(fd, reply.data(), out);
            } else {
                awaitReadable(fd);
                if (::recv(fd, reply.data(), reply.size(), 0) != static_cast<ssize_t>(out)) fail("short echo");
            }
            benchmark::DoNotOptimize(reply.data());
        }
        ::close(fd);
        state.counters["bytes_in"] = static_cast<double>(in);
        state.counters["bytes_out"] = static_cast<double>(out);
    });
}

#define ZEB_HARTIP_PAIR(transport, type, command)                   \
    BENCHMARK_CAPTURE(BM_HartIp, transport##command, type, command) \
        ->Name("HartIp/" #transport "/cmd" #command)                \
        ->UseRealTime();                                            \
    BENCHMARK_CAPTURE(BM_Echo, transport##command, type, command)   \
        ->Name("Echo/" #transport "/cmd" #command)                  \
        ->UseRealTime()
ZEB_HARTIP_PAIR(tcp, SOCK_STREAM, 2);
ZEB_HARTIP_PAIR(tcp, SOCK_STREAM, 174);
ZEB_HARTIP_PAIR(udp, SOCK_DGRAM, 2);
ZEB_HARTIP_PAIR(udp, SOCK_DGRAM, 174);
#undef ZEB_HARTIP_PAIR

// N clients, each with one request in flight: an iteration is one request
// answered for each of them.
void BM_HartIpClients(benchmark::State& state) {
    guarded(state, [&] {
        const int port = served("--tcp").port();
        std::vector<std::unique_ptr<Client>> clients;
        std::vector<Bytes> requests;
        for (int i = 0; i < state.range(0); ++i) {
            clients.push_back(std::make_unique<Client>(SOCK_STREAM, port));
            requests.push_back(clients.back()->request(2, {}));
        }
        std::vector<pollfd> polls;
        for (auto& c : clients) polls.push_back({c->fd(), POLLIN, 0});
        for (auto _ : state) {
            for (std::size_t i = 0; i < clients.size(); ++i) clients[i]->send(requests[i]);
            for (std::size_t left = clients.size(); left > 0;) {
                if (::poll(polls.data(), polls.size(), 10000) <= 0) fail("no answer within 10 s");
                for (std::size_t i = 0; i < polls.size(); ++i)
                    if (polls[i].revents & POLLIN) {
                        benchmark::DoNotOptimize(clients[i]->receive());
                        polls[i].events = 0;
                        --left;
                    }
            }
            for (auto& p : polls) p.events = POLLIN;
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    });
}
BENCHMARK(BM_HartIpClients)->Name("HartIpClients")->Arg(1)->Arg(8)->Arg(64)->UseRealTime();

// The server's resident size grows with each idle session it keeps.
void BM_HartIpIdleSession(benchmark::State& state) {
    guarded(state, [&] {
        // Room for the sockets at both ends (the server inherits the limit).
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < 2200) fail("too few file descriptors");
        constexpr int kSessions = 1000;
        double perSession = 0;
        for (auto _ : state) {
            Served server("--tcp", kSessions + 1);
            { Client warm(SOCK_STREAM, server.port()); }
            const long before = server.resident();
            std::vector<std::unique_ptr<Client>> clients;
            for (int i = 0; i < kSessions; ++i) clients.push_back(std::make_unique<Client>(SOCK_STREAM, server.port()));
            perSession = static_cast<double>(server.resident() - before) / kSessions;
        }
        state.counters["bytes_per_session"] = perSession;
    });
}
BENCHMARK(BM_HartIpIdleSession)->Name("HartIpIdleSession")->Iterations(1)->UseRealTime();

}  // namespace
