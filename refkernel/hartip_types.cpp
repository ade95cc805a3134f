// What the kernel knows of a device on the wire on every platform: its
// address as text and the wire type of a variable (the sockets themselves
// are in hartip_device.cpp, Linux only).
#include "refkernel/hartip_device.h"
#include "refkernel/kernel.h"
#include "refkernel/objects.h"

namespace zeb::ref {

std::string HartIpAddress::text() const {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<device::wire::Type> wireType(ReferenceKernel& kernel, const std::string& variable) {
    if (!kernel.items().find(RefKey{variable, kKindVariable})) return std::nullopt;
    Outcome o = kernel.computeAttrs(kKindVariable, variable);
    if (failed(o.hr)) return std::nullopt;
    const Variable* v = ownAs<Variable>(o.object.get());
    const TypeSpec* type = v ? ownAs<TypeSpec>(v->type()) : nullptr;
    if (!type) return std::nullopt;
    return device::wire::typeOf(type->code().value_or(-1), type->size().value_or(0));
}

}  // namespace zeb::ref
