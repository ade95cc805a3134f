// What identity reads of the library on Windows, through the system's own
// functions: the version record (GetFileVersionInfo, VerQueryValue) and the
// type library (LoadTypeLibEx). Icons are not written as files here.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ddhost/identity.h"
// The system's headers after the contract's: their macros replace nothing of ours.
#include <windows.h>
// after windows.h
#include <oleauto.h>

namespace zeb::ddhost {

namespace {

// A null pointer gives an empty string; other input must end with a zero, since wcslen measures
// it.
std::string utf8z(const wchar_t* s) { return s ? utf8Of(s, static_cast<std::uint32_t>(wcslen(s))) : std::string(); }

// Types other than these two are shown as a number: the first two characters of hexCode's text are
// replaced by a lower-case 0x.
std::string fileType(DWORD type) {
    if (type == VFT_DLL) return "DLL";
    if (type == VFT_APP) return "APP";
    return "0x" + hexCode(static_cast<HRESULT>(type)).substr(2);
}

// The value is compared whole, not bit by bit: VOS_NT_WINDOWS32 is 0x00040004 and contains the 4
// of VOS__WINDOWS32, yet matches just the second test.
std::string fileOs(DWORD os) {
    if (os == VOS__WINDOWS32) return "WINDOWS32";
    if (os == VOS_NT_WINDOWS32) return "NT_WINDOWS32";
    return hexCode(static_cast<HRESULT>(os));
}

// The names of the strings of a string table, in their order: the system
// reads a value by its name (VerQueryValue) but lists none, so the version
// block's own layout is walked for the names (each block: its length, its
// value's length, its type, its name, its value, then its children, each
// part on a 4-byte boundary).
std::vector<std::wstring> stringNames(const std::vector<unsigned char>& data, const std::wstring& table) {
    std::vector<std::wstring> names;
    // Offsets count from the start of data: at is the block's first byte, end the one after its
    // last, and children the place where its first child would begin.
    struct Block {
        std::size_t at, end, children;
        std::wstring key;
    };
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    auto align = [](std::size_t n) { return (n + 3) & ~std::size_t(3); };
    // Reads the block at offset at, which must lie wholly before limit, the end of its parent.
    // Gives nullopt when it does not.
    auto read = [&](std::size_t at, std::size_t limit) -> std::optional<Block> {
        if (at + 6 > limit) return std::nullopt;
        // Joins two bytes, low byte first. It checks no bounds itself, so the callers make sure
        // that k + 1 is inside the block.
        auto word = [&](std::size_t k) { return static_cast<std::size_t>(data[k] | data[k + 1] << 8); };
        const std::size_t length = word(at), valueLength = word(at + 2), type = word(at + 4);
        // A length under 6 could not even hold the header, and a length of 0 would keep the loop
        // in children at the same place for ever.
        if (length < 6 || at + length > limit) return std::nullopt;
        Block b{at, at + length, 0, {}};
        std::size_t k = at + 6;
        // The name ends at a zero word or, lacking one, at the end of the block.
        for (; k + 1 < b.end && word(k) != 0; k += 2) b.key += static_cast<wchar_t>(word(k));
        // Steps over the terminating zero, then to the boundary. For a root named VS_VERSION_INFO
        // (15 characters) k is 36 after the loop, 38 past the zero and 40 aligned; a binary value
        // of 52 bytes then puts the children at 92.
        k = align(k + 2);
        // The length of a text value (type 1) counts 2-byte characters, so it is doubled to get
        // bytes. The result may lie at or past the end of the block, which simply means no
        // children.
        b.children = align(k + (type == 1 ? valueLength * 2 : valueLength));
        return b;
    };
    // Calls visit(block) for each child of parent.
    auto children = [&](const Block& parent, auto&& visit) {
        for (std::size_t at = parent.children; at < parent.end;) {
            const std::optional<Block> b = read(at, parent.end);
            // An unreadable child ends the walk of this parent; names found before it are kept.
            if (!b) return;
            visit(*b);
            // A block's length leaves out the padding after it, so the next sibling starts at the
            // aligned end.
            at = align(b->end);
        }
    };
    const std::optional<Block> root = read(0, data.size());
    if (!root) return names;
    children(*root, [&](const Block& info) {
        if (info.key != L"StringFileInfo") return;
        children(info, [&](const Block& tab) {
            // The table name is in hexadecimal, built with capital letters by versionRecord, while
            // the file may use small ones, so case is ignored.
            if (_wcsicmp(tab.key.c_str(), table.c_str()) != 0) return;
            children(tab, [&](const Block& str) { names.push_back(str.key); });
        });
    });
    return names;
}

// Index -1 asks for the library's own name. The returned BSTR belongs to the caller, so it is
// freed once copied; a failure gives an empty name.
std::string nameOf(ITypeLib* lib, int index) {
    BSTR name = nullptr;
    if (FAILED(lib->GetDocumentation(index, &name, nullptr, nullptr, nullptr))) return {};
    std::string out = utf8z(name);
    SysFreeString(name);
    return out;
}

// MEMBERID_NIL asks for the name of the type itself instead of one of its members.
std::string nameOf(ITypeInfo* info) {
    BSTR name = nullptr;
    if (FAILED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr))) return {};
    std::string out = utf8z(name);
    SysFreeString(name);
    return out;
}

}  // namespace

std::optional<res::VersionRecord> versionRecord(const std::filesystem::path& library) {
    const std::wstring path = library.wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<unsigned char> data(size);
    // A size of 0 means that there is no record to read. That throws, while a record lacking its
    // fixed part or its translation gives nullopt.
    if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        throw Failure("cannot read the version record of " + library.string());
    // VerQueryValue returns pointers into data, not copies, so data must stay alive and unchanged
    // while fixed, translation and value are used.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT n = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &n) || !fixed) return std::nullopt;
    res::VersionRecord rec;
    // Splits two 32-bit numbers into four parts: 0x00050002 and 0x00000011 give 5, 2, 0, 17.
    auto quad = [](DWORD ms, DWORD ls) {
        return std::array<std::uint16_t, 4>{HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls)};
    };
    rec.fileVersion = quad(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    rec.productVersion = quad(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    rec.fileType = fileType(fixed->dwFileType);
    rec.fileOs = fileOs(fixed->dwFileOS);
    WORD* translation = nullptr;
    // One translation is two words, four bytes: language, then code page. If the record lists
    // several, the first is used.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &n) ||
        n < 4)
        return std::nullopt;
    rec.language = translation[0];
    rec.codePage = translation[1];
    wchar_t table[16];
    swprintf(table, 16, L"%04X%04X", rec.language, rec.codePage);
    for (const std::wstring& name : stringNames(data, table)) {
        wchar_t* value = nullptr;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + name;
        // The name came from this same block, so a failing lookup means that the record
        // contradicts itself, and it is given up whole. A string with an empty value is kept.
        if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &n)) return std::nullopt;
        rec.strings.emplace_back(utf8z(name.c_str()), n && value ? utf8z(value) : std::string());
    }
    return rec;
}

std::optional<res::TypeLibrary> typeLibrary(const std::filesystem::path& library) {
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads the type library without registering it.
    const HRESULT hr = LoadTypeLibEx(library.wstring().c_str(), REGKIND_NONE, &lib);
    if (FAILED(hr)) throw Failure("cannot read the type library of " + library.string() + " (" + hexCode(hr) + ")");
    res::TypeLibrary out;
    // Must be set before imported runs, which compares against it to leave this library out.
    out.name = nameOf(lib, -1);
    TLIBATTR* attr = nullptr;
    if (SUCCEEDED(lib->GetLibAttr(&attr))) {
        out.major = attr->wMajorVerNum;
        out.minor = attr->wMinorVerNum;
        // Copies the bytes of the system's GUID into the contract's own type, which relies on both
        // having the same layout.
        std::memcpy(&out.libid, &attr->guid, sizeof out.libid);
        lib->ReleaseTLibAttr(attr);
    }
    // The libraries that the classes' interfaces come from, other than this one.
    auto imported = [&](ITypeInfo* info) {
        ITypeLib* from = nullptr;
        UINT index = 0;
        if (FAILED(info->GetContainingTypeLib(&from, &index))) return;
        const std::string name = nameOf(from, -1);
        from->Release();
        // The search keeps a library from being listed twice, and the names stay in the order in
        // which they are first met.
        if (name != out.name && std::find(out.imports.begin(), out.imports.end(), name) == out.imports.end())
            out.imports.push_back(name);
    };
    for (UINT k = 0, count = lib->GetTypeInfoCount(); k < count; ++k) {
        ITypeInfo* info = nullptr;
        if (FAILED(lib->GetTypeInfo(k, &info))) continue;
        TYPEATTR* type = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&type))) {
            if (type->typekind == TKIND_INTERFACE || type->typekind == TKIND_DISPATCH) {
                // The implemented types of an interface are its bases, so a base defined in
                // another library brings that library into the imports.
                for (WORD i = 0; i < type->cImplTypes; ++i) {
                    HREFTYPE ref = 0;
                    ITypeInfo* base = nullptr;
                    if (SUCCEEDED(info->GetRefTypeOfImplType(i, &ref)) && SUCCEEDED(info->GetRefTypeInfo(ref, &base))) {
                        imported(base);
                        base->Release();
                    }
                }
            } else if (type->typekind == TKIND_COCLASS) {
                res::TypeLibrary::Class c;
                c.name = nameOf(info);
                std::memcpy(&c.clsid, &type->guid, sizeof c.clsid);
                for (WORD i = 0; i < type->cImplTypes; ++i) {
                    HREFTYPE ref = 0;
                    // Starts at 0, so an interface whose flags cannot be read is listed under
                    // implements.
                    INT flags = 0;
                    ITypeInfo* impl = nullptr;
                    if (FAILED(info->GetRefTypeOfImplType(i, &ref)) || FAILED(info->GetRefTypeInfo(ref, &impl)))
                        continue;
                    info->GetImplTypeFlags(i, &flags);
                    // The default interface goes into its own field and is not repeated in
                    // implements.
                    if (flags & IMPLTYPEFLAG_FDEFAULT)
                        c.defaultInterface = nameOf(impl);
                    else
                        c.implements.push_back(nameOf(impl));
                    imported(impl);
                    impl->Release();
                }
                out.classes.push_back(std::move(c));
            }
            // The attributes are given back through the object that supplied them, so this must
            // come before its Release.
            info->ReleaseTypeAttr(type);
        }
        info->Release();
    }
    lib->Release();
    return out;
}

// printIdentity calls this last, so the rest of the listing is already printed when the Failure is
// thrown.
void writeIcons(IPicture*, IPicture*, const std::filesystem::path&) {
    throw Failure("--icons: writing the icons as files is not available on Windows");
}

}  // namespace zeb::ddhost
