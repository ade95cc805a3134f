// Self-registration: the type library and the two classes, each creatable in
// process with apartment threading, under its programmatic identifier. The
// paths written are this library's real location.
#include "shell/registration.h"

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/com.h"
#include "kernel/impl.h"
#include "runtime/registry.h"
#include "shell/module.h"

namespace zeb::shell {

namespace {

constexpr std::string_view kProject = "ZEBTVS_H7E2A0401";

struct ClassInfo {
    Guid clsid;
    std::string_view name;
};
constexpr ClassInfo kClasses[] = {
    {CLSID_KernelInformation, "KernelInformation"},
    {CLSID_DDDataModel, "DDDataModel"},
};

std::string guidText(const Guid& g) {
    Text t;
    ck(RtGuidToString(g, t.put()));
    return t.str();
}

// Keys written, with their values; deleting the top keys removes exactly them.
struct Entry {
    std::string key, name, value;
};

// The library file carries its full version (libX.so.1.4.188) and the next
// version removes it; the soname link (libX.so.1), which the next compatible
// version moves onto itself, is the name to register. Without a soname link
// beside the file that leads to this very file, the unversioned link will do,
// else the file itself.
std::string registeredPath() {
    namespace fs = std::filesystem;
    const fs::path file = libraryPath();
    for (const char* name : {ZEB_COMPONENT_SONAME, ZEB_COMPONENT_LINKNAME}) {
        const fs::path link = file.parent_path() / name;
        std::error_code ec;
        if (fs::equivalent(link, file, ec) && !ec) return link.string();
    }
    return file.string();
}

std::vector<Entry> entries() {
    const std::string path = registeredPath();
    const std::string folder = std::filesystem::path(libraryPath()).parent_path().string();
    const std::string lib = guidText(LIBID_Component);
    std::vector<Entry> out = {
        {"TypeLib\\" + lib + "\\1.0", "", std::string(kProject)},
        {"TypeLib\\" + lib + "\\1.0\\0\\win32", "", path},
        {"TypeLib\\" + lib + "\\1.0\\FLAGS", "", "0"},
        {"TypeLib\\" + lib + "\\1.0\\HELPDIR", "", folder},
    };
    for (const ClassInfo& c : kClasses) {
        const std::string clsid = "CLSID\\" + guidText(c.clsid);
        const std::string progId = std::string(kProject) + "." + std::string(c.name);
        out.push_back({clsid, "", progId});
        out.push_back({clsid + "\\InprocServer32", "", path});
        out.push_back({clsid + "\\InprocServer32", "ThreadingModel", "Apartment"});
        out.push_back({clsid + "\\ProgID", "", progId});
        out.push_back({clsid + "\\TypeLib", "", lib});
        out.push_back({clsid + "\\VERSION", "", "1.0"});
        out.push_back({progId, "", progId});
        out.push_back({progId + "\\CLSID", "", guidText(c.clsid)});
    }
    return out;
}

std::vector<std::string> topKeys() {
    std::vector<std::string> out = {"TypeLib\\" + guidText(LIBID_Component)};
    for (const ClassInfo& c : kClasses) {
        out.push_back("CLSID\\" + guidText(c.clsid));
        out.push_back(std::string(kProject) + "." + std::string(c.name));
    }
    return out;
}

void apply(const std::vector<RtRegOp>& ops) {
    HRESULT hr = RtRegApply(ops.data(), static_cast<std::uint32_t>(ops.size()));
    if (failed(hr)) throw takeError(hr);
}

}  // namespace

HRESULT registerServer() noexcept {
    return guarded("DllRegisterServer", [] {
        std::vector<std::string> keys = topKeys();
        std::vector<Entry> values = entries();
        std::vector<RtRegOp> ops;
        ops.reserve(keys.size() + values.size());
        // Earlier registrations of these classes go first, so that nothing
        // stale stays behind; the whole batch applies at once.
        for (const std::string& k : keys) ops.push_back({RT_REG_DELETE_TREE, str(k), str(""), str("")});
        for (const Entry& e : values) ops.push_back({RT_REG_SET_VALUE, str(e.key), str(e.name), str(e.value)});
        apply(ops);
    });
}

HRESULT unregisterServer() noexcept {
    return guarded("DllUnregisterServer", [] {
        std::vector<std::string> keys = topKeys();
        std::vector<RtRegOp> ops;
        ops.reserve(keys.size());
        for (const std::string& k : keys) ops.push_back({RT_REG_DELETE_TREE, str(k), str(""), str("")});
        apply(ops);
    });
}

}  // namespace zeb::shell
