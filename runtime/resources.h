// Resources of a component library, read from the library file without
// loading it.
//
// The component keeps its resources in the ELF section ".zeb_rsrc" (the
// container that shell/resources.h describes and builds). RtLoadResource finds
// that section through the section headers of the file (ELF64, little endian)
// and returns one entry. The inline part below reads the container and the
// text forms of the version record and the type library; it is shared by the
// component (which reads its own section in memory) and by hosts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/guid.h"
#include "runtime/rt.h"

namespace zeb::res {

// ---- the container ------------------------------------------------------------

inline constexpr std::string_view kSectionName = ".zeb_rsrc";
inline constexpr std::string_view kVersionSectionName = ".zeb_version";
inline constexpr std::array<std::uint8_t, 4> kMagic = {'Z', 'R', 'S', 'C'};
inline constexpr std::uint32_t kFormat = 1;
inline constexpr std::size_t kHeaderSize = 12;

// Resource types.
inline constexpr std::string_view kTypeIcon = "ICON";
inline constexpr std::string_view kTypeString = "STRING";
inline constexpr std::string_view kTypeTypeLib = "TYPELIB";
inline constexpr std::string_view kTypeVersion = "VERSION";
inline constexpr std::string_view kTypeIidDataModel = "_IID_DDDATAMODEL";
inline constexpr std::string_view kTypeIidKernelInformation = "_IID_KERNELINFORMATION";

// Size of the header in front of an icon's pixels.
inline constexpr std::size_t kIconHeaderSize = 8;

struct Entry {
    std::span<const std::uint8_t> type;
    std::int32_t id = 0;
    std::span<const std::uint8_t> data;

    constexpr bool is(std::string_view t, std::int32_t i) const {
        if (i != id || t.size() != type.size()) return false;
        for (std::size_t k = 0; k < t.size(); ++k)
            if (static_cast<std::uint8_t>(t[k]) != type[k]) return false;
        return true;
    }
    std::string_view typeName() const { return {reinterpret_cast<const char*>(type.data()), type.size()}; }
};

// What is wrong with a container; what == nullptr when nothing is.
struct Fault {
    const char* what = nullptr;
    std::size_t offset = 0;
    explicit constexpr operator bool() const { return what != nullptr; }
};

constexpr std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
constexpr std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Checks the whole container, then calls visit(const Entry&) for each entry
// in order until it returns false. Bytes past the last entry (alignment
// padding of the section) are ignored.
template <class Visit>
constexpr Fault walk(std::span<const std::uint8_t> c, Visit&& visit) {
    if (c.size() < kHeaderSize) return {"the container is shorter than its header", 0};
    for (std::size_t k = 0; k < kMagic.size(); ++k)
        if (c[k] != kMagic[k]) return {"the container does not start with \"ZRSC\"", 0};
    if (le32(c, 4) != kFormat) return {"unknown container format", 4};
    const std::uint32_t count = le32(c, 8);
    std::size_t at = kHeaderSize;
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::size_t start = at;
        if (c.size() - at < 2) return {"an entry's type name length runs past the end", start};
        const std::size_t typeSize = le16(c, at);
        at += 2;
        if (typeSize == 0) return {"an entry has an empty type name", start};
        if (c.size() - at < typeSize + 8) return {"an entry's header runs past the end", start};
        at += typeSize + 8;
        const std::size_t size = le32(c, at - 4);
        if (c.size() - at < size) return {"an entry's data runs past the end", start};
        at += size;
    }
    at = kHeaderSize;
    for (std::uint32_t n = 0; n < count; ++n) {
        Entry e;
        const std::size_t typeSize = le16(c, at);
        e.type = c.subspan(at + 2, typeSize);
        at += 2 + typeSize;
        e.id = static_cast<std::int32_t>(le32(c, at));
        const std::size_t size = le32(c, at + 4);
        e.data = c.subspan(at + 8, size);
        at += 8 + size;
        if (!visit(static_cast<const Entry&>(e))) break;
    }
    return {};
}

// The data of one entry; nullopt when the container lacks it or is malformed.
constexpr std::optional<std::span<const std::uint8_t>> find(std::span<const std::uint8_t> c, std::string_view type,
                                                            std::int32_t id) {
    std::optional<std::span<const std::uint8_t>> found;
    const Fault f = walk(c, [&](const Entry& e) {
        if (!e.is(type, id)) return true;
        found = e.data;
        return false;
    });
    if (f) return std::nullopt;
    return found;
}

// The 16 bytes of an identifier: d1 (4 bytes), d2 (2), d3 (2) little endian, then d4.
constexpr Guid guidFromBytes(std::span<const std::uint8_t> b) {
    Guid g{};
    g.d1 = le32(b, 0);
    g.d2 = static_cast<std::uint16_t>(le16(b, 4));
    g.d3 = static_cast<std::uint16_t>(le16(b, 6));
    for (int k = 0; k < 8; ++k) g.d4[k] = b[8 + static_cast<std::size_t>(k)];
    return g;
}

// ---- text records --------------------------------------------------------------

using Record = std::pair<std::string_view, std::string_view>;

// Splits "Key=Value" records, each ended by '\n' or '\0' (the last may lack
// its end), at the first '='. Nullopt when a record has no '=' or an empty key.
inline std::optional<std::vector<Record>> parseRecords(std::string_view text) {
    std::vector<Record> out;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of(std::string_view("\n\0", 2));
        const std::string_view rec = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t eq = rec.find('=');
        if (eq == std::string_view::npos || eq == 0) return std::nullopt;
        out.emplace_back(rec.substr(0, eq), rec.substr(eq + 1));
    }
    return out;
}

// The version record. Its records, in this order:
//   FixedFileVersion=a.b.c.d      FixedProductVersion=a.b.c.d
//   FileType=DLL                  FileOS=WINDOWS32
//   StringTable=LLLLCCCC          (language and code page, hex)
// then the string table's "Name=Value" records, in the table's order.
struct VersionRecord {
    std::array<std::uint16_t, 4> fileVersion{};
    std::array<std::uint16_t, 4> productVersion{};
    std::string fileType;
    std::string fileOs;
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
    std::vector<std::pair<std::string, std::string>> strings;

    // The value of a string of the table; nullopt when absent.
    std::optional<std::string_view> string(std::string_view name) const {
        for (const auto& [k, v] : strings)
            if (k == name) return std::string_view(v);
        return std::nullopt;
    }
};

namespace detail {

// A decimal number of at most 65535 without sign or leading blanks.
inline std::optional<std::uint16_t> parseU16(std::string_view s) {
    if (s.empty() || s.size() > 5) return std::nullopt;
    std::uint32_t v = 0;
    for (const char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(ch - '0');
    }
    if (v > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

// "a.b.c.d".
inline std::optional<std::array<std::uint16_t, 4>> parseQuad(std::string_view s) {
    std::array<std::uint16_t, 4> q{};
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t dot = k < 3 ? s.find('.') : s.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const auto v = parseU16(s.substr(0, dot));
        if (!v) return std::nullopt;
        q[k] = *v;
        s.remove_prefix(k < 3 ? dot + 1 : dot);
    }
    return q;
}

inline std::optional<std::uint32_t> parseHex(std::string_view s) {
    if (s.empty() || s.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (const char ch : s) {
        const int x = hexDigit(ch);
        if (x < 0) return std::nullopt;
        v = v << 4 | static_cast<std::uint32_t>(x);
    }
    return v;
}

}  // namespace detail

inline std::optional<VersionRecord> parseVersion(std::string_view text) {
    const auto recs = parseRecords(text);
    if (!recs || recs->size() < 5) return std::nullopt;
    const auto& r = *recs;
    if (r[0].first != "FixedFileVersion" || r[1].first != "FixedProductVersion" || r[2].first != "FileType" ||
        r[3].first != "FileOS" || r[4].first != "StringTable" || r[4].second.size() != 8)
        return std::nullopt;
    VersionRecord v;
    const auto fv = detail::parseQuad(r[0].second);
    const auto pv = detail::parseQuad(r[1].second);
    const auto table = detail::parseHex(r[4].second);
    if (!fv || !pv || !table) return std::nullopt;
    v.fileVersion = *fv;
    v.productVersion = *pv;
    v.fileType = r[2].second;
    v.fileOs = r[3].second;
    v.language = static_cast<std::uint16_t>(*table >> 16);
    v.codePage = static_cast<std::uint16_t>(*table & 0xFFFF);
    for (std::size_t k = 5; k < r.size(); ++k) v.strings.emplace_back(r[k].first, r[k].second);
    return v;
}

// The type library. Its records, in this order:
//   Library=NAME  Version=MAJOR.MINOR  LibId={...}
//   ImportLib=NAME  (one per referenced library)
// then per class:
//   Class=NAME  ClassId={...}  DefaultInterface=NAME  Implements=NAME (one or more)
// A default interface declares no members.
struct TypeLibrary {
    struct Class {
        std::string name;
        Guid clsid{};
        std::string defaultInterface;
        std::vector<std::string> implements;
    };
    std::string name;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    Guid libid{};
    std::vector<std::string> imports;
    std::vector<Class> classes;
};

inline std::optional<TypeLibrary> parseTypeLib(std::string_view text) {
    const auto recs = parseRecords(text);
    if (!recs || recs->size() < 3) return std::nullopt;
    const auto& r = *recs;
    if (r[0].first != "Library" || r[0].second.empty() || r[1].first != "Version" || r[2].first != "LibId")
        return std::nullopt;
    TypeLibrary t;
    t.name = r[0].second;
    const std::string_view ver = r[1].second;
    const std::size_t dot = ver.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto major = detail::parseU16(ver.substr(0, dot));
    const auto minor = detail::parseU16(ver.substr(dot + 1));
    const auto libid = parseGuid(r[2].second);
    if (!major || !minor || !libid) return std::nullopt;
    t.major = *major;
    t.minor = *minor;
    t.libid = *libid;
    std::size_t k = 3;
    for (; k < r.size() && r[k].first == "ImportLib"; ++k) t.imports.emplace_back(r[k].second);
    while (k < r.size()) {
        if (k + 3 >= r.size() || r[k].first != "Class" || r[k].second.empty() || r[k + 1].first != "ClassId" ||
            r[k + 2].first != "DefaultInterface")
            return std::nullopt;
        TypeLibrary::Class c;
        c.name = r[k].second;
        const auto clsid = parseGuid(r[k + 1].second);
        if (!clsid) return std::nullopt;
        c.clsid = *clsid;
        c.defaultInterface = r[k + 2].second;
        for (k += 3; k < r.size() && r[k].first == "Implements"; ++k) c.implements.emplace_back(r[k].second);
        if (c.implements.empty()) return std::nullopt;
        t.classes.push_back(std::move(c));
    }
    return t;
}

}  // namespace zeb::res

extern "C" {

// Copies the data of the resource (type, id) of the library file at
// libraryPath (UTF-8) into a new text: binary-safe, RtStrLen gives its size.
// Types are compared byte for byte. Fails, with error information, with
//   E_INVALIDARG    no path or type; the file is no ELF64 little-endian file,
//                   or it or its ".zeb_rsrc" section is malformed or truncated
//   E_FAIL          the file does not exist or cannot be read
//   ZEB_E_NOTFOUND  the file has no ".zeb_rsrc" section, or no such resource
// and with E_POINTER (no error information) when data is null.
ZEB_RT_API zeb::HRESULT RtLoadResource(zeb::Str libraryPath, zeb::Str type, std::int32_t id, zeb::BStr* data);

// Called once per resource, in the container's order.
using RtResourceVisitor = void (*)(void* context, zeb::Str type, std::int32_t id, std::uint32_t size);

// Lists the resources of the library file at libraryPath; fails as
// RtLoadResource does (before the first call of visit).
ZEB_RT_API zeb::HRESULT RtEnumResources(zeb::Str libraryPath, RtResourceVisitor visit, void* context);
}
