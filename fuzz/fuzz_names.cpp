// Names into every member of the data model that takes one: any bytes,
// registered names, near misses. A name that no item of the member's kind
// has must leave the kernel's object as it was.
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_kernel.h"
#include "refkernel/object_json.h"

using namespace zeb;

namespace {

// The fuzzer draws one of these by number, from zero to just below kMemberCount, so a new member
// goes before kMemberCount or it is never picked.
enum Member {
    kVarAttrs,
    kVarType,
    kVarValidity,
    kCmdAttrs,
    kMenuAttrs,
    kMethodAttrs,
    kMethodValidity,
    kRefresh,
    kArrayAttrs,
    kCollectionAttrs,
    kEditDisplayAttrs,
    kUnitSpecifier,
    kWriteAsOne,
    kExecuteMethod,
    kMemberCount
};

// The kind whose item table decides whether a name is known to the member. Variable is the
// fallback, so a new member that works on another kind needs its own case here.
std::int32_t kindOf(int member) {
    switch (member) {
        case kCmdAttrs:
            return kKindCommand;
        case kMenuAttrs:
            return kKindMenu;
        case kMethodAttrs:
        case kMethodValidity:
        case kExecuteMethod:
            return kKindMethod;
        case kRefresh:
            return kKindRelation;
        case kArrayAttrs:
            return kKindArray;
        case kCollectionAttrs:
            return kKindCollection;
        case kEditDisplayAttrs:
            return kKindEditDisplay;
        default:
            return kKindVariable;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz::Loaded& k = fuzz::loaded();
    const int member = in.ConsumeIntegralInRange<int>(0, kMemberCount - 1);
    std::string name;
    if (in.ConsumeBool() && !k.items.empty()) {
        // A registered name, perhaps bent a little.
        name = k.items[in.ConsumeIntegralInRange<std::size_t>(0, k.items.size() - 1)].second;
        // Flipping bit 0x20 swaps the case of an ASCII letter: 'A' (0x41) becomes 'a' (0x61).
        if (!name.empty() && in.ConsumeBool()) name[in.ConsumeIntegralInRange<std::size_t>(0, name.size() - 1)] ^= 0x20;
        if (in.ConsumeBool()) name += in.ConsumeRandomLengthString(4);
    } else {
        name = in.ConsumeRemainingBytesAsString();
    }
    const std::int32_t kind = kindOf(member);
    // Looked up only after the name is bent, and by name and kind together: a command's name
    // passed to kVarAttrs counts as unknown unless a variable shares it.
    const bool known = k.kernel.items().find(ref::RefKey{name, kind}) != nullptr;
    ref::ReferenceKernel& kernel = k.kernel;

    // Edit displays are looked up under their own kind but are handed a variable object.
    Ptr<IUnknown> obj =
        kind == kKindEditDisplay ? kernel.freshObject(kKindVariable, name) : kernel.freshObject(kind, name);
    const auto before = ref::jsonOf(obj.get());
    IUnknown* raw = obj.get();
    // The call may replace the pointer in raw, so raw holds its own reference. obj keeps another,
    // which leaves the original alive for the comparison at the end.
    raw->AddRef();
    HRESULT hr = S_OK;
    Bool16 flag = kFalse;
    RtClearErrorInfo();
    switch (member) {
        case kVarValidity:
            hr = k.model->ComputeVarValidity(kernel.kernel(), kernel.host(), str(name), &raw, &flag);
            break;
        case kMethodValidity:
            hr = k.model->ComputeMethodValidity(kernel.kernel(), kernel.host(), str(name), &raw, &flag);
            break;
        case kVarType:
            hr = k.model->ComputeVarType(kernel.kernel(), kernel.host(), str(name), &raw);
            break;
        case kUnitSpecifier:
            hr = k.model->ComputeUnitSpecifier(kernel.kernel(), kernel.host(), str(name), &raw);
            break;
        case kWriteAsOne:
            hr = k.model->ComputeWriteAsOneSpecifier(kernel.kernel(), kernel.host(), str(name), &raw);
            break;
        case kExecuteMethod:
            // Registered methods need a method context (the methods target
            // runs them); any other name must do nothing.
            if (!known) hr = k.model->ExecuteMethodBody(kernel.kernel(), kernel.host(), str(name), &raw, &flag);
            break;
        default: {
            ref::Outcome o = kernel.computeAttrs(kind, name, obj);
            hr = o.hr;
            // computeAttrs was given obj, not raw, so raw's reference is dropped before the
            // outcome's object takes its place.
            if (raw) raw->Release();
            raw = o.object.detach();
        }
    }
    // Takes over the one reference raw holds on either path, without adding another.
    Ptr<IUnknown> after(raw, false);
    (void)takeError(hr);
    // These three must leave the object unchanged even for a registered name.
    const bool neutral = member == kUnitSpecifier || member == kWriteAsOne || member == kEditDisplayAttrs;
    if ((!known || neutral) && (hr != S_OK || after.get() != obj.get() || ref::jsonOf(after.get()) != before)) {
        std::fprintf(stderr, "member %d changed the object for a name without an item\n", member);
        std::abort();
    }
    return 0;
}
