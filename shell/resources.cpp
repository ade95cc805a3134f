#include "shell/resources.h"

#include <array>
#include <cstddef>
#include <utility>

#include "kernel/ids.h"

namespace zeb::res {
namespace {

// ---- pictures ------------------------------------------------------------------

struct Colour {
    char key;
    std::uint8_t r, g, b;
};

struct Art {
    int width;
    int height;
    std::span<const std::string_view> rows;
    std::span<const Colour> palette;
};

// The maker's logo: a slanted white T over an orange bar in a blue rounded
// square.
constexpr Colour kLogoPalette[] = {
    {'.', 0xFF, 0xFF, 0xFF},  // background
    {':', 0xC9, 0xD6, 0xE6},  // square, edge (light)
    {'+', 0x6F, 0x8F, 0xB8},  // square, edge
    {'#', 0x1C, 0x4F, 0x8C},  // square
    {'*', 0x8E, 0xA7, 0xC6},  // letter, edge
    {'W', 0xFF, 0xFF, 0xFF},  // letter
    {'o', 0xF0, 0x8A, 0x24},  // bar
};
constexpr std::string_view kLogoRows[] = {
    "................................",
    "....++####################++....",
    "..:+########################+:..",
    "..+##########################+..",
    ".+############################+.",
    ".+############################+.",
    ".########*WWWWWWWWWWWWWWWW*####.",
    ".#######*WWWWWWWWWWWWWWWW*#####.",
    ".######*WWWWWWWWWWWWWWWW*######.",
    ".#####*WWWWWWWWWWWWWWWW*#######.",
    ".####*WWWWWWWWWWWWWWWW*########.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".##############################.",
    ".#####oooooooooooooooooooo#####.",
    ".#####oooooooooooooooooooo#####.",
    ".+############################+.",
    ".+############################+.",
    "..+##########################+..",
    "..:+########################+:..",
    "....++####################++....",
    "................................",
};

// The device: a tilted panel with an up and a down arrow, beside a scale with
// a pointer.
constexpr Colour kDevicePalette[] = {
    {'.', 0xFF, 0xFF, 0xFF},  // background
    {'k', 0x3A, 0x40, 0x48},  // outline, scale
    {'h', 0xF5, 0xF7, 0xFA},  // panel, lit edge
    {'g', 0xD5, 0xDB, 0xE2},  // panel
    {'s', 0x8D, 0x97, 0xA3},  // panel, side
    {'a', 0x1C, 0x4F, 0x8C},  // arrows
    {'o', 0xF0, 0x8A, 0x24},  // pointer
};
constexpr std::string_view kDeviceRows[] = {
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "..........kkkkkkkkkkkkkkkkkkkk..................",
    "..........khhhhhhhhhhhhhhhhhhk.........k........",
    "..........khgggggggggggggggggkss.......k........",
    "..........khgggggggggggggggggkss.kkkkkkk........",
    "..........khgggggggaaggggggggkss.......k........",
    ".........khggggggaaaagggggggkss........k........",
    ".........khgggggaaaaaaggggggkss........k........",
    ".........khggggaaaaaaaagggggkss.....kkkk........",
    ".........khgggaaaaaaaaaaggggkss........k........",
    ".........khggaaaaaaaaaaaagggkss........k........",
    "........khgaaaaaaaaaaaaaaggkss.........k........",
    "........khggggggaaaagggggggkss...kkkkkkk........",
    "........khggggggaaaagggggggkss.........k....o...",
    "........khggggggaaaagggggggkss.........k...oo...",
    "........khggggggaaaagggggggkss.........k..ooo...",
    ".......khggggggaaaagggggggkss.......kkkk.oooo...",
    ".......khgggggggggggggggggkss..........k..ooo...",
    ".......khgggggggggggggggggkss..........k...oo...",
    ".......khgggggggggggggggggkss..........k....o...",
    ".......khgggggggggggggggggkss....kkkkkkk........",
    "......khgggggggggggggggggkss...........k........",
    "......khggggggaaaagggggggkss...........k........",
    "......khggggggaaaagggggggkss...........k........",
    "......khggggggaaaagggggggkss........kkkk........",
    "......khggggggaaaagggggggkss...........k........",
    ".....khggggggaaaagggggggkss............k........",
    ".....khgaaaaaaaaaaaaaaggkss............k........",
    ".....khggaaaaaaaaaaaagggkss......kkkkkkk........",
    ".....khgggaaaaaaaaaaggggkss............k........",
    ".....khggggaaaaaaaagggggkss............k........",
    "....khgggggaaaaaaggggggkss.............k........",
    "....khggggggaaaagggggggkss..........kkkk........",
    "....khgggggggaaggggggggkss.............k........",
    "....khgggggggggggggggggkss.............k........",
    "....khgggggggggggggggggkss.............k........",
    "...khgggggggggggggggggkss........kkkkkkk........",
    "...kkkkkkkkkkkkkkkkkkkkss..............k........",
    ".....ssssssssssssssssssss..............k........",
    ".....ssssssssssssssssssss.......................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
};

constexpr Art kLogo{32, 32, kLogoRows, kLogoPalette};
constexpr Art kDevice{48, 48, kDeviceRows, kDevicePalette};

constexpr const Colour* colourOf(const Art& art, char key) {
    for (const Colour& c : art.palette)
        if (c.key == key) return &c;
    return nullptr;
}

constexpr bool wellDrawn(const Art& art) {
    if (art.rows.size() != static_cast<std::size_t>(art.height)) return false;
    for (std::string_view row : art.rows) {
        if (row.size() != static_cast<std::size_t>(art.width)) return false;
        for (char key : row)
            if (!colourOf(art, key)) return false;
    }
    return true;
}
static_assert(wellDrawn(kLogo));
static_assert(wellDrawn(kDevice));

// ---- texts ---------------------------------------------------------------------

constexpr std::string_view kManufacturerText = "TERVALD";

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
    std::size_t size = 0;

    constexpr void put(std::uint8_t b) {
        if (out) out[size] = b;
        ++size;
    }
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
    constexpr void guid(const Guid& g) {
        u32(g.d1);
        u16(g.d2);
        u16(g.d3);
        for (std::uint8_t b : g.d4) put(b);
    }
};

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

constexpr void writeIid(Sink& s, const Guid& g) {
    s.u32(16);
    s.guid(g);
}

constexpr void writeLine(Sink& s, std::string_view key, std::string_view value) {
    s.text(key);
    s.put('=');
    s.text(value);
    s.put('\n');
}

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
    void (*write)(Sink&);
};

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
#define ZEB_KEEP gnu::used
#endif
[[gnu::section(".zeb_rsrc"), ZEB_KEEP]] constexpr auto kSection = build<writeContainer>();
[[gnu::section(".zeb_version"), ZEB_KEEP]] constexpr auto kVersionSection = build<writeVersion>();
#undef ZEB_KEEP

// The container is checked as it is built.
static_assert(!walk(kSection, [](const Entry&) { return true; }));
static_assert(find(kSection, kTypeIcon, kManufacturerIcon)->size() == kIconHeaderSize + std::size_t{32} * 32 * 3);
static_assert(find(kSection, kTypeIcon, kDeviceIcon)->size() == kIconHeaderSize + std::size_t{48} * 48 * 3);
static_assert(guidFromBytes(find(kSection, kTypeIidDataModel, kIidId)->subspan(4)) == IID_IDDDataModel);
static_assert(guidFromBytes(find(kSection, kTypeIidKernelInformation, kIidId)->subspan(4)) == IID_IKernelInformation);

}  // namespace

std::span<const std::uint8_t> section() noexcept { return kSection; }

std::span<const std::uint8_t> find(std::string_view type, std::int32_t id) noexcept {
    return res::find(kSection, type, id).value_or(std::span<const std::uint8_t>());
}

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

std::string_view string(std::int32_t id) noexcept {
    const std::span<const std::uint8_t> data = find(kTypeString, id);
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

std::string_view versionString(std::string_view name) noexcept {
    for (std::size_t k = kFirstVersionString; k < std::size(kVersionRecords); ++k)
        if (kVersionRecords[k].first == name) return kVersionRecords[k].second;
    return {};
}

}  // namespace zeb::res
