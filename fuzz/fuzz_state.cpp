// Random kernel states followed by requests: each variable may hold any value
// (empty, null, Booleans, bytes, 16- and 32-bit extremes, reals with NaN,
// infinities and huge values, texts with invalid UTF-8). A request may fail
// with an error; it must not crash, hang or corrupt memory.
//
// Every request of a full export (each item's attributes, each variable's
// validity, type, unit and write-as-one specifiers, each method's validity)
// is one entry of a list; an input names a window of up to 32 consecutive
// entries after its state. Over a run the windows reach every request, and
// an input costs a few requests rather than a whole pass (about a quarter of
// a second under the sanitizers).
#include "fuzz/fuzz_kernel.h"

using namespace zeb;

namespace {

enum class Aspect : std::uint8_t { Attrs, Validity, VarType, UnitSpecifier, WriteAsOneSpecifier };

struct Request {
    std::size_t item;  // index into Loaded::items
    Aspect aspect;
};

std::vector<Request> requestsOf(const fuzz::Loaded& k) {
    std::vector<Request> out;
    for (std::size_t i = 0; i < k.items.size(); ++i) {
        out.push_back({i, Aspect::Attrs});
        if (k.items[i].first == kKindVariable)
            for (Aspect a : {Aspect::Validity, Aspect::VarType, Aspect::UnitSpecifier, Aspect::WriteAsOneSpecifier})
                out.push_back({i, a});
        if (k.items[i].first == kKindMethod) out.push_back({i, Aspect::Validity});
    }
    return out;
}

// The members the reference kernel does not call itself, on a fresh object.
void member(fuzz::Loaded& k, Aspect aspect, std::int32_t kind, const std::string& name) {
    using Member = HRESULT (ZEB_CALL IDDDataModel::*)(IDDKernel*, IDDModelHost*, Str, IUnknown**);
    const Member m = aspect == Aspect::VarType         ? &IDDDataModel::ComputeVarType
                     : aspect == Aspect::UnitSpecifier ? &IDDDataModel::ComputeUnitSpecifier
                                                       : &IDDDataModel::ComputeWriteAsOneSpecifier;
    IUnknown* raw = k.kernel.freshObject(kind, name).detach();
    RtClearErrorInfo();
    const HRESULT hr = (k.model.get()->*m)(k.kernel.kernel(), k.kernel.host(), str(name), &raw);
    Ptr<IUnknown> after(raw, false);
    (void)takeError(hr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz::Loaded& k = fuzz::loaded();
    static const std::vector<Request> requests = requestsOf(k);
    ref::ReferenceKernel& kernel = k.kernel;

    const std::size_t first = in.ConsumeIntegralInRange<std::size_t>(0, requests.size() - 1);
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(1, 32);
    kernel.values().clear();
    if (in.ConsumeBool()) {
        // Start from a state where every variable holds the same value.
        const Var all = fuzz::anyValue(in);
        for (const auto& name : k.variables) kernel.values().set(name, all);
    }
    while (in.remaining_bytes() > 0) {
        const auto& name = k.variables[in.ConsumeIntegralInRange<std::size_t>(0, k.variables.size() - 1)];
        kernel.values().set(name, fuzz::anyValue(in));
    }
    for (std::size_t r = first; r < requests.size() && r < first + count; ++r) {
        const auto& [kind, name] = k.items[requests[r].item];
        switch (requests[r].aspect) {
            case Aspect::Attrs:
                (void)kernel.computeAttrs(kind, name);
                break;
            case Aspect::Validity:
                if (kind == kKindVariable)
                    (void)kernel.computeVarValidity(name, kernel.freshObject(kind, name));
                else
                    (void)kernel.computeMethodValidity(name, kernel.freshObject(kind, name));
                break;
            default:
                member(k, requests[r].aspect, kind, name);
        }
    }
    return 0;
}
