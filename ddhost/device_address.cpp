/*
 * Decides from the prefix of the device text whether it is a HART-IP address or a file, then
 * splits an address into host, port and transport. Text that starts like an address but breaks its
 * form throws UsageError and never falls back to a file name.
 */
#include "ddhost/device_address.h"

#include <algorithm>

#include "ddhost/host.h"

namespace zeb::ddhost {

std::optional<ref::HartIpAddress> hartIpAddress(const std::string& device) {
    ref::HartIpAddress a;
    std::string rest;
    if (device.starts_with("hartip://")) {
        rest = device.substr(9);
    } else if (device.starts_with("hartip+udp://")) {
        rest = device.substr(13);
        a.udp = true;
    } else if (device.starts_with("hartip")) {
        // This also refuses a file whose name merely starts with "hartip", such as hartip.img.
        throw UsageError("--device " + device + ": expected hartip://HOST[:PORT] or hartip+udp://HOST[:PORT]");
    } else {
        return std::nullopt;
    }
    const auto bad = [&](const std::string& why) { return UsageError("--device " + device + ": " + why); };
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string port;
    if (rest.starts_with("[")) {
        const auto close = rest.find(']');
        if (close == std::string::npos) throw bad("an IPv6 address needs its closing ]");
        // For "[::1]:5094" the bracket closes at index 4, so the host is "::1" and ":5094"
        // remains.
        a.host = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(":")) throw bad("expected :PORT after the address");
        if (!rest.empty()) port = rest.substr(1);
    } else {
        const auto colon = rest.find(':');
        // An IPv6 address without brackets fails later: "fe80::1" leaves ":1" as its port.
        a.host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            port = rest.substr(colon + 1);
            if (port.empty()) throw bad("expected a port after ':'");
        }
    }
    if (a.host.empty()) throw bad("the host is missing");
    if (a.host.find_first_of("/?#@ ") != std::string::npos) throw bad("expected HOST[:PORT] and nothing more");
    if (!port.empty()) {
        // The length is checked before the conversion, so std::stol sees at most 99999 and cannot
        // overflow.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw bad("the port must be a number from 1 to 65535");
        const long n = std::stol(port);
        if (n < 1 || n > 65535) throw bad("the port must be a number from 1 to 65535");
        a.port = static_cast<std::uint16_t>(n);
    }
    return a;
}

}  // namespace zeb::ddhost
