// ddhost over HART-IP: `ddhost serve` as the device, ddhost run and edit as
// the host, over TCP and UDP, on loopback; every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <regex>
#include <thread>

#include "device/hartip.h"
#include "refkernel/hartip_device.h"
#include "tests/ddhost/ddhost_process.h"
#include "tests/support/method_bench.h"

using namespace zeb;
namespace hip = device::hartip;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A command that runs in the background, its output to a file.
// Standard error goes to the file, and standard output too unless `quiet`.
pid_t spawn(std::vector<std::string> args, const std::filesystem::path& out, bool quiet = false) {
    pid_t pid = fork();
    if (pid == 0) {
        // These steps run in the child only. It leaves through _exit or a successful exec, so the
        // test's exit handlers and buffered output, which fork copied, do not run or get written a
        // second time.
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = open("/dev/null", O_RDWR);
        // Standard input comes from /dev/null, so the command reads end of file at once. Exit 126
        // means that this setup failed, and 127 below that the program could not be started.
        if (o < 0 || null < 0 || dup2(o, 2) < 0 || dup2(quiet ? null : o, 1) < 0 || dup2(null, 0) < 0) _exit(126);
        // The pointers refer to the strings in args, which live until exec replaces the process.
        // execvp needs the closing null pointer, and it searches PATH, so a bare "tshark" works as
        // well as a full path.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Sends the signal and waits (at most 10 s, then SIGKILL): the exit code,
// or -1 when it had to be killed.
int finish(pid_t pid, int signal) {
    kill(pid, signal);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        // 100 tries with 100 ms between them make the 10 s. A death by signal becomes 128 plus its
        // number, so a server that SIGTERM (15) simply killed gives 143, not the 0 that tests
        // expect of an orderly stop.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    // This wait may block, since SIGKILL cannot be ignored; it collects the process so that no
    // zombie stays.
    waitpid(pid, &status, 0);
    return -1;
}

// Holds one background server at a time. serve() overwrites server_, so a test that needs a second
// server calls stop() first, as the loops over TCP and UDP do.
class HartIp : public test::Ddhost {
protected:
    void TearDown() override {
        // Covers a test that an ASSERT ended early with its server still running. After an
        // explicit stop() it does nothing.
        stop();
        Ddhost::TearDown();
    }

    // Starts `ddhost serve --port 0 ARGS` and waits (at most 30 s) for its
    // listening line; returns the port.
    int serve(std::vector<std::string> args) {
        const auto err = dir_ / "serve.err";
        // A test may serve more than once. A log left from the last server would still hold its
        // listening line, and the loop below could return that old port before the new child
        // truncates the file.
        std::filesystem::remove(err);
        // The program's path must come first, as spawn takes args[0] for the program to run. Port
        // 0 lets the system pick a free port, which is why the number has to be read back from the
        // log.
        args.insert(args.begin(), {ZEB_DDHOST_PATH, "serve", "--port", "0"});
        args.insert(args.end(), {"--component", ZEB_COMPONENT_PATH});
        server_ = spawn(args, err, true);
        static const std::regex listening(R"(listening on \S+ port (\d+))");
        for (int i = 0; i < 300; ++i) {
            std::smatch m;
            std::string text = test::slurp(err);
            if (std::regex_search(text, m, listening)) return std::stoi(m[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // ADD_FAILURE records the failure but does not end the test. The 0 returned is no usable
        // port, so callers check with ASSERT_GT before they connect.
        ADD_FAILURE() << "ddhost serve did not start: " << test::slurp(err);
        return 0;
    }

    // Stops the server with SIGTERM (SIGKILL after 10 s); its exit code.
    int stop() {
        if (server_ <= 0) return -1;
        const int code = finish(server_, SIGTERM);
        // Cleared once the process is collected, because the system may give its id to another
        // process and TearDown must not signal that one.
        server_ = -1;
        if (code < 0) ADD_FAILURE() << "ddhost serve did not stop on SIGTERM";
        return code;
    }

    // Process id of the running server, or -1 when there is none.
    pid_t server_ = -1;
};

}  // namespace

// The edit and the trim over the wire read as they do in memory, and leave
// the device as the device in memory is left.
TEST_F(HartIp, EditAndRunOverTcpAndUdpMatchTheSimulatedDevice) {
    // args is the command under test; state holds the options that prepare the device, given alike
    // to the run in memory, the server and the run over the wire.
    struct Case {
        std::vector<std::string> args, state;
    } cases[] = {
        {{"edit", "CURROUTPASSIGN", "5"}, {}},
        {{"run", "TrimmCurrOutp1", "--answer", "4.02"}, {"--set", "CURROUTPADJSEL=1"}},
    };
    for (const char* scheme : {"hartip://", "hartip+udp://"}) {
        for (const auto& c : cases) {
            auto local = c.args;
            local.insert(local.end(), c.state.begin(), c.state.end());
            local.insert(local.end(), {"--save-device", (dir_ / "memory.json").string()});
            // The run in memory supplies the expected output, messages and device image for the
            // same command over the wire.
            test::Result memory = run(local);
            ASSERT_EQ(memory.exit, 0) << memory.err;

            auto served = c.state;
            served.insert(served.end(), {"--save-device", (dir_ / "served.json").string()});
            const int port = serve(served);
            ASSERT_GT(port, 0);
            // The remote run gets no --save-device: the image to compare is the one that the
            // server saves.
            auto remote = c.args;
            remote.insert(remote.end(), c.state.begin(), c.state.end());
            remote.insert(remote.end(), {"--device", scheme + std::string("127.0.0.1:") + std::to_string(port)});
            test::Result wire = run(remote);
            EXPECT_EQ(wire.exit, 0) << wire.err;
            EXPECT_EQ(wire.out, memory.out) << scheme;
            EXPECT_EQ(wire.err, memory.err) << scheme;
            // Stopping comes before the comparison, so the server has exited and can no longer be
            // writing served.json when it is read.
            EXPECT_EQ(stop(), 0);
            // Both images are compared as parsed JSON, so spacing and the order of keys do not
            // matter.
            EXPECT_EQ(json::parse(test::slurp(dir_ / "served.json")), json::parse(test::slurp(dir_ / "memory.json")))
                << scheme << " " << c.args[1];
        }
    }
}

TEST_F(HartIp, ClearErrorsWithoutAServerAndForBadAddresses) {
    // A UDP port where nobody answers: the tries, then one line.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is zero, so the system picks one. The socket is bound but never
    // read: datagrams to it vanish silently, whereas a closed port could be reported back as
    // unreachable and end the wait in another way.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string port = std::to_string(ntohs(a.sin_port));
    test::Result r = run({"edit", "CURROUTPASSIGN", "5", "--device", "hartip+udp://127.0.0.1:" + port});
    // Closed only after the run, so that the port stays taken and silent through all the tries.
    close(s);
    // A device that does not answer is a failure of the run, exit 1; the malformed addresses below
    // are usage errors, exit 2.
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no answer from 127.0.0.1:" + port + " after 3 tries"), std::string::npos) << r.err;

    struct Bad {
        const char* device;
        const char* says;
    } bad[] = {
        {"hartip://", "--device hartip://: the host is missing"},
        {"hartip://127.0.0.1:70000", "the port must be a number from 1 to 65535"},
        {"hartip://127.0.0.1:", "expected a port after ':'"},
        {"hartips://x", "expected hartip://HOST[:PORT] or hartip+udp://HOST[:PORT]"},
    };
    for (const auto& b : bad) {
        test::Result u = run({"edit", "CURROUTPASSIGN", "5", "--device", b.device});
        EXPECT_EQ(u.exit, 2) << b.device;
        EXPECT_NE(u.err.find(b.says), std::string::npos) << u.err;
    }
}

namespace {

// Empty parts are kept, so columns stay in place: "0||8" split at '|' gives "0", "" and "8". A
// separator at the end gives a last empty part, and an empty string gives one empty part.
std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> out;
    std::string part;
    for (char c : s) {
        if (c == by) {
            out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    out.push_back(part);
    return out;
}

}  // namespace

// A session of the kernel against ddhost serve, captured on loopback and
// read by Wireshark's HART-IP dissector: nothing malformed, no expert
// warning or error, every header and frame as sent, and the values of
// commands 0, 2, 13, 15 and 16 as the device holds them.
TEST_F(HartIp, WiresharkReadsEveryMessage) {
    if (system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
    // The order counts: these fields become columns 10 and up of the tshark output, and the rows
    // below list their values in this order.
    const std::vector<std::string> values = {"hart_ip.pt.rsp.expanded_device_type",
                                             "hart_ip.pt.rsp.req_min_preambles",
                                             "hart_ip.pt.rsp.hart_univ_rev",
                                             "hart_ip.pt.rsp.device_rev",
                                             "hart_ip.pt.rsp.software_rev",
                                             "hart_ip.pt.rsp.hardrev_and_physical_signal",
                                             "hart_ip.pt.rsp.device_id",
                                             "hart_ip.pt.rsp.pv_loop_current",
                                             "hart_ip.pt.rsp.pv_percent_range",
                                             "hart_ip.pt.rsp.tag",
                                             "hart_ip.pt.rsp.descriptor",
                                             "hart_ip.pt.rsp.day",
                                             "hart_ip.pt.rsp.month",
                                             "hart_ip.pt.rsp.year",
                                             "hart_ip.pt.payload",
                                             "hart_ip.pt.rsp.final_assembly_number"};
    // Type, id, status, sequence, length, command, byte count, response
    // code; then the values above that the message shows.
    const std::vector<std::string> want = {
        "0|0|0|1|13|||",    "1|0|0|1|13|||",
        "0|3|0|2|13|0|0|",  "1|3|0|2|27|0|14|0|0x7e2a|5|5|4|1|0x10|0346ff",
        "0|3|0|3|17|2|0|",  "1|3|0|3|27|2|10|0|10.67|41.7",
        "0|3|0|4|17|13|0|", "1|3|0|4|40|13|23|0|FT-1021 |MASS FLOW LINE 2|30|11|126",
        "0|3|0|5|17|15|0|", "1|3|0|5|36|15|19|0|010000453b8000000000003fc0000000fa",
        "0|3|0|6|17|16|0|", "1|3|0|6|22|16|5|0|009ca9",
        "0|1|0|7|8|||",     "1|1|0|7|8|||",
    };
    for (bool udp : {false, true}) {
        const int port = serve({"--set", "date=2026-11-30", "--set", "ALARMSELECTCODEDUMMY=1", "--set",
                                "UPPERRANGEVALDUMMY=3000.0", "--set", "CURROUTPTIMECONST=1.5"});
        ASSERT_GT(port, 0);
        const auto capture = dir_ / "capture.pcapng", log = dir_ / "tshark.log";
        // The capture filter keeps other loopback traffic out of the file.
        pid_t tshark = spawn({"tshark", "-i", "lo", "-f", "port " + std::to_string(port), "-w", capture.string()}, log);
        bool capturing = false, ended = false;
        // Waits at most about 60 s. The session may begin only after tshark reports that it
        // captures, or the initiate message would be missing from the rows.
        for (int i = 0; i < 600 && !capturing && !ended; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            capturing = test::slurp(log).find("Capture started") != std::string::npos;
            int status = 0;
            // A true result also means that the process has been collected, so it must not be
            // signalled afterwards.
            ended = waitpid(tshark, &status, WNOHANG) == tshark;
        }
        if (!capturing) {
            // A capture that cannot start, for example for lack of rights, skips the test instead
            // of failing it. The server is left to TearDown.
            if (!ended) finish(tshark, SIGKILL);
            GTEST_SKIP() << "cannot capture on loopback: " << test::slurp(log);
        }
        {
            // The block ends the session: link, dev and bench are destroyed in that order, the
            // reverse of their declaration, so nothing outlives what it refers to. The close
            // message with sequence 7 has to be on the wire before the capture stops.
            test::Bench bench;
            ref::HartIpDevice dev({"127.0.0.1", static_cast<std::uint16_t>(port), udp},
                                  [&](const std::string& n) { return ref::wireType(bench.f.kernel, n); });
            ref::DeviceLink link(bench.f.kernel, dev, &bench.transcript);
            // Only these four commands are asked for. The command 0 with sequence 2 in the
            // expected rows goes out without a request here.
            for (std::int16_t command : {2, 13, 15, 16}) link.exchange(command, 0);
        }
        // Gives tshark time to take in the last packets. SIGINT then lets it finish the capture
        // file, which SIGKILL would not.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        finish(tshark, SIGINT);
        EXPECT_EQ(stop(), 0);

        // The port was picked by the system, so tshark cannot tell the protocol by its number; -d
        // names the dissector for it. The -Y filter drops packets without a HART-IP message, such
        // as bare TCP acknowledgements.
        std::string read = "tshark -r " + capture.string() + " -d " + (udp ? "udp" : "tcp") +
                           ".port==" + std::to_string(port) +
                           ",hart_ip -Y hart_ip -T fields -E occurrence=a -E separator='|'";
        // These ten fields become columns 0 to 9: eight that are compared, then the malformed mark
        // and the expert severities.
        for (const char* f : {"hart_ip.message_type", "hart_ip.message_id", "hart_ip.status", "hart_ip.transaction_id",
                              "hart_ip.msg_length", "hart_ip.pt.command", "hart_ip.pt.length",
                              "hart_ip.pt.response_code", "_ws.malformed", "_ws.expert.severity"})
            read += std::string(" -e ") + f;
        for (const auto& f : values) read += " -e " + f;
        read += " > " + (dir_ / "fields.txt").string() + " 2>/dev/null";
        ASSERT_EQ(system(read.c_str()), 0);
        std::vector<std::string> got;
        for (const std::string& line : split(test::slurp(dir_ / "fields.txt"), '\n')) {
            if (line.empty()) continue;
            auto columns = split(line, '|');
            // Ten fixed columns and 16 values make 26. The check guards the indexing below, and
            // fails if a text from the device contains the separator.
            ASSERT_EQ(columns.size(), 10u + values.size()) << line;
            EXPECT_EQ(columns[8], "") << "malformed: " << line;
            // Severities: notes (no data in a close message) pass; warnings and errors do not.
            for (const std::string& severity : split(columns[9], ','))
                EXPECT_TRUE(severity.empty() || std::stol(severity) < 6291456) << line;
            std::string row = columns[0];
            // The first eight columns are kept even when empty, so a message without a frame, such
            // as the close, ends in "|||".
            for (std::size_t i = 1; i < 8; ++i) row += "|" + columns[i];
            for (std::size_t i = 10; i < columns.size(); ++i)
                if (!columns[i].empty()) row += "|" + columns[i];
            // For command 16 the response gives "1|3|0|6|22|16|5|0|009ca9". Its length 22 is 8
            // bytes of header and 14 of frame: delimiter, 5 address bytes, command, byte count, 5
            // data bytes and check byte.
            got.push_back(row);
        }
        // Comparing the whole list also catches a message that is lost, repeated or out of order.
        EXPECT_EQ(got, want) << (udp ? "udp" : "tcp");
    }
}

namespace {

// A raw HART-IP client over TCP, every read bounded.
struct Raw {
    // The connection, owned by this object and closed when it goes out of scope.
    int fd = -1;
    explicit Raw(int port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // An ASSERT cannot be used in a constructor, so a failed connect is recorded and the test
        // goes on.
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~Raw() { close(fd); }
    void send(const Bytes& b) {
        // With MSG_NOSIGNAL, sending on a connection that the server has closed fails this
        // expectation; otherwise SIGPIPE could end the whole test program.
        EXPECT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
    }
    void request(std::uint8_t id, std::uint16_t sequence, const Bytes& body = {}, std::uint8_t version = 1) {
        hip::Header h;
        h.version = version;
        h.id = id;
        h.sequence = sequence;
        send(hip::message(h, body));
    }
    // The next whole message, or nothing (closed, or 5 s without one).
    std::optional<Bytes> next() {
        Bytes b;
        // The header is read first, because only it tells the length of the message.
        std::size_t want = hip::kHeaderSize;
        while (b.size() < want) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return std::nullopt;
            std::uint8_t chunk[512];
            // Never asks for more than this message still lacks, so the bytes of a following
            // message stay in the socket for the next call.
            ssize_t n = recv(fd, chunk, std::min(sizeof chunk, want - b.size()), 0);
            if (n <= 0) return std::nullopt;
            b.insert(b.end(), chunk, chunk + n);
            // The byte count includes the header: a count of 27 leaves 19 bytes to read, and a
            // count of 8 ends the loop with no body.
            if (b.size() == hip::kHeaderSize) want = hip::readHeader(b)->byteCount;
        }
        return b;
    }
};

}  // namespace

TEST_F(HartIp, SessionLimitPartialHeadersAndStallsLeaveServedSessionsGoingOn) {
    const int port = serve({"--tcp", "--max-sessions", "2"});
    ASSERT_GT(port, 0);
    Raw stalled(port);
    // This connection stays open without a session. Both hosts below still get theirs, so it must
    // not use up one of the two.
    stalled.send({1, 0, 0});  // three bytes of a header, then nothing
    Raw primary(port), secondary(port), third(port);
    primary.request(hip::kSessionInitiate, 1, hip::initiateBody(true, 30000));
    secondary.request(hip::kSessionInitiate, 1, hip::initiateBody(false, 30000));
    auto a = primary.next(), b = secondary.next();
    ASSERT_TRUE(a && b);
    // In the header, byte 1 is the message type, byte 2 the id, byte 3 the status and bytes 4 and
    // 5 the sequence number, high byte first.
    EXPECT_EQ((*a)[3], hip::kSuccess);
    EXPECT_EQ((*b)[3], hip::kSuccess);
    // The limit: all sessions in use, and the connection ends.
    third.request(hip::kSessionInitiate, 1, hip::initiateBody(false, 30000));
    auto c = third.next();
    ASSERT_TRUE(c);
    EXPECT_EQ((*c)[3], hip::kAllSessionsInUse);
    EXPECT_FALSE(third.next());
    // A client that sends and never reads.
    Raw greedy(port);
    // The 2000 headers of 8 bytes come to 16,000 bytes, and whatever the server answers is left
    // unread. The exchanges below show that it still serves the others.
    for (int i = 0; i < 2000; ++i) greedy.request(hip::kKeepAlive, static_cast<std::uint16_t>(i));

    // Malformed headers are answered, and the session goes on.
    primary.request(hip::kKeepAlive, 2, {}, 2);
    // No message has the id 9. The pass-through after it carries a short frame with command 0 and
    // no data; its last byte is the XOR of the others, 0x02 ^ 0x80 = 0x82.
    primary.request(9, 3);
    primary.request(hip::kPassThrough, 4, {0x02, 0x80, 0x00, 0x00, 0x82});
    // All three requests are sent before any answer is read, so the answers must come in the order
    // of the requests.
    auto v = primary.next(), id = primary.next(), pass = primary.next();
    ASSERT_TRUE(v && id && pass);
    EXPECT_EQ((*v)[3], hip::kVersionNotSupported);
    EXPECT_EQ((*id)[3], hip::kInvalidSelection);
    EXPECT_EQ((*pass)[1], hip::kResponse);
    EXPECT_EQ((*pass)[5], 4);
    // 8 bytes of header, 4 for delimiter, address, command and byte count, 14 of data and 1 check
    // byte: 27 in all.
    EXPECT_EQ(pass->size(), 8u + 4u + 14u + 1u);
    // A second primary host is refused; the secondary one goes on.
    secondary.request(hip::kKeepAlive, 2);
    auto k = secondary.next();
    ASSERT_TRUE(k);
    EXPECT_EQ((*k)[3], hip::kSuccess);
    // Frees one of the two sessions while primary keeps its own. The refusal below is then due to
    // the primary host already present, not to the session limit.
    secondary.request(hip::kSessionClose, 3);
    ASSERT_TRUE(secondary.next());
    Raw again(port);
    again.request(hip::kSessionInitiate, 1, hip::initiateBody(true, 30000));
    auto refused = again.next();
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)[1], hip::kError);
    EXPECT_EQ(refused->back(), hip::kPrimaryUnavailable);
    // Several clients are still connected here, one of them in the middle of a header; the server
    // must exit with 0 all the same.
    EXPECT_EQ(stop(), 0);
}
