// A minimal host: finds the Velqor 40 component through the registry of
// in-process servers, prints its identity, lets it register its items with the
// reference kernel, and prints a few of them with one variable's label.
//
//   ddhost register            # once, into the registry in use
//   ./list_items [--registry FILE]
#include <cstdio>
#include <exception>
#include <string>

#include "kernel/com.h"
#include "refkernel/kernel.h"
#include "refkernel/object_json.h"
#include "runtime/registry.h"

using namespace zeb;

namespace {

// The class factory of a class registered under a programmatic identifier.
Ptr<IClassFactory> factoryOf(const char* progId) {
    Guid clsid{};
    ck(RtCLSIDFromProgID(str(progId), &clsid));
    Ptr<IClassFactory> factory;
    ck(RtGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.put())));
    return factory;
}

template <class I>
Ptr<I> create(const char* progId, const Guid& iid) {
    Ptr<I> object;
    ck(factoryOf(progId)->CreateInstance(nullptr, iid, reinterpret_cast<void**>(object.put())));
    return object;
}

std::string text(HRESULT (ZEB_CALL IKernelInformation::*member)(BStr*) noexcept, IKernelInformation* info) {
    Text t;
    ck((info->*member)(t.put()));
    return t.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--registry") RtRegSetLocation(str(argv[2]));
    try {
        auto info = create<IKernelInformation>("ZEBTVS_H7E2A0401.KernelInformation", IID_IKernelInformation);
        std::printf("device:       %s\n", text(&IKernelInformation::get_DeviceName, info.get()).c_str());
        std::printf("manufacturer: %s\n", text(&IKernelInformation::get_ManufacturerName, info.get()).c_str());
        std::printf("version:     %s\n", text(&IKernelInformation::get_LocalVersion, info.get()).c_str());
        std::printf("loaded from:  %s\n", text(&IKernelInformation::get_ServerPath, info.get()).c_str());

        // The reference kernel registers the classes of its object model;
        // the data model's Init… members then fill its item table.
        ref::ReferenceKernel kernel;
        kernel.attach(create<IDDDataModel>("ZEBTVS_H7E2A0401.DDDataModel", IID_IDDDataModel).get());
        kernel.registerAll();
        std::printf("items:        %zu registered\n", kernel.items().items().size());
        int shown = 0;
        for (const auto& [key, item] : kernel.items().items()) {
            if (shown++ == 5) break;
            std::printf("  kind %d  %s\n", key.kind, key.name.c_str());
        }

        // One request: the attributes of a variable, on a fresh kernel object.
        ref::Outcome o = kernel.computeAttrs(kKindVariable, "device_status");
        if (failed(o.hr)) throw o.error;
        std::printf("device_status label: %s\n", ref::jsonOf(o.object.get()).value("label", "").c_str());
    } catch (const ComError& e) {
        std::fprintf(stderr, "list_items: %s (0x%08X)\n", e.description.c_str(), static_cast<unsigned>(e.code));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "list_items: %s\n", e.what());
        return 1;
    }
    return 0;
}
