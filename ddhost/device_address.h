// What --device names: a device image file, or a device on the wire
// (hartip://HOST[:PORT] over TCP, hartip+udp://HOST[:PORT] over UDP).
#pragma once

#include <optional>
#include <string>

#include "refkernel/hartip_device.h"

namespace zeb::ddhost {

// The HART-IP device that `device` names, or nothing when it names a file.
// Throws UsageError for a hartip address that is malformed.
std::optional<ref::HartIpAddress> hartIpAddress(const std::string& device);

}  // namespace zeb::ddhost
