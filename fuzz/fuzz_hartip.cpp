// The HART-IP server's reading of messages and frames: the input is the
// byte stream of one client (a TCP session), cut into messages by their
// headers, against the simulated device of the default device. Every answer
// must be a whole message, and every frame in it well formed.
#include <cstdlib>

#include "ddhost/host.h"
#include "device/frame.h"
#include "device/hartip_service.h"
#include "fuzz/fuzz_kernel.h"
#include "refkernel/device_link.h"
#include "refkernel/hartip_device.h"

using namespace zeb;
namespace hip = device::hartip;

namespace {

struct Prepared {
    device::Description description;
    device::wire::Types types;
    device::Image image;
};

const Prepared& prepare() {
    static const Prepared p = [] {
        fuzz::Loaded& k = fuzz::loaded();
        auto doc = nlohmann::json::parse(ddhost::defaultDeviceJson());
        Prepared out;
        for (auto& [name, v] : doc.items()) {
            out.image[name] = ddhost::toValue(v, name);
            k.kernel.values().set(name, out.image[name]);
        }
        k.kernel.loadVariables();
        out.description = ref::describeDevice(k.kernel);
        for (const auto& name : k.variables)
            if (auto t = ref::wireType(k.kernel, name)) out.types[name] = *t;
        return out;
    }();
    return p;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken answer: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Prepared& p = prepare();
    device::Device dev(p.description, p.image);
    device::Responder responder(dev, p.types);
    hip::Service service(responder);
    hip::SessionState session;
    std::span<const std::uint8_t> in(data, size);
    // The first byte opens a session first when odd, so that most inputs
    // reach the frames.
    if (!in.empty() && (in[0] & 1)) {
        hip::Header h;
        h.id = hip::kSessionInitiate;
        service.handle(session, hip::message(h, hip::initiateBody(true, 60000)), false);
    }
    if (!in.empty()) in = in.subspan(1);
    while (in.size() >= hip::kHeaderSize) {
        auto h = hip::readHeader(in);
        if (h->byteCount < hip::kHeaderSize || h->byteCount > in.size()) break;
        hip::Service::Result r = service.handle(session, in.first(h->byteCount), in.size() > 1000);
        in = in.subspan(h->byteCount);
        if (r.out.empty()) continue;
        auto back = hip::readHeader(r.out);
        check(back && back->byteCount == r.out.size(), "byte count");
        check(back->type == hip::kResponse || back->type == hip::kError, "message type");
        if (back->type == hip::kResponse && back->id == hip::kPassThrough && r.out.size() > hip::kHeaderSize) {
            auto f = device::frame::parse(std::span(r.out).subspan(hip::kHeaderSize));
            check(f.fault == device::frame::Fault::None && f.frame.type == device::frame::kFromDevice, "frame");
            check(f.frame.data.size() >= 2, "status bytes");
        }
        if (r.close) break;
    }
    return 0;
}
