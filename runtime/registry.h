// The registry of in-process servers and the loading of a server through it.
//
// The registry is one JSON file: an object whose members are keys and whose
// values are objects of named texts. A key is a text of backslash-separated
// parts, e.g. `CLSID\{5A454254-4832-4A01-8E2A-0401C0110301}\InprocServer32`;
// the value named "" is the key's default value. Keys and names compare
// exactly (case matters). Every change is a batch that replaces the file
// whole under an exclusive lock; readers take a shared lock where a lock file
// exists and never create one. A registry file that another user can write
// (group- or world-writable, or owned by neither this user nor root) is
// refused with ZEB_E_ACCESSDENIED, and so is a server library it names.
#pragma once

#include "runtime/rt.h"

namespace zeb {

// A server library named by a registration or a caller could not be loaded.
constexpr HRESULT ZEB_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
// A server library loaded but lacks the entry point asked for.
constexpr HRESULT ZEB_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
// A registry file, or a server library it names, that another user can
// write: refused.
constexpr HRESULT ZEB_E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);

}  // namespace zeb

extern "C" {

enum RtRegOpKind : std::uint32_t {
    // Sets value `name` of `key` to `value`, creating the key and its parents.
    RT_REG_SET_VALUE = 1,
    // Removes `key` and every key below it; an absent key is no error.
    // `name` and `value` are ignored.
    RT_REG_DELETE_TREE = 2,
};

struct RtRegOp {
    RtRegOpKind kind;
    zeb::Str key;
    zeb::Str name;
    zeb::Str value;
};

// The registry file in use: the path given to RtRegSetLocation, else
// $ZEB_REGISTRY, else $XDG_CONFIG_HOME/zeb/registry.json, else
// $HOME/.config/zeb/registry.json. Relative paths are taken from the current
// folder at the time they are set or read.
ZEB_RT_API zeb::HRESULT RtRegLocation(zeb::BStr* out);
// Sets the registry file of this process; an empty path returns to the
// environment's choice.
ZEB_RT_API zeb::HRESULT RtRegSetLocation(zeb::Str path);

// Applies all operations or none. E_INVALIDARG for a malformed operation (an
// empty key or key part, text that is not UTF-8, an unknown kind). A registry
// file that cannot be read or parsed is an error and is left untouched.
ZEB_RT_API zeb::HRESULT RtRegApply(const RtRegOp* ops, std::uint32_t count);

// S_OK with the value; S_FALSE and *out nullptr when the key or the value is
// absent.
ZEB_RT_API zeb::HRESULT RtRegGetValue(zeb::Str key, zeb::Str name, zeb::BStr* out);

// The index-th (from 0, in sorted order) immediate subkey of `key`, as its
// last part; an empty `key` lists the top-level keys. S_FALSE and *out
// nullptr past the last one.
ZEB_RT_API zeb::HRESULT RtRegEnumSubKeys(zeb::Str key, std::uint32_t index, zeb::BStr* out);
// The index-th (from 0, in sorted order) value of `key`. S_FALSE and both
// outputs nullptr past the last one or when the key is absent.
ZEB_RT_API zeb::HRESULT RtRegEnumValues(zeb::Str key, std::uint32_t index, zeb::BStr* name, zeb::BStr* value);

// `{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}`, upper-case hex. Parsing accepts
// either case and nothing else (E_INVALIDARG).
ZEB_RT_API zeb::HRESULT RtGuidToString(const zeb::Guid& guid, zeb::BStr* out);
ZEB_RT_API zeb::HRESULT RtGuidFromString(zeb::Str text, zeb::Guid* out);

// The class of a programmatic identifier: the default value of `<progId>\CLSID`.
// REGDB_E_CLASSNOTREG when it is not registered.
ZEB_RT_API zeb::HRESULT RtCLSIDFromProgID(zeb::Str progId, zeb::Guid* out);

// Loads the library registered as the default value of
// `CLSID\{clsid}\InprocServer32` (an absolute path) and asks its
// DllGetClassObject for the class object. REGDB_E_CLASSNOTREG when the class
// or its library is not registered or the registered path is not absolute;
// ZEB_E_ACCESSDENIED when another user can write the library;
// ZEB_E_DLLNOTFOUND when it is not a complete shared library or does not
// load; ZEB_E_ERRORINDLL when it exports no DllGetClassObject; else what
// DllGetClassObject returns.
ZEB_RT_API zeb::HRESULT RtGetClassObject(const zeb::Guid& clsid, const zeb::Guid& iid, void** out);
// The same with the library named directly; a relative path is taken from the
// current folder.
ZEB_RT_API zeb::HRESULT RtGetClassObjectFromLibrary(zeb::Str libraryPath, const zeb::Guid& clsid, const zeb::Guid& iid,
                                                    void** out);
// Loads the library and calls its exported `HRESULT entryName()`
// (DllRegisterServer, DllUnregisterServer). S_OK when the entry was called,
// with its result in *result.
ZEB_RT_API zeb::HRESULT RtCallLibraryEntry(zeb::Str libraryPath, zeb::Str entryName, zeb::HRESULT* result);
// Calls the library's DllRegisterServer as RtCallLibraryEntry does, and gives
// in *registeredAs the path under which that registration wrote the library
// for its classes (the value of its own write, which also recorded the
// library's digest beside it, whatever another process writes afterwards),
// or nullptr when it wrote none.
ZEB_RT_API zeb::HRESULT RtRegisterLibrary(zeb::Str libraryPath, zeb::HRESULT* result, zeb::BStr* registeredAs);
// Unloads every loaded server library whose DllCanUnloadNow answers S_OK.
// A library without DllCanUnloadNow stays loaded.
ZEB_RT_API void RtFreeUnusedLibraries();

// The absolute, canonical path of the shared library (or program) that
// contains the address.
ZEB_RT_API zeb::HRESULT RtModulePath(const void* addressInModule, zeb::BStr* out);

}  // extern "C"
