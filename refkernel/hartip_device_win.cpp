// Devices on the wire on Windows: not available (the HART-IP client is
// Linux's, over its sockets); a command that names one fails at once.
#include "refkernel/hartip_device.h"

namespace zeb::ref {

HartIpDevice::HartIpDevice(HartIpAddress address, TypeOf typeOf, HartIpOptions options)
    : address_(std::move(address)), typeOf_(std::move(typeOf)), options_(options) {
    throw ComError{E_NOTIMPL, "Kernel.Send",
                   "HART-IP " + address_.text() + ": devices on the wire are not available on Windows"};
}

HartIpDevice::~HartIpDevice() = default;

device::Reply HartIpDevice::handle(const device::Request&) {
    throw ComError{E_NOTIMPL, "Kernel.Send", "HART-IP: devices on the wire are not available on Windows"};
}

}  // namespace zeb::ref
