/*
 * Pulls one resource, or a listing of them, out of a library file by parsing the file's bytes, so
 * no code of the library runs. Both entry points take the same route: the path argument is
 * checked, the ELF section headers are searched for the resource section, that section is copied
 * into memory and validated whole, and only then are entries looked up. Problems on the way are
 * thrown as Failure and leave through zeb::guarded. The entries handed around are views into the
 * copied section, so that copy has to outlive them.
 */
#include "runtime/resources.h"

#include "runtime/guard.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace {

using zeb::HRESULT;

// A failure on the way to the resource; the entry point that meets it names
// itself as the source.
struct Failure : zeb::ComError {
    Failure(HRESULT code, std::string description) : ComError{code, {}, std::move(description)} {}
};

// ELF64 layout, little endian.
constexpr std::size_t kEhdrSize = 64;
// Both the smallest entry size accepted and the number of bytes examined in each header; a file
// may declare larger entries, whose extra bytes are stepped over.
constexpr std::size_t kShdrSize = 64;
constexpr std::uint8_t kClass64 = 2;
constexpr std::uint8_t kDataLsb = 1;
constexpr std::uint32_t kShtNobits = 8;
constexpr std::uint32_t kShnXindex = 0xFFFF;

// The upper half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// The caller guarantees 8 bytes at `at`.
std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint64_t>(zeb::res::le32(b, at)) | static_cast<std::uint64_t>(zeb::res::le32(b, at + 4))
                                                                   << 32;
}

// Whether [offset, offset + size) lies within a file of fileSize bytes.
bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Written without offset + size, which could wrap for values taken from the file. With
    // fileSize 120, offset 100 and size 50, the test is 50 <= 20 and fails; the first comparison
    // keeps the subtraction from going below zero.
    return offset <= fileSize && size <= fileSize - offset;
}

// An open file together with the size it had at construction. Offsets and sizes found in the
// headers are checked against that size before they are used to allocate or read.
class ElfFile {
public:
    explicit ElfFile(std::filesystem::path path) : path_(std::move(path)), name_("'" + path_.string() + "'") {
        std::error_code ec;
        const auto status = std::filesystem::status(path_, ec);
        // Tested before ec, because a missing file can set ec as well and would then get the
        // general message.
        if (status.type() == std::filesystem::file_type::not_found)
            throw Failure{zeb::E_FAIL, "cannot open " + name_ + ": no such file"};
        if (ec) throw Failure{zeb::E_FAIL, "cannot open " + name_ + ": " + ec.message()};
        // Directories, pipes and devices stop here: they have no dependable size to check offsets
        // against, and opening a pipe could block.
        if (!std::filesystem::is_regular_file(status))
            throw Failure{zeb::E_FAIL, "cannot open " + name_ + ": not a regular file"};
        size_ = std::filesystem::file_size(path_, ec);
        if (ec) throw Failure{zeb::E_FAIL, "cannot read " + name_ + ": " + ec.message()};
        in_.open(path_, std::ios::binary);
        if (!in_) throw Failure{zeb::E_FAIL, "cannot open " + name_};
    }

    // The bytes of the section called name; nullopt when there is none.
    std::optional<std::vector<std::uint8_t>> section(std::string_view name) {
        const std::vector<std::uint8_t> ehdr = read(0, std::min<std::uint64_t>(size_, kEhdrSize), "the ELF header");
        // The magic is checked before the length, so a short text file is reported as not ELF and
        // only a cut-off ELF file as truncated. The size test comes first to keep the indexing in
        // range.
        if (ehdr.size() < 4 || ehdr[0] != 0x7F || ehdr[1] != 'E' || ehdr[2] != 'L' || ehdr[3] != 'F')
            invalid(name_ + " is not an ELF file");
        if (ehdr.size() < kEhdrSize)
            invalid(name_ + " is truncated: " + std::to_string(size_) + " bytes, shorter than the ELF header");
        if (ehdr[4] != kClass64) invalid(name_ + " is not a 64-bit ELF file");
        if (ehdr[5] != kDataLsb) invalid(name_ + " is not a little-endian ELF file");
        if (ehdr[6] != 1) invalid(name_ + " has an unknown ELF version " + std::to_string(ehdr[6]));

        const std::uint64_t shoff = le64(ehdr, 40);
        const std::uint32_t shentsize = zeb::res::le16(ehdr, 58);
        std::uint64_t shnum = zeb::res::le16(ehdr, 60);
        std::uint32_t shstrndx = zeb::res::le16(ehdr, 62);
        if (shoff == 0) invalid(name_ + " has no section headers");
        if (shentsize < kShdrSize)
            invalid(name_ + " is malformed: section header size " + std::to_string(shentsize) + " is below " +
                    std::to_string(kShdrSize));
        // Proves that one whole entry fits, which the read of section header 0 relies on, and that
        // shoff <= size_, which the subtraction in the count check relies on.
        if (!within(shoff, shentsize, size_))
            invalid(name_ + " is truncated: the section headers at offset " + std::to_string(shoff) +
                    " lie past the end of the file (" + std::to_string(size_) + " bytes)");
        // Counts that do not fit the header are kept in section header 0.
        if (shnum == 0 || shstrndx == kShnXindex) {
            const std::vector<std::uint8_t> first = read(shoff, kShdrSize, "section header 0");
            // Header 0 holds the real count in its size field (offset 32) and the real name table
            // index in its link field (offset 40). Each is taken only when the ELF header defers
            // to it.
            if (shnum == 0) shnum = le64(first, 32);
            if (shstrndx == kShnXindex) shstrndx = zeb::res::le32(first, 40);
        }
        if (shnum == 0) invalid(name_ + " has no section headers");
        // Dividing avoids an overflowing product: in a 1000-byte file with shoff 800 and 64-byte
        // entries, 200 / 64 allows 3 headers, so 4 are refused. Passing this also bounds the
        // multiplication and the allocation that follow.
        if (shnum > (size_ - shoff) / shentsize)
            invalid(name_ + " is truncated: " + std::to_string(shnum) + " section headers of " +
                    std::to_string(shentsize) + " bytes at offset " + std::to_string(shoff) +
                    " run past the end of the file (" + std::to_string(size_) + " bytes)");
        const std::vector<std::uint8_t> headers = read(shoff, shnum * shentsize, "the section headers");

        if (shstrndx >= shnum)
            invalid(name_ + " is malformed: the section name table is section " + std::to_string(shstrndx) + " of " +
                    std::to_string(shnum));
        // The index is widened to 64 bits before multiplying, and the check above keeps the
        // resulting offset inside headers.
        const std::vector<std::uint8_t> names =
            bytesOf(headers, std::uint64_t{shstrndx} * shentsize, "the section name table");

        // The first section with a matching name wins. Headers passed before the match must have
        // valid names too, or the whole file is refused.
        for (std::uint64_t k = 0; k < shnum; ++k) {
            const std::span<const std::uint8_t> h(headers.data() + k * shentsize, kShdrSize);
            const std::uint32_t at = zeb::res::le32(h, 0);
            if (at >= names.size())
                invalid(name_ + " is malformed: the name of section " + std::to_string(k) +
                        " lies outside the section name table");
            // A name is an offset into the table and runs to the next zero byte: offset 1 in
            // "\0.text\0" gives ".text". The search is confined to the table, so an unterminated
            // last name cannot run beyond it.
            const auto* first = reinterpret_cast<const char*>(names.data()) + at;
            const std::string_view rest(first, names.size() - at);
            const std::size_t end = rest.find('\0');
            if (end == std::string_view::npos)
                invalid(name_ + " is malformed: the name of section " + std::to_string(k) + " is not terminated");
            if (rest.substr(0, end) == name)
                return bytesOf(headers, k * shentsize, "section '" + std::string(name) + "'");
        }
        return std::nullopt;
    }

    const std::string& name() const { return name_; }

private:
    // For files whose contents are wrong, reported as E_INVALIDARG; failures to open or read use
    // E_FAIL instead.
    [[noreturn]] static void invalid(std::string what) { throw Failure{zeb::E_INVALIDARG, std::move(what)}; }

    // The file bytes of the section whose header starts at headers[at].
    std::vector<std::uint8_t> bytesOf(const std::vector<std::uint8_t>& headers, std::uint64_t at,
                                      const std::string& what) {
        const std::span<const std::uint8_t> h(headers.data() + at, kShdrSize);
        // A section of this type occupies no space in the file, so its offset and size do not
        // describe bytes that could be read.
        if (zeb::res::le32(h, 4) == kShtNobits) invalid(name_ + " is malformed: " + what + " has no bytes in the file");
        const std::uint64_t offset = le64(h, 24);
        const std::uint64_t size = le64(h, 32);
        if (!within(offset, size, size_))
            invalid(name_ + " is truncated: " + what + " (offset " + std::to_string(offset) + ", " +
                    std::to_string(size) + " bytes) runs past the end of the file (" + std::to_string(size_) +
                    " bytes)");
        return read(offset, size, what);
    }

    // Reads bytes that the caller has checked to lie within the file.
    std::vector<std::uint8_t> read(std::uint64_t offset, std::uint64_t size, const std::string& what) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        // The stream is shared by successive reads, and a failure state left by an earlier one
        // would make the seek fail.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        if (size != 0) in_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        // Catches a file that became shorter after its size was taken; otherwise the tail of the
        // buffer would be returned as zeros.
        if (!in_ || static_cast<std::uint64_t>(in_.gcount()) != size)
            throw Failure{zeb::E_FAIL, "cannot read " + what + " of " + name_};
        return bytes;
    }

    std::filesystem::path path_;
    std::string name_;
    // Taken once in the constructor and not refreshed, so one size governs all the bounds checks.
    std::uint64_t size_ = 0;
    std::ifstream in_;
};

// A text argument; a null pointer with a length is no text.
std::string_view view(zeb::Str s) {
    if (auto t = zeb::textOf(s)) return *t;
    throw Failure{zeb::E_INVALIDARG, "a text argument has no bytes but a length of " + std::to_string(s.size)};
}

std::filesystem::path pathOf(zeb::Str s) {
    // A null pointer is refused here whatever its length, so it is reported as a missing path and
    // not by view as a malformed text.
    if (s.size == 0 || !s.data) throw Failure{zeb::E_INVALIDARG, "no library path"};
    const std::string_view p = view(s);
    // The system's file calls stop at a zero byte, so "a.so\0b" would otherwise open "a.so", a
    // different file from the one named.
    if (p.find('\0') != std::string_view::npos) throw Failure{zeb::E_INVALIDARG, "the library path holds a zero byte"};
    // The char8_t form tells the path that the bytes are UTF-8, independent of the locale.
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(p.data()), p.size()));
}

// The checked ".zeb_rsrc" section of the library file.
std::vector<std::uint8_t> resourceSection(zeb::Str libraryPath) {
    ElfFile file(pathOf(libraryPath));
    auto section = file.section(zeb::res::kSectionName);
    if (!section)
        throw Failure{zeb::ZEB_E_NOTFOUND,
                      file.name() + " has no resources (no section '" + std::string(zeb::res::kSectionName) + "')"};
    // The visitor accepts everything because only the verdict matters. Having passed here, the
    // container cannot fail the later walks, so RtEnumResources ignores their result and a miss in
    // RtLoadResource means the entry is absent.
    const zeb::res::Fault fault = zeb::res::walk(*section, [](const zeb::res::Entry&) { return true; });
    if (fault)
        throw Failure{zeb::E_INVALIDARG, "the resources of " + file.name() + " are malformed: " + fault.what +
                                             " (offset " + std::to_string(fault.offset) + ")"};
    // The move is needed because the vector sits inside an optional; returning *section would copy
    // all the bytes.
    return std::move(*section);
}

}  // namespace

extern "C" {

ZEB_RT_API zeb::HRESULT RtLoadResource(zeb::Str libraryPath, zeb::Str type, std::int32_t id, zeb::BStr* data) {
    return zeb::guarded("RtLoadResource", [&]() -> HRESULT {
        if (!data) throw Failure{zeb::E_POINTER, "no place for the result"};
        *data = nullptr;
        // The result is already null at this point, so a failure from here on leaves the caller
        // with null and nothing to free.
        if (type.size == 0 || !type.data) throw Failure{zeb::E_INVALIDARG, "no resource type"};
        // Must stay alive until the text is allocated, since found points into it.
        const std::vector<std::uint8_t> section = resourceSection(libraryPath);
        const auto found = zeb::res::find(section, view(type), id);
        if (!found)
            throw Failure{zeb::ZEB_E_NOTFOUND, "'" + std::string(view(libraryPath)) + "' has no resource " +
                                                   std::string(view(type)) + " " + std::to_string(id)};
        // An empty resource still succeeds, as a text of length 0. Sizes in the container are
        // 32-bit fields, so the narrowing below loses nothing.
        const char* bytes = found->empty() ? "" : reinterpret_cast<const char*>(found->data());
        *data = RtStrAlloc(bytes, static_cast<std::uint32_t>(found->size()));
        if (!*data) throw std::bad_alloc();
        return zeb::S_OK;
    });
}

ZEB_RT_API zeb::HRESULT RtEnumResources(zeb::Str libraryPath, RtResourceVisitor visit, void* context) {
    return zeb::guarded("RtEnumResources", [&]() -> HRESULT {
        if (!visit) throw Failure{zeb::E_POINTER, "no visitor"};
        const std::vector<std::uint8_t> section = resourceSection(libraryPath);
        // The type text passed to visit points into section and has no terminating zero; a visitor
        // that wants it after this call must copy it, using the given size. The visitor returns
        // nothing, so it cannot end the listing early.
        zeb::res::walk(section, [&](const zeb::res::Entry& e) {
            const std::string_view type = e.typeName();
            visit(context, zeb::Str{type.data(), static_cast<std::uint32_t>(type.size())}, e.id,
                  static_cast<std::uint32_t>(e.data.size()));
            return true;
        });
        return zeb::S_OK;
    });
}
}
