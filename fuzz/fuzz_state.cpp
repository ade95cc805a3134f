// Random kernel states followed by every request: each variable may hold any
// value (empty, null, Booleans, bytes, 16- and 32-bit extremes, reals with
// NaN, infinities and huge values, texts with invalid UTF-8). A request may
// fail with an error; it must not crash, hang or corrupt memory.
#include "fuzz/fuzz_kernel.h"

using namespace zeb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz::Loaded& k = fuzz::loaded();
    ref::ReferenceKernel& kernel = k.kernel;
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
    try {
        kernel.loadVariables();
    } catch (const ComError&) {
        // A variable's request failed: reported to the kernel, nothing more.
    }
    for (const auto& [kind, name] : k.items) {
        (void)kernel.computeAttrs(kind, name);
        if (kind == kKindVariable) {
            (void)kernel.computeVarValidity(name, kernel.freshObject(kind, name));
            // The members the reference kernel does not call itself.
            using Member = HRESULT (ZEB_CALL IDDDataModel::*)(IDDKernel*, IDDModelHost*, Str, IUnknown**);
            for (Member member : {&IDDDataModel::ComputeVarType, &IDDDataModel::ComputeUnitSpecifier,
                                  &IDDDataModel::ComputeWriteAsOneSpecifier}) {
                IUnknown* raw = kernel.freshObject(kind, name).detach();
                RtClearErrorInfo();
                const HRESULT hr = (k.model.get()->*member)(kernel.kernel(), kernel.host(), str(name), &raw);
                Ptr<IUnknown> after(raw, false);
                (void)takeError(hr);
            }
        }
        if (kind == kKindMethod) (void)kernel.computeMethodValidity(name, kernel.freshObject(kind, name));
    }
    return 0;
}
