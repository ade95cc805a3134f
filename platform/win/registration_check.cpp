// Registration that fails part way, for the tests under wine: loads the test
// build of the library (whose Nth registry or type-library write fails, N from
// ZEB_REGISTRATION_FAIL_AT) and calls DllRegisterServer for N = 1, 2, … until
// one succeeds. After each failure it must report a failing result and leave
// no entry behind; the registration that succeeds must have written every
// entry, a failure after it must remove them again, and DllUnregisterServer
// must leave nothing. Prints one line per failed check; exit 0 when all hold.
//
//     registration_check.exe PATH-OF-THE-TEST-LIBRARY
#include <cstdio>
#include <string>

#include <windows.h>
// after windows.h
#include <objbase.h>

namespace {

int failures = 0;

void expect(bool ok, const std::string& what) {
    if (ok) return;
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
}

const wchar_t* const kClasses[] = {L"CLSID\\{5A454254-4832-4A01-8E2A-0401C0110301}",
                                   L"CLSID\\{5A454254-4832-4A01-8E2A-0401C0110302}"};
const wchar_t* const kProgIds[] = {L"ZEBTVS_H7E2A0401.KernelInformation", L"ZEBTVS_H7E2A0401.DDDataModel"};
const wchar_t kTypeLib[] = L"TypeLib\\{5A454254-4832-4A01-8E2A-0401C0110300}";

std::string narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

bool exists(const std::wstring& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// The text value NAME (nullptr: the default value) of KEY, or "" if none.
std::wstring value(const std::wstring& key, const wchar_t* name) {
    wchar_t text[1024];
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"";
    return text;
}

// Every entry a registration writes, or none of them.
void expectEntries(bool present, const std::wstring& library, const std::string& when) {
    const std::string state = present ? " missing " : " left behind ";
    for (int i = 0; i < 2; ++i) {
        const std::wstring clsid = kClasses[i];
        const std::wstring server = clsid + L"\\InprocServer32";
        expect(exists(clsid) == present, when + state + narrow(clsid));
        expect(exists(server) == present, when + state + narrow(server));
        expect(exists(kProgIds[i]) == present, when + state + narrow(kProgIds[i]));
        if (!present) continue;
        expect(value(server, nullptr) == library, when + ": " + narrow(server) + " is not the library's path");
        expect(value(server, L"ThreadingModel") == L"Apartment", when + ": " + narrow(server) + " not apartment");
        expect(value(clsid + L"\\ProgID", nullptr) == kProgIds[i], when + ": " + narrow(clsid) + " ProgID");
        expect(value(std::wstring(kProgIds[i]) + L"\\CLSID", nullptr) == clsid.substr(6),
               when + ": " + narrow(kProgIds[i]) + " CLSID");
    }
    expect(exists(kTypeLib) == present, when + state + narrow(kTypeLib));
}

void failAt(unsigned n) { SetEnvironmentVariableW(L"ZEB_REGISTRATION_FAIL_AT", std::to_wstring(n).c_str()); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: registration_check.exe PATH-OF-THE-TEST-LIBRARY\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HMODULE library = LoadLibraryW(argv[1]);
    if (!library) {
        std::fprintf(stderr, "registration_check: cannot load the library\n");
        return 1;
    }
    using Entry = HRESULT(__stdcall*)();
    const auto reg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
    const auto unreg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "DllUnregisterServer")));
    if (!reg || !unreg) {
        std::fprintf(stderr, "registration_check: the library lacks its registration entry points\n");
        return 1;
    }
    wchar_t path[MAX_PATH];
    const std::wstring libraryPath(path, GetModuleFileNameW(library, path, MAX_PATH));

    // Far more writes than a registration makes: a loop that never succeeds
    // is itself a failure.
    unsigned n = 1;
    for (; n < 100; ++n) {
        failAt(n);
        const HRESULT hr = reg();
        if (SUCCEEDED(hr)) break;
        expectEntries(false, libraryPath, "write " + std::to_string(n) + " failing:");
    }
    expect(n > 1 && n < 100, "registration did not fail at its first write or never succeeded");
    std::printf("registration failed at each of its %u writes in turn and left nothing behind\n", n - 1);
    expectEntries(true, libraryPath, "after a registration");

    // A registration failing over a complete one leaves nothing either.
    failAt(n - 1);
    expect(FAILED(reg()), "the last write failing was reported as success");
    expectEntries(false, libraryPath, "failing over a registration:");

    failAt(0);
    expect(SUCCEEDED(reg()), "registration after the failures");
    expect(SUCCEEDED(unreg()), "DllUnregisterServer");
    expectEntries(false, libraryPath, "after DllUnregisterServer:");
    FreeLibrary(library);
    CoUninitialize();
    return failures == 0 ? 0 : 1;
}
