/*
 * Attaches a freshly created data model to a kernel, lists a full export's requests from the items
 * the kernel holds, and runs them one by one. The list is built from registered items, so a kernel
 * without them gives an empty one.
 */
#include "bench/loaded.h"

namespace zeb::bench {

void attachComponent(ref::ReferenceKernel& kernel) {
    Ptr<IClassFactory> factory = ddhost::classFactory(ddhost::Source{ddhost::defaultComponentPath()}, CLSID_DDDataModel,
                                                      ddhost::kDataModelProgId);
    Ptr<IDDDataModel> model;
    ck(factory->CreateInstance(nullptr, IID_IDDDataModel, reinterpret_cast<void**>(model.put())));
    kernel.attach(model.get());
}

std::vector<Request> fullPass(ref::ReferenceKernel& kernel) {
    constexpr std::int32_t kKinds[] = {kKindVariable, kKindCommand, kKindMenu,      kKindMethod,
                                       kKindRelation, kKindArray,   kKindCollection};
    std::vector<Request> out;
    // One scan of the items per kind: kKinds sets the order between kinds, and a kind missing from
    // it gets no Attrs request.
    for (std::int32_t kind : kKinds)
        for (auto& [key, item] : kernel.items().items())
            if (key.kind == kind) out.push_back(Request{Request::Attrs, kind, key.name});
    // Variables and methods stay interleaved here, in item order. A variable thus yields two
    // requests in all, a menu one.
    for (auto& [key, item] : kernel.items().items()) {
        if (key.kind == kKindVariable) out.push_back(Request{Request::VarValidity, key.kind, key.name});
        if (key.kind == kKindMethod) out.push_back(Request{Request::MethodValidity, key.kind, key.name});
    }
    return out;
}

ref::Outcome run(ref::ReferenceKernel& kernel, const Request& r) {
    switch (r.type) {
        case Request::Attrs:
            return kernel.computeAttrs(r.kind, r.name);
        case Request::VarValidity:
            // The object is made inside run, so timing run includes its creation.
            return kernel.computeVarValidity(r.name, kernel.freshObject(r.kind, r.name));
        case Request::MethodValidity:
            return kernel.computeMethodValidity(r.name, kernel.freshObject(r.kind, r.name));
    }
    return {};
}

}  // namespace zeb::bench
