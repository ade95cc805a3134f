// Resources read from a library file, and the component's own resources.
#include <unistd.h>

#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/ids.h"
#include "runtime/resources.h"
#include "shell/resources.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Refers to the caller's characters without copying them, so they must outlive the call that takes
// the result.
zeb::Str str(std::string_view s) { return {s.data(), static_cast<std::uint32_t>(s.size())}; }

// Owns copies of what a load returned. The description is filled only when hr is a failure.
struct Loaded {
    zeb::HRESULT hr;
    std::string bytes;
    std::string description;
};

// Returns the pending error text, or an empty string if there is none, and frees both strings that
// RtTakeErrorInfo handed over.
std::string takeDescription() {
    zeb::ErrorDetail e{};
    if (RtTakeErrorInfo(&e) != zeb::S_OK) return {};
    std::string d(e.description, RtStrLen(e.description));
    RtStrFree(e.source);
    RtStrFree(e.description);
    return d;
}

// Runs one load and turns the result into owned values, so the tests need not free anything.
Loaded load(const fs::path& lib, std::string_view type, std::int32_t id) {
    const std::string path = lib.string();
    zeb::BStr data = nullptr;
    Loaded r{RtLoadResource(str(path), str(type), id, &data), {}, {}};
    // The length comes from RtStrLen and not from a search for a terminator, so zero bytes inside
    // a resource survive.
    if (data) r.bytes.assign(data, RtStrLen(data));
    RtStrFree(data);
    if (zeb::failed(r.hr)) r.description = takeDescription();
    return r;
}

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Views s without copying, so s must outlive the result. Reading the bytes as unsigned keeps
// values from 0x80 up from turning negative.
std::span<const std::uint8_t> span(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Overwrites n existing bytes with the low n bytes of v, lowest first: the value 62 with n = 2
// becomes 3E 00. The vector does not grow, so at + n must lie within it.
void putLe(Bytes& b, std::size_t at, std::uint64_t v, int n) {
    for (int k = 0; k < n; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}
// Grows the vector by n bytes, then fills exactly those: appending 1 with n = 4 adds 01 00 00 00.
void appendLe(Bytes& b, std::uint64_t v, int n) {
    b.resize(b.size() + static_cast<std::size_t>(n));
    putLe(b, b.size() - static_cast<std::size_t>(n), v, n);
}

// A resource container as the component lays it out.
Bytes container(const std::vector<std::tuple<std::string, std::int32_t, Bytes>>& entries) {
    // The header takes 12 bytes: magic, format 1 and entry count. Each entry follows unpadded as
    // type length (2 bytes), type, id (4), data size (4) and data. A single {"ICON", 100, {1, 2,
    // 3}} takes 2 + 4 + 4 + 4 + 3 = 17 bytes, 29 in total, with its size field at offset 12 + 2 +
    // 4 + 4 = 22.
    Bytes c = bytesOf("ZRSC");
    appendLe(c, 1, 4);
    appendLe(c, entries.size(), 4);
    for (const auto& [type, id, data] : entries) {
        appendLe(c, type.size(), 2);
        c.insert(c.end(), type.begin(), type.end());
        appendLe(c, static_cast<std::uint32_t>(id), 4);
        appendLe(c, data.size(), 4);
        c.insert(c.end(), data.begin(), data.end());
    }
    return c;
}

// A minimal ELF64 little-endian file: the header, the section data, then the
// headers of three sections: none, ".shstrtab", ".zeb_rsrc" (holding rsrc).
struct Elf {
    // Positions in the ELF64 header of the section header table's offset, the number of sections,
    // and the index of the section that holds the names.
    static constexpr std::size_t kShoff = 40, kShnum = 60, kShstrndx = 62;
    Bytes bytes;
    // Kept so that the damage cases can reach a field without parsing the file again.
    std::size_t names = 0, rsrc = 0, headers = 0;  // offsets
    // A section header takes 64 bytes, so header(2), that of the resource section, starts 128
    // bytes into the table.
    std::size_t header(int k) const { return headers + 64 * static_cast<std::size_t>(k); }
};

Elf makeElf(const Bytes& rsrc) {
    Elf e;
    // The length is explicit because the text contains zero bytes: 1 + 9 + 1 + 9 + 1 = 21. The
    // names start at 1 and 11, the offsets stored in the section headers below, and the final
    // terminator is at 20.
    const std::string names = std::string("\0.shstrtab\0.zeb_rsrc\0", 21);
    e.bytes.assign(64, 0);
    // Magic, 64-bit class, little-endian data and version 1. The literal is split after \x7F
    // because the E of ELF would otherwise be read as another hex digit.
    std::memcpy(e.bytes.data(),
                "\x7F"
                "ELF\x02\x01\x01",
                7);
    putLe(e.bytes, 16, 3, 2);   // shared object
    putLe(e.bytes, 18, 62, 2);  // x86-64
    putLe(e.bytes, 20, 1, 4);
    // The sizes of the file header (at 52) and of one section header (at 58), both 64.
    putLe(e.bytes, 52, 64, 2);
    putLe(e.bytes, 58, 64, 2);
    e.names = e.bytes.size();
    e.bytes.insert(e.bytes.end(), names.begin(), names.end());
    e.rsrc = e.bytes.size();
    e.bytes.insert(e.bytes.end(), rsrc.begin(), rsrc.end());
    // Pads to a multiple of 8 so that the section headers are aligned. With a 29-byte container
    // the data ends at 64 + 21 + 29 = 114 and the headers start at 120.
    e.bytes.resize((e.bytes.size() + 7) / 8 * 8);
    e.headers = e.bytes.size();
    // The new bytes are zero, which already makes section 0 the empty entry that ELF requires.
    e.bytes.resize(e.headers + 3 * 64);
    putLe(e.bytes, e.header(1) + 0, 1, 4);  // ".shstrtab"
    putLe(e.bytes, e.header(1) + 4, 3, 4);  // string table
    // In a section header, offset 24 holds where the data starts in the file and offset 32 its
    // size.
    putLe(e.bytes, e.header(1) + 24, e.names, 8);
    putLe(e.bytes, e.header(1) + 32, names.size(), 8);
    putLe(e.bytes, e.header(2) + 0, 11, 4);  // ".zeb_rsrc"
    putLe(e.bytes, e.header(2) + 4, 1, 4);   // program data
    putLe(e.bytes, e.header(2) + 8, 2, 8);   // allocated
    putLe(e.bytes, e.header(2) + 24, e.rsrc, 8);
    putLe(e.bytes, e.header(2) + 32, rsrc.size(), 8);
    // These fields point at the table, whose position is known only once everything before it is
    // laid out.
    putLe(e.bytes, Elf::kShoff, e.headers, 8);
    putLe(e.bytes, Elf::kShnum, 3, 2);
    putLe(e.bytes, Elf::kShstrndx, 1, 2);
    return e;
}

// Supplies a folder per test. The tests use it through the aliases LoadResource and ComponentFile,
// which become their suite names and so part of the folder name.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id, suite and test name keep tests that run in parallel processes apart.
        dir_ = fs::temp_directory_path() /
               ("zeb_resources_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        // A process id can recur, so leftovers of an earlier run that did not reach TearDown are
        // cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // An existing file of that name is truncated. The temporary stream is closed before the
    // return, so the file is complete when a test loads it.
    fs::path write(const std::string& name, const Bytes& b) const {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return p;
    }

    fs::path dir_;
};

// ---- reading resources from a file --------------------------------------------

using LoadResource = TempDir;

TEST_F(LoadResource, ReturnsTheEntryBinarySafe) {
    // Zero bytes in the middle and at the end would be lost by any handling as a C string, and
    // 0xFF is not valid text.
    const Bytes payload = {'a', 0, 'b', 0xFF, 0};
    // The wanted entry lies between two others, so the reader must step over a type of another
    // length and stop before the data of the next entry.
    const fs::path lib =
        write("lib.so", makeElf(container({{"X", 7, {1}}, {"ICON", 5, payload}, {"ICON", 6, {2}}})).bytes);
    const Loaded r = load(lib, "ICON", 5);
    ASSERT_EQ(r.hr, zeb::S_OK) << r.description;
    EXPECT_EQ(Bytes(r.bytes.begin(), r.bytes.end()), payload);

    // Type and id must both match.
    for (const auto& [type, id] : {std::pair<std::string, int>{"ICON", 7}, {"X", 5}, {"icon", 5}, {"ICONS", 5}}) {
        // ICON 7 and X 5 combine a type and an id that both exist, but not together. The other two
        // show that case counts and that a longer type does not match its prefix.
        const Loaded miss = load(lib, type, id);
        EXPECT_EQ(miss.hr, zeb::ZEB_E_NOTFOUND) << type << " " << id;
        EXPECT_NE(miss.description.find("has no resource " + type + " " + std::to_string(id)), std::string::npos)
            << miss.description;
    }
}

// One way to break a good file: damage edits a new Elf in place, and says is a fragment that the
// description must contain.
struct Damage {
    const char* name;
    std::function<void(Elf&)> damage;
    zeb::HRESULT code;
    const char* says;
};

// A file that breaks the format gives E_INVALIDARG. ZEB_E_NOTFOUND is left for a well-formed file
// that merely has no section of the expected name.
TEST_F(LoadResource, DamagedFilesFailWithAClearDescription) {
    // Returns an edit of one 8-byte field in the resource section's header: 24 for the offset, 32
    // for the size. The inner lambda copies both values because it outlives this call.
    const auto setRsrc = [](std::size_t field, std::uint64_t v) {
        return [=](Elf& e) { putLe(e.bytes, e.header(2) + field, v, 8); };
    };
    // Undamaged, the file has its names at 64, the container at 85, the section headers at 120 and
    // its end at 312. The wrapping case sets the section offset to 2^64 - 5. Adding the size of 29
    // overflows to 24, which would look as if it lay inside the file, so the bounds check must not
    // rely on that sum. Changing name byte 20 removes the last terminator, while changing byte 19
    // only renames the section.
    const Damage damages[] = {
        {"not ELF", [](Elf& e) { e.bytes[1] = 'X'; }, zeb::E_INVALIDARG, "is not an ELF file"},
        {"empty", [](Elf& e) { e.bytes.clear(); }, zeb::E_INVALIDARG, "is not an ELF file"},
        {"cut in the header", [](Elf& e) { e.bytes.resize(40); }, zeb::E_INVALIDARG, "shorter than the ELF header"},
        {"32-bit", [](Elf& e) { e.bytes[4] = 1; }, zeb::E_INVALIDARG, "not a 64-bit ELF file"},
        {"big endian", [](Elf& e) { e.bytes[5] = 2; }, zeb::E_INVALIDARG, "not a little-endian ELF file"},
        {"cut in the section headers", [](Elf& e) { e.bytes.resize(e.bytes.size() - 10); }, zeb::E_INVALIDARG,
         "run past the end of the file"},
        {"headers past the end", [](Elf& e) { putLe(e.bytes, Elf::kShoff, std::uint64_t{1} << 62, 8); },
         zeb::E_INVALIDARG, "lie past the end of the file"},
        {"no section headers", [](Elf& e) { putLe(e.bytes, Elf::kShoff, 0, 8); }, zeb::E_INVALIDARG,
         "has no section headers"},
        {"too many sections", [](Elf& e) { putLe(e.bytes, Elf::kShnum, 0xFFF0, 2); }, zeb::E_INVALIDARG,
         "run past the end of the file"},
        {"short section header size", [](Elf& e) { putLe(e.bytes, 58, 32, 2); }, zeb::E_INVALIDARG,
         "section header size 32"},
        {"name table index out of range", [](Elf& e) { putLe(e.bytes, Elf::kShstrndx, 9, 2); }, zeb::E_INVALIDARG,
         "the section name table is section 9 of 3"},
        {"name outside the name table", [](Elf& e) { putLe(e.bytes, e.header(2), 500, 4); }, zeb::E_INVALIDARG,
         "lies outside the section name table"},
        {"name not terminated", [](Elf& e) { e.bytes[e.names + 20] = 'x'; }, zeb::E_INVALIDARG, "is not terminated"},
        {"section past the end", setRsrc(32, std::uint64_t{1} << 63), zeb::E_INVALIDARG, "section '.zeb_rsrc' (offset"},
        {"section offset wraps", setRsrc(24, ~std::uint64_t{0} - 4), zeb::E_INVALIDARG,
         "runs past the end of the file"},
        {"section without bytes", [](Elf& e) { putLe(e.bytes, e.header(2) + 4, 8, 4); }, zeb::E_INVALIDARG,
         "has no bytes in the file"},
        {"bad container magic", [](Elf& e) { e.bytes[e.rsrc] = 'X'; }, zeb::E_INVALIDARG, "does not start with"},
        {"unknown container format", [](Elf& e) { e.bytes[e.rsrc + 4] = 2; }, zeb::E_INVALIDARG,
         "unknown container format"},
        {"more entries than bytes", [](Elf& e) { putLe(e.bytes, e.rsrc + 8, 3, 4); }, zeb::E_INVALIDARG,
         "runs past the end (offset"},
        {"entry data past the end", [](Elf& e) { putLe(e.bytes, e.rsrc + 12 + 2 + 4 + 4, 0xFFFFFFFF, 4); },
         zeb::E_INVALIDARG, "an entry's data runs past the end"},
        {"no resource section", [](Elf& e) { e.bytes[e.names + 19] = 'X'; }, zeb::ZEB_E_NOTFOUND,
         "has no resources (no section '.zeb_rsrc')"},
    };
    for (const Damage& f : damages) {
        // Built anew for each case so that damages do not add up.
        Elf elf = makeElf(container({{"ICON", 100, {1, 2, 3}}}));
        f.damage(elf);
        const fs::path lib = write("damaged.so", elf.bytes);
        const Loaded r = load(lib, "ICON", 100);
        EXPECT_EQ(r.hr, f.code) << f.name << ": " << r.description;
        EXPECT_NE(r.description.find(f.says), std::string::npos) << f.name << ": " << r.description;
        // The message must also name the file, whatever is wrong with it.
        EXPECT_NE(r.description.find(lib.string()), std::string::npos) << f.name << ": " << r.description;
        EXPECT_TRUE(r.bytes.empty()) << f.name;
    }
}

TEST_F(LoadResource, FilesThatCannotBeReadAndBadArguments) {
    // A path that cannot be read as a file gives E_FAIL, unlike readable files with bad contents,
    // which give E_INVALIDARG.
    const Loaded missing = load(dir_ / "none.so", "ICON", 100);
    EXPECT_EQ(missing.hr, zeb::E_FAIL);
    EXPECT_NE(missing.description.find("no such file"), std::string::npos) << missing.description;

    const Loaded folder = load(dir_, "ICON", 100);
    EXPECT_EQ(folder.hr, zeb::E_FAIL);
    EXPECT_NE(folder.description.find("not a regular file"), std::string::npos) << folder.description;

    // A valid library with no entries, so the refusal of an empty type below comes from the
    // argument and not from the file.
    const fs::path lib = write("lib.so", makeElf(container({})).bytes);
    EXPECT_EQ(load("", "ICON", 1).hr, zeb::E_INVALIDARG);
    EXPECT_EQ(load(lib, "", 1).hr, zeb::E_INVALIDARG);
    // Called directly because load() always passes a place for the result.
    EXPECT_EQ(RtLoadResource(str(lib.string()), str("ICON"), 1, nullptr), zeb::E_POINTER);
}

// ---- the component's resources -------------------------------------------------

#ifdef ZEB_COMPONENT_PATH
const fs::path kComponent = ZEB_COMPONENT_PATH;
// Expands to an empty statement, so the tests can use the macro whether or not a component was
// configured.
#define ZEB_REQUIRE_COMPONENT() (void)0
#else
const fs::path kComponent;
// Must be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it would
// end only the helper and the test would go on.
#define ZEB_REQUIRE_COMPONENT() GTEST_SKIP() << "ZEB_COMPONENT_PATH is not set"
#endif

// Uses EXPECT because ASSERT works only in functions that return void. After a failure the caller
// gets an empty string and its own checks fail as well.
std::string mustLoad(std::string_view type, std::int32_t id) {
    const Loaded r = load(kComponent, type, id);
    EXPECT_EQ(r.hr, zeb::S_OK) << type << " " << id << ": " << r.description;
    return r.bytes;
}

TEST(ComponentResources, HoldsExactlyItsResources) {
    ZEB_REQUIRE_COMPONENT();
    // A set of type, id and size, so the order in which the resources are reported does not
    // matter.
    std::set<std::tuple<std::string, std::int32_t, std::uint32_t>> found;
    const zeb::HRESULT hr = RtEnumResources(
        str(kComponent.string()),
        [](void* set, zeb::Str type, std::int32_t id, std::uint32_t size) {
            // The callback cannot capture anything, so the set arrives through the context
            // pointer. The type comes with a length and is copied into a string of its own.
            static_cast<decltype(found)*>(set)->emplace(std::string(type.data, type.size), id, size);
        },
        &found);
    ASSERT_EQ(hr, zeb::S_OK);
    // An icon has 8 header bytes and 3 bytes a pixel: 3080 for side 32 and 6920 for side 48. An
    // interface id takes 20 bytes, a 4-byte length and 16 bytes of id. The sizes of the two text
    // records are taken from loading them, so their wording can change without touching this list.
    const std::set<std::tuple<std::string, std::int32_t, std::uint32_t>> expected = {
        {"ICON", 100, 8 + 32 * 32 * 3},
        {"ICON", 101, 8 + 48 * 48 * 3},
        {"STRING", 1000, 7},
        {"_IID_DDDATAMODEL", 1, 20},
        {"_IID_KERNELINFORMATION", 1, 20},
        {"TYPELIB", 1, static_cast<std::uint32_t>(mustLoad("TYPELIB", 1).size())},
        {"VERSION", 1, static_cast<std::uint32_t>(mustLoad("VERSION", 1).size())},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(mustLoad("STRING", 1000), "TERVALD");
}

TEST(ComponentResources, IconsArePicturesOfTheirSize) {
    ZEB_REQUIRE_COMPONENT();
    for (const auto& [id, side] : {std::pair{100, 32}, std::pair{101, 48}}) {
        const std::string data = mustLoad("ICON", id);
        const auto b = span(data);
        ASSERT_EQ(b.size(), 8u + static_cast<std::size_t>(side * side * 3)) << id;
        // The header holds width, height and bits per pixel as 16-bit values at offsets 0, 2 and
        // 4.
        EXPECT_EQ(zeb::res::le16(b, 0), static_cast<std::uint32_t>(side)) << id;
        EXPECT_EQ(zeb::res::le16(b, 2), static_cast<std::uint32_t>(side)) << id;
        EXPECT_EQ(zeb::res::le16(b, 4), 24u) << id;
        // A drawn picture: a white frame around several colours.
        std::set<std::uint32_t> colours;
        // le32 reads four bytes but a pixel has three, so the mask drops the extra one.
        for (std::size_t k = 8; k < b.size(); k += 3) colours.insert(zeb::res::le32(b, k) & 0xFFFFFF);
        EXPECT_GE(colours.size(), 5u) << id;
        // The first stored pixel is a corner of the picture and so belongs to the white frame.
        EXPECT_EQ(zeb::res::le32(b, 8) & 0xFFFFFF, 0xFFFFFFu) << id;
        // Blue, green, red: both pictures are blue rather than red.
        int bluish = 0;
        // Counts +1 for a pixel with more blue than red, -1 for the reverse and 0 for a tie, so
        // the white frame has no influence. A positive sum means that blue prevails.
        for (std::size_t k = 8; k < b.size(); k += 3) bluish += b[k] > b[k + 2] ? 1 : b[k] < b[k + 2] ? -1 : 0;
        EXPECT_GT(bluish, 0) << id;
    }
}

TEST(ComponentResources, InterfaceIdsAreTheKernels) {
    ZEB_REQUIRE_COMPONENT();
    for (const auto& [type, iid] : {std::pair{"_IID_DDDATAMODEL", zeb::IID_IDDDataModel},
                                    std::pair{"_IID_KERNELINFORMATION", zeb::IID_IKernelInformation}}) {
        // Rebuilds the stored form from the kernel's constant: the length 16, then d1, d2 and d3
        // in little-endian order and the bytes of d4 unchanged.
        Bytes expected;
        appendLe(expected, 16, 4);
        appendLe(expected, iid.d1, 4);
        appendLe(expected, iid.d2, 2);
        appendLe(expected, iid.d3, 2);
        expected.insert(expected.end(), std::begin(iid.d4), std::end(iid.d4));
        const std::string data = mustLoad(type, 1);
        EXPECT_EQ(Bytes(data.begin(), data.end()), expected) << type;
    }
}

const std::vector<std::pair<std::string, std::string>> kVersionStrings = {
    {"CompanyName", "Tervald"},
    {"ProductName", "Velqor / 40 / V1.05.0x"},
    {"FileVersion", "1.04.0188"},
    {"ProductVersion", "1.4.188.39"},
    {"InternalName", "ZEBTVS_H7E2A0401"},
    {"OriginalFilename", "ZEBTVS_H7E2A0401.dll"},
    {"OLESelfRegister", ""},
};

TEST(ComponentResources, VersionRecord) {
    ZEB_REQUIRE_COMPONENT();
    const std::string text = mustLoad("VERSION", 1);
    const auto v = zeb::res::parseVersion(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(v->fileVersion, (std::array<std::uint16_t, 4>{1, 4, 188, 39}));
    EXPECT_EQ(v->productVersion, (std::array<std::uint16_t, 4>{1, 4, 0, 188}));
    EXPECT_EQ(v->fileType, "DLL");
    EXPECT_EQ(v->fileOs, "WINDOWS32");
    // In a StringTable record these two values are joined as hex digits: 040904B0 is language
    // 0x0409 and code page 0x04B0 = 1200.
    EXPECT_EQ(v->language, 0x0409);
    EXPECT_EQ(v->codePage, 1200);
    EXPECT_EQ(v->strings, kVersionStrings);

    // The same record, as standard tools show it.
    FILE* p = ::popen(("readelf -p .zeb_version '" + kComponent.string() + "' 2>/dev/null").c_str(), "r");
    // readelf -p prints the strings of a section. The one read here is .zeb_version, separate from
    // the .zeb_rsrc section that the loader searches.
    ASSERT_NE(p, nullptr);
    std::string shown;
    char buf[512];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, p)) shown.append(buf, n);
    // The exit status is known only after the output has been read to its end. A missing readelf
    // skips just the checks below, since the parsed record has been checked by then.
    if (::pclose(p) != 0) GTEST_SKIP() << "readelf is not available";
    // readelf puts each string after a bracketed offset. Matching from "]  " to the line end
    // demands the whole string, so a longer value or a key that merely ends the same way does not
    // pass. OLESelfRegister must show nothing after its equals sign.
    for (const auto& [key, value] : kVersionStrings)
        EXPECT_NE(shown.find("]  " + key + "=" + value + "\n"), std::string::npos) << key << "\n" << shown;
    EXPECT_NE(shown.find("]  FixedFileVersion=1.4.188.39\n"), std::string::npos) << shown;
}

TEST(ComponentResources, TypeLibrary) {
    ZEB_REQUIRE_COMPONENT();
    const std::string text = mustLoad("TYPELIB", 1);
    const auto t = zeb::res::parseTypeLib(text);
    ASSERT_TRUE(t) << text;
    EXPECT_EQ(t->name, "ZEBTVS_H7E2A0401");
    EXPECT_EQ(t->major, 1);
    EXPECT_EQ(t->minor, 0);
    EXPECT_EQ(t->libid, zeb::LIBID_Component);
    EXPECT_EQ(t->imports, (std::vector<std::string>{"stdole", "ZEBHartComps"}));
    // Stops the test before the loop below indexes classes that are not there.
    ASSERT_EQ(t->classes.size(), 2u);
    // Compared by position, so the order of the classes in the library counts. Each default
    // interface is the class name with an underscore in front.
    const std::tuple<std::string, zeb::Guid, std::string, std::string> classes[] = {
        {"KernelInformation", zeb::CLSID_KernelInformation, "_KernelInformation", "IKernelInformation"},
        {"DDDataModel", zeb::CLSID_DDDataModel, "_DDDataModel", "IDDDataModel"},
    };
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& [name, clsid, def, impl] = classes[k];
        EXPECT_EQ(t->classes[k].name, name);
        EXPECT_EQ(t->classes[k].clsid, clsid) << name;
        EXPECT_EQ(t->classes[k].defaultInterface, def);
        EXPECT_EQ(t->classes[k].implements, std::vector<std::string>{impl});
    }
}

using ComponentFile = TempDir;

TEST_F(ComponentFile, TruncatedCopyFailsClearly) {
    ZEB_REQUIRE_COMPONENT();
    std::ifstream in(kComponent, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 4096u);
    // 16 bytes end inside the 64-byte ELF header, 4096 bytes keep the header but lose later parts,
    // and the last size drops only the final byte. Each must be reported as truncated, not as a
    // missing resource.
    for (const std::size_t size : {std::size_t{16}, std::size_t{4096}, whole.size() - 1}) {
        const fs::path copy = write("cut.so", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        const Loaded r = load(copy, "ICON", 100);
        EXPECT_EQ(r.hr, zeb::E_INVALIDARG) << size;
        EXPECT_NE(r.description.find("is truncated"), std::string::npos) << size << ": " << r.description;
    }
}

// ---- text records --------------------------------------------------------------

TEST(ResourceTexts, MalformedRecordsAreRejected) {
    // One line without an equals sign rejects the whole text, even after a good record. The next
    // check does the same for an empty key.
    EXPECT_FALSE(zeb::res::parseRecords("A=1\nnoequals\n"));
    EXPECT_FALSE(zeb::res::parseRecords("=1\n"));
    // Here each record ends with a zero byte. The s suffix keeps them all, where a conversion from
    // a plain literal would stop at the first.
    const std::string good =
        "FixedFileVersion=1.2.3.4\0FixedProductVersion=5.6.7.8\0FileType=DLL\0FileOS=X\0"
        "StringTable=040904B0\0A=b=c\0"s;
    const auto v = zeb::res::parseVersion(good);
    ASSERT_TRUE(v);
    // A record is split at its first equals sign, so A=b=c gives the value b=c. The fixed fields
    // and StringTable are not listed among the strings.
    EXPECT_EQ(v->strings, (std::vector<std::pair<std::string, std::string>>{{"A", "b=c"}}));
    // Three parts instead of four, a part one above the 16-bit maximum of 65535, and an empty
    // part.
    for (const char* bad :
         {"FixedFileVersion=1.2.3\0", "FixedFileVersion=1.2.3.65536\0", "FixedFileVersion=1..3.4\0"}) {
        std::string text = good;
        // The first record is 24 characters and its zero byte, 25 in all. The replacement brings
        // its own zero byte (strlen + 1), so the remaining records stay intact and only the
        // version can cause the refusal.
        text.replace(0, 25, bad, std::strlen(bad) + 1);
        EXPECT_FALSE(zeb::res::parseVersion(text)) << bad;
    }
    // Name and version are well formed, so the refusal is due to the library id.
    EXPECT_FALSE(zeb::res::parseTypeLib("Library=L\nVersion=1.0\nLibId={bad}\n"));
    EXPECT_FALSE(zeb::res::parseTypeLib(
        "Library=L\nVersion=1.0\nLibId={5A454254-4832-4A01-8E2A-0401C0110300}\nClass=C\nClassId={5A454254-4832-4A01-"
        "8E2A-0401C0110301}\nDefaultInterface=_C\n"));
}

}  // namespace
