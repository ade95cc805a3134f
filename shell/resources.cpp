/*
 * Builds the resource container and the version record as byte arrays during compilation, places
 * them in two named sections, and answers lookups from them at run time. Writer functions emit
 * bytes through a Sink, which either counts or stores; a writer is run first to learn its size and
 * again to fill an array of that size. kItems ties a type name and id to a writer, and static
 * assertions parse the finished bytes. The lookup functions return views into that constant data
 * without copying, except versionString, which reads the source table instead of the container.
 */
#include "shell/resources.h"

#include <array>
#include <cstddef>
#include <utility>

#include "kernel/ids.h"
#include "shell/art.h"

namespace zeb::res {
namespace {

using art::Art;
using art::Colour;
using art::colourOf;
using art::kDevice;
using art::kLogo;

// ---- texts ---------------------------------------------------------------------

constexpr std::string_view kManufacturerText = "TERVALD";

// The order is part of the data: it is the order in the written record, and versionString relies
// on the string-table entries coming last.
constexpr std::pair<std::string_view, std::string_view> kVersionRecords[] = {
    {"FixedFileVersion", "1.4.188.39"},
    {"FixedProductVersion", "1.4.0.188"},
    {"FileType", "DLL"},
    {"FileOS", "WINDOWS32"},
    {"StringTable", "040904B0"},
    {"CompanyName", "Tervald"},
    {"ProductName", "Velqor / 40 / V1.05.0x"},
    {"FileVersion", "1.04.0188"},
    {"ProductVersion", "1.4.188.39"},
    {"InternalName", "ZEBTVS_H7E2A0401"},
    {"OriginalFilename", "ZEBTVS_H7E2A0401.dll"},
    {"OLESelfRegister", ""},
};
// Index of CompanyName. Entries 0 to 4 are skipped, so versionString("FileType") finds nothing; a
// record inserted before CompanyName must raise this number.
constexpr std::size_t kFirstVersionString = 5;

struct ClassEntry {
    std::string_view name;
    Guid clsid;
    std::string_view defaultInterface;
    std::string_view implements;
};
constexpr ClassEntry kClasses[] = {
    {"KernelInformation", CLSID_KernelInformation, "_KernelInformation", "IKernelInformation"},
    {"DDDataModel", CLSID_DDDataModel, "_DDDataModel", "IDDDataModel"},
};

// ---- serialisation -------------------------------------------------------------

// Counts bytes (out == nullptr) or writes them.
struct Sink {
    std::uint8_t* out = nullptr;
    // Both the count so far and the next write position, so counting and writing advance
    // identically.
    std::size_t size = 0;

    // There is no bounds check: the array must have been sized by a counting run of the same
    // writer.
    constexpr void put(std::uint8_t b) {
        if (out) out[size] = b;
        ++size;
    }
    // Stores only the low 16 bits, low byte first: 0x1234 becomes 34 12, and anything above 0xFFFF
    // loses its upper part.
    constexpr void u16(std::uint32_t v) {
        put(static_cast<std::uint8_t>(v));
        put(static_cast<std::uint8_t>(v >> 8));
    }
    constexpr void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    constexpr void text(std::string_view t) {
        for (char c : t) put(static_cast<std::uint8_t>(c));
    }
    // Written field by field, not copied from memory, so the byte order doesn't depend on the
    // machine.
    constexpr void guid(const Guid& g) {
        u32(g.d1);
        u16(g.d2);
        u16(g.d3);
        for (std::uint8_t b : g.d4) put(b);
    }
};

// Emits four 16-bit fields, 8 bytes in all, then three bytes per pixel. The rows must match the
// stated width and height; the size assertions below check the total.
constexpr void writeIcon(Sink& s, const Art& art) {
    s.u16(static_cast<std::uint32_t>(art.width));
    s.u16(static_cast<std::uint32_t>(art.height));
    s.u16(24);
    s.u16(0);
    for (std::string_view row : art.rows)
        for (char key : row) {
            const Colour* c = colourOf(art, key);
            s.put(c->b);
            s.put(c->g);
            s.put(c->r);
        }
}

// The leading 16 is the identifier's byte length, making the data 20 bytes; readers skip 4 bytes
// to reach the identifier.
constexpr void writeIid(Sink& s, const Guid& g) {
    s.u32(16);
    s.guid(g);
}

// Nothing is escaped, so a newline inside a value would split the record in two.
constexpr void writeLine(Sink& s, std::string_view key, std::string_view value) {
    s.text(key);
    s.put('=');
    s.text(value);
    s.put('\n');
}

// Keys repeat (ImportLib, Class), so a reader has to go by order: a Class line opens a group that
// runs to its Implements line.
constexpr void writeTypeLib(Sink& s) {
    writeLine(s, "Library", "ZEBTVS_H7E2A0401");
    writeLine(s, "Version", "1.0");
    const auto libid = guidText(LIBID_Component);
    writeLine(s, "LibId", {libid.data(), libid.size()});
    writeLine(s, "ImportLib", "stdole");
    writeLine(s, "ImportLib", "ZEBHartComps");
    for (const ClassEntry& c : kClasses) {
        writeLine(s, "Class", c.name);
        const auto clsid = guidText(c.clsid);
        writeLine(s, "ClassId", {clsid.data(), clsid.size()});
        writeLine(s, "DefaultInterface", c.defaultInterface);
        writeLine(s, "Implements", c.implements);
    }
}

// Serves both the VERSION resource and the separate version section, which keeps the two
// byte-identical.
constexpr void writeVersion(Sink& s) {
    for (const auto& [key, value] : kVersionRecords) {
        s.text(key);
        s.put('=');
        s.text(value);
        s.put('\0');
    }
}

struct Item {
    std::string_view type;
    std::int32_t id;
    // A plain function pointer: the captureless lambdas in kItems convert to it and can still be
    // called in constant evaluation.
    void (*write)(Sink&);
};

// Adding a row is enough to add a resource; the entry count and data sizes are derived from the
// table.
constexpr Item kItems[] = {
    {kTypeIcon, kManufacturerIcon, [](Sink& s) { writeIcon(s, kLogo); }},
    {kTypeIcon, kDeviceIcon, [](Sink& s) { writeIcon(s, kDevice); }},
    {kTypeString, kManufacturerString, [](Sink& s) { s.text(kManufacturerText); }},
    {kTypeTypeLib, kTypeLibId, writeTypeLib},
    {kTypeIidDataModel, kIidId, [](Sink& s) { writeIid(s, IID_IDDDataModel); }},
    {kTypeIidKernelInformation, kIidId, [](Sink& s) { writeIid(s, IID_IKernelInformation); }},
    {kTypeVersion, kVersionId, writeVersion},
};

constexpr void writeContainer(Sink& s) {
    for (std::uint8_t b : kMagic) s.put(b);
    s.u32(kFormat);
    s.u32(static_cast<std::uint32_t>(std::size(kItems)));
    for (const Item& item : kItems) {
        // The size field precedes the data, so the writer runs into a counter first. An identifier
        // item counts 4 + 16 = 20.
        Sink counter;
        item.write(counter);
        s.u16(static_cast<std::uint32_t>(item.type.size()));
        s.text(item.type);
        s.u32(static_cast<std::uint32_t>(item.id));
        s.u32(static_cast<std::uint32_t>(counter.size));
        item.write(s);
    }
}

template <void (*Write)(Sink&)>
constexpr std::size_t kSizeOf = [] {
    Sink s;
    Write(s);
    return s.size;
}();

// Both runs must emit the same number of bytes, so a writer may depend on nothing but constants.
template <void (*Write)(Sink&)>
constexpr std::array<std::uint8_t, kSizeOf<Write>> build() {
    std::array<std::uint8_t, kSizeOf<Write>> bytes{};
    Sink s{bytes.data()};
    Write(s);
    return bytes;
}

// Kept in the file even when nothing refers to them and the linker collects
// unused sections.
#if __has_cpp_attribute(gnu::retain)
#define ZEB_KEEP gnu::used, gnu::retain
#else
// Without retain only the compiler is told to keep the arrays; a linker that collects sections may
// still drop them.
#define ZEB_KEEP gnu::used
#endif
[[gnu::section(".zeb_rsrc"), ZEB_KEEP]] constexpr auto kSection = build<writeContainer>();
[[gnu::section(".zeb_version"), ZEB_KEEP]] constexpr auto kVersionSection = build<writeVersion>();
#undef ZEB_KEEP

// The container is checked as it is built.
static_assert(!walk(kSection, [](const Entry&) { return true; }));
// 32 x 32 pixels at 3 bytes are 3072 bytes after the header. A missing entry also stops the build,
// because dereferencing an empty optional is not a constant expression.
static_assert(find(kSection, kTypeIcon, kManufacturerIcon)->size() == kIconHeaderSize + std::size_t{32} * 32 * 3);
static_assert(find(kSection, kTypeIcon, kDeviceIcon)->size() == kIconHeaderSize + std::size_t{48} * 48 * 3);
static_assert(guidFromBytes(find(kSection, kTypeIidDataModel, kIidId)->subspan(4)) == IID_IDDDataModel);
static_assert(guidFromBytes(find(kSection, kTypeIidKernelInformation, kIidId)->subspan(4)) == IID_IKernelInformation);

}  // namespace

std::span<const std::uint8_t> section() noexcept { return kSection; }

// The three-argument overload searches the container; its empty optional becomes an empty span
// here.
std::span<const std::uint8_t> find(std::string_view type, std::int32_t id) noexcept {
    return res::find(kSection, type, id).value_or(std::span<const std::uint8_t>());
}

// A missing resource yields an empty span, which fails the size test and gives the default Icon.
// The pixels remain a view into the section.
Icon icon(std::int32_t id) noexcept {
    const std::span<const std::uint8_t> data = find(kTypeIcon, id);
    if (data.size() < kIconHeaderSize) return {};
    Icon i;
    i.width = static_cast<int>(le16(data, 0));
    i.height = static_cast<int>(le16(data, 2));
    i.bitsPerPixel = static_cast<int>(le16(data, 4));
    i.bgr = data.subspan(kIconHeaderSize);
    return i;
}

// The view has no terminating zero, so its data pointer must not be used as a C string.
std::string_view string(std::int32_t id) noexcept {
    const std::span<const std::uint8_t> data = find(kTypeString, id);
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// An entry whose value is empty, such as OLESelfRegister, gives the same result as an unknown
// name.
std::string_view versionString(std::string_view name) noexcept {
    for (std::size_t k = kFirstVersionString; k < std::size(kVersionRecords); ++k)
        if (kVersionRecords[k].first == name) return kVersionRecords[k].second;
    return {};
}

}  // namespace zeb::res
