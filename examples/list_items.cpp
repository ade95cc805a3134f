// A minimal host: finds the Velqor 40 component through the registry of
// in-process servers, prints its identity, lets it register its items with the
// reference kernel, and prints how many there are of each kind (by name)
// and one variable's label in a language.
//
//   ddhost register            # once, into the registry in use
//   ./list_items [LANG]        # en, de, fr, it or kt (Japanese in Latin letters)
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "kernel/codes.h"
#include "load.h"
#include "refkernel/kernel.h"
#include "refkernel/language.h"
#include "refkernel/objects.h"

using namespace zeb;

namespace {

std::string text(HRESULT (ZEB_CALL IKernelInformation::*member)(BStr*) noexcept, IKernelInformation* info) {
    Text t;
    ck((info->*member)(t.put()));
    return t.str();
}

// An item kind by its name, from the installed code table.
const char* kindName(std::int32_t kind) {
#define ZEB_NAME_OF(enumerator, code, name, meaning) \
    case code:                                       \
        return name;
    switch (kind) { ZEB_ITEM_KINDS(ZEB_NAME_OF) }
#undef ZEB_NAME_OF
    return "(unknown kind)";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string lang = argc > 1 ? argv[1] : "en";
    try {
        auto info = example::create<IKernelInformation>("ZEBTVS_H7E2A0401.KernelInformation", IID_IKernelInformation);
        std::printf("device:       %s\n", text(&IKernelInformation::get_DeviceName, info.get()).c_str());
        std::printf("manufacturer: %s\n", text(&IKernelInformation::get_ManufacturerName, info.get()).c_str());
        std::printf("version:     %s\n", text(&IKernelInformation::get_LocalVersion, info.get()).c_str());
        std::printf("loaded from:  %s\n", text(&IKernelInformation::get_ServerPath, info.get()).c_str());

        // The reference kernel registers the classes of its object model;
        // the data model's Init… members then fill its item table.
        ref::ReferenceKernel kernel;
        kernel.attach(example::create<IDDDataModel>("ZEBTVS_H7E2A0401.DDDataModel", IID_IDDDataModel).get());
        kernel.registerAll();
        std::map<std::int32_t, int> kinds;
        for (const auto& [key, item] : kernel.items().items()) ++kinds[key.kind];
        std::printf("items:        %zu registered", kernel.items().items().size());
        const char* sep = ": ";
        for (const auto& [kind, count] : kinds) {
            std::printf("%s%d %s", sep, count, kindName(kind));
            sep = ", ";
        }
        std::printf("\n");

        // One request: the attributes of a variable, on a fresh kernel object.
        // Its label carries every language; the host picks one.
        ref::Outcome o = kernel.computeAttrs(kKindVariable, "device_status");
        if (failed(o.hr)) throw o.error;
        const auto* variable = ref::ownAs<ref::Variable>(o.object.get());
        const std::string label = variable && variable->label() ? *variable->label() : "";
        std::printf("device_status label (%s): %s\n", lang.c_str(), ref::localText(label, lang).c_str());
    } catch (const ComError& e) {
        std::fprintf(stderr, "list_items: %s (0x%08X)\n", e.description.c_str(), static_cast<unsigned>(e.code));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "list_items: %s\n", e.what());
        return 1;
    }
    return 0;
}
