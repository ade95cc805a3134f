// A device reached through HART-IP over TCP or UDP: the kernel's side of the
// wire. It opens a session as the primary host, learns the device's long
// address from command 0 sent to its polling address, then sends each
// request as a long frame and reads the reply with the transaction's layout.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "device/hartip.h"
#include "device/port.h"
#include "device/wire.h"

namespace zeb::ref {

class ReferenceKernel;

struct HartIpAddress {
    std::string host;
    std::uint16_t port = device::hartip::kDefaultPort;
    bool udp = false;
    std::string text() const;  // HOST:PORT
};

struct HartIpOptions {
    std::chrono::milliseconds timeout{2000};  // for each answer
    int tries = 3;
    std::uint32_t inactivityMs = 60000;  // asked for at session initiate
    std::uint8_t pollingAddress = 0;
};

// A variable's wire type as the component describes it now, or nothing.
std::optional<device::wire::Type> wireType(ReferenceKernel& kernel, const std::string& variable);

class HartIpDevice final : public device::Port {
public:
    using TypeOf = std::function<std::optional<device::wire::Type>(const std::string&)>;
    HartIpDevice(HartIpAddress address, TypeOf typeOf, HartIpOptions options = {});
    ~HartIpDevice() override;
    HartIpDevice(const HartIpDevice&) = delete;
    HartIpDevice& operator=(const HartIpDevice&) = delete;

    device::Reply handle(const device::Request& request) override;

private:
    void open();
    void close();
    // Sends one request message and returns the body of its response.
    std::vector<std::uint8_t> transact(std::uint8_t id, const std::vector<std::uint8_t>& body);
    std::optional<std::vector<std::uint8_t>> receive(std::uint16_t sequence,
                                                     std::chrono::steady_clock::time_point deadline);
    std::vector<std::uint8_t> exchangeFrame(std::uint8_t command, const std::vector<std::uint8_t>& data,
                                            bool shortFrame);
    const device::wire::Types& typesFor(const device::TransactionLayout& t);
    [[noreturn]] void fail(const std::string& why) const;

    HartIpAddress address_;
    TypeOf typeOf_;
    HartIpOptions options_;
    int fd_ = -1;
    std::uint16_t sequence_ = 0;
    std::uint32_t inactivityMs_ = 0;
    std::chrono::steady_clock::time_point last_;
    std::optional<std::array<std::uint8_t, 5>> longAddress_;
    std::map<std::string, std::optional<device::wire::Type>> known_;
    device::wire::Types types_;
};

}  // namespace zeb::ref
