// Self-registration on Windows: the type library (RegisterTypeLib) and the
// two classes, each creatable in process with apartment threading, under its
// programmatic identifier, both ways. Registration first removes what an
// earlier one left; a registration that fails part way removes everything it
// wrote, so it leaves nothing behind.
#include "shell/registration.h"

#include <cwchar>
#include <string>
#include <vector>

#include "kernel/impl.h"
#include "platform/win/module_win.h"
#include "shell/module.h"
// The system's headers after the contract's.
#include <windows.h>
// after windows.h
#include <oleauto.h>

namespace zeb::shell {

namespace {

constexpr const wchar_t* kProject = L"ZEBTVS_H7E2A0401";

struct ClassInfo {
    Guid clsid;
    const wchar_t* name;
};
constexpr ClassInfo kClasses[] = {
    {CLSID_KernelInformation, L"KernelInformation"},
    {CLSID_DDDataModel, L"DDDataModel"},
};

const GUID& sys(const Guid& g) { return reinterpret_cast<const GUID&>(g); }

std::wstring guidText(const Guid& g) {
    wchar_t text[40];
    const int n = StringFromGUID2(sys(g), text, 40);
    return std::wstring(text, n > 0 ? n - 1 : 0);
}

std::wstring progId(const ClassInfo& c) { return std::wstring(kProject) + L"." + c.name; }

struct Entry {
    std::wstring key, name, value;
};

std::vector<Entry> entries(const std::wstring& path) {
    std::vector<Entry> out;
    for (const ClassInfo& c : kClasses) {
        const std::wstring clsid = L"CLSID\\" + guidText(c.clsid);
        out.push_back({clsid, L"", progId(c)});
        out.push_back({clsid + L"\\InprocServer32", L"", path});
        out.push_back({clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"});
        out.push_back({clsid + L"\\ProgID", L"", progId(c)});
        out.push_back({clsid + L"\\TypeLib", L"", guidText(LIBID_Component)});
        out.push_back({clsid + L"\\VERSION", L"", L"1.0"});
        out.push_back({progId(c), L"", progId(c)});
        out.push_back({progId(c) + L"\\CLSID", L"", guidText(c.clsid)});
    }
    return out;
}

std::vector<std::wstring> topKeys() {
    std::vector<std::wstring> out;
    for (const ClassInfo& c : kClasses) {
        out.push_back(L"CLSID\\" + guidText(c.clsid));
        out.push_back(progId(c));
    }
    return out;
}

#ifdef ZEB_REGISTRATION_FAULTS
// The test build of the library only (never installed): the Nth write of a
// registration (the type library, each key, each value) fails as the system
// would fail it, N from the environment variable ZEB_REGISTRATION_FAIL_AT; 0
// or unset fails none. It shows that a registration failing at any point
// leaves nothing behind.
unsigned writesLeft = 0;

void beginWrites() {
    wchar_t text[16];
    const DWORD n = GetEnvironmentVariableW(L"ZEB_REGISTRATION_FAIL_AT", text, 16);
    writesLeft = n > 0 && n < 16 ? static_cast<unsigned>(std::wcstoul(text, nullptr, 10)) : 0;
}

LSTATUS writeFault() { return writesLeft > 0 && --writesLeft == 0 ? ERROR_WRITE_FAULT : ERROR_SUCCESS; }
#else
void beginWrites() {}
LSTATUS writeFault() { return ERROR_SUCCESS; }
#endif

void check(LSTATUS status, const std::wstring& key) {
    if (status != ERROR_SUCCESS)
        throw ComError{SELFREG_E_CLASS, "",
                       "cannot write the registry key " + utf8Of(key.data(), static_cast<std::uint32_t>(key.size()))};
}

void setValue(const Entry& e) {
    HKEY key = nullptr;
    LSTATUS status = writeFault();
    if (status == ERROR_SUCCESS)
        status =
            RegCreateKeyExW(HKEY_CLASSES_ROOT, e.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    check(status, e.key);
    status = writeFault();
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key, e.name.empty() ? nullptr : e.name.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(e.value.c_str()),
                                static_cast<DWORD>((e.value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    check(status, e.key);
}

// Removes the classes' keys and the type library's registration; what is
// not there is no failure.
void removeAll() {
    for (const std::wstring& k : topKeys()) RegDeleteTreeW(HKEY_CLASSES_ROOT, k.c_str());
    UnRegisterTypeLib(sys(LIBID_Component), 1, 0, LOCALE_NEUTRAL, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
}

void registerTypeLibrary(const std::wstring& path) {
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
    if (FAILED(hr)) throw ComError{hr, "", "cannot load the library's type library"};
    std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    const LSTATUS fault = writeFault();
    hr = fault != ERROR_SUCCESS
             ? HRESULT_FROM_WIN32(fault)
             : RegisterTypeLib(lib, const_cast<wchar_t*>(path.c_str()), const_cast<wchar_t*>(folder.c_str()));
    lib->Release();
    if (FAILED(hr)) throw ComError{hr, "", "cannot register the library's type library"};
}

}  // namespace

HRESULT registerServer() noexcept {
    return guarded("DllRegisterServer", [] {
        const std::wstring path = libraryPathUnits();
        beginWrites();
        removeAll();
        try {
            registerTypeLibrary(path);
            for (const Entry& e : entries(path)) setValue(e);
        } catch (...) {
            removeAll();
            throw;
        }
    });
}

HRESULT unregisterServer() noexcept {
    return guarded("DllUnregisterServer", [] { removeAll(); });
}

}  // namespace zeb::shell
