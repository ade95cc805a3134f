// Checks a shared library file before the system loader maps it.
#include "runtime/library_check.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

namespace zeb::rt {

namespace {

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#else
constexpr int kMachine = -1;  // not checked
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

// Reads `size` bytes at `offset`; false when the file ends before.
using Reader = std::function<bool(std::uint64_t offset, void* out, std::size_t size)>;

// Whether [offset, offset + size) lies within a file of fileSize bytes.
bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Subtracting after the first test keeps the arithmetic from wrapping. In a file of 100 bytes,
    // offset 90 with 10 bytes passes and with 11 fails, and a size near 2^64 fails too, where
    // offset + size would wrap round to a small number.
    return offset <= fileSize && size <= fileSize - offset;
}

std::string range(std::uint64_t offset, std::uint64_t size) {
    return "offset " + std::to_string(offset) + ", " + std::to_string(size) + " bytes";
}

// The file offset of a virtual address inside the file part of a loadable
// segment, with `bytes` more bytes there too.
std::optional<std::uint64_t> fileOffset(const std::vector<Elf64_Phdr>& ph, std::uint64_t address, std::uint64_t bytes) {
    // The first loadable segment whose file part holds the whole range answers. The bound is
    // p_filesz, not p_memsz, so an address in the zero-filled tail of a segment, which has no
    // bytes in the file, is not found.
    for (const Elf64_Phdr& p : ph) {
        if (p.p_type != PT_LOAD || address < p.p_vaddr) continue;
        const std::uint64_t into = address - p.p_vaddr;
        // With p_vaddr 0x1000, p_filesz 0x200 and p_offset 0x400, address 0x1100 and 0x100 bytes
        // give 0x500, while 0x101 bytes give nothing. The sum stays inside the file because check
        // compares the loadable segments with the file size before it calls checkDynamic.
        if (into <= p.p_filesz && bytes <= p.p_filesz - into) return p.p_offset + into;
    }
    return std::nullopt;
}

// The dynamic section that the loader reads first: inside the file, ended,
// and naming a string table, a symbol table and a hash table that lie in the
// file. A library whose later part was overwritten fails here, not inside
// the loader.
std::string checkDynamic(const Reader& read, const std::vector<Elf64_Phdr>& ph, std::uint64_t size) {
    const Elf64_Phdr* dynamic = nullptr;
    for (const Elf64_Phdr& p : ph)
        if (p.p_type == PT_DYNAMIC) dynamic = &p;
    if (!dynamic) return "it has no dynamic section";
    if (!within(dynamic->p_offset, dynamic->p_filesz, size) || dynamic->p_filesz < sizeof(Elf64_Dyn))
        return "it is damaged: its dynamic section (" + range(dynamic->p_offset, dynamic->p_filesz) +
               ") lies outside it";
    // The division drops a partial entry at the end: 40 bytes make two entries of 16.
    std::vector<Elf64_Dyn> entries(dynamic->p_filesz / sizeof(Elf64_Dyn));
    if (!read(dynamic->p_offset, entries.data(), entries.size() * sizeof(Elf64_Dyn))) return "it cannot be read whole";
    // Zero means that the tag was not seen, so a tag present with the value zero is reported as
    // lacking too.
    std::uint64_t strtab = 0, strsz = 0, symtab = 0, hash = 0;
    bool ended = false;
    for (const Elf64_Dyn& d : entries) {
        if (d.d_tag == DT_NULL) {
            ended = true;
            break;
        }
        if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
        if (d.d_tag == DT_STRSZ) strsz = d.d_un.d_val;
        if (d.d_tag == DT_SYMTAB) symtab = d.d_un.d_ptr;
        if (d.d_tag == DT_HASH || d.d_tag == DT_GNU_HASH) hash = d.d_un.d_ptr;
    }
    if (!ended) return "it is damaged: its dynamic section has no end";
    if (!strtab || !strsz || !symtab || !hash)
        return "it is damaged: its dynamic section lacks its string, symbol or hash table";
    // The pointers are virtual addresses and need translating through the segments. The string
    // table is tested over its full length; no tag read here gives the number of symbols, so room
    // for one is tested, and 16 bytes of the hash table.
    if (!fileOffset(ph, strtab, strsz) || !fileOffset(ph, symtab, sizeof(Elf64_Sym)) || !fileOffset(ph, hash, 16))
        return "it is damaged: its dynamic tables lie outside its loadable segments";
    return {};
}

// Returns the first problem found, or an empty string. Later steps use offsets, counts and sizes
// that earlier ones have bounded, so the order matters.
std::string check(const Reader& read, std::uint64_t size) {
    const std::string ofFile = " (the file has " + std::to_string(size) + " bytes)";
    unsigned char ident[EI_NIDENT] = {};
    if (size < SELFMAG || !read(0, ident, SELFMAG) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return "it is not an ELF file";
    Elf64_Ehdr eh{};
    if (size < sizeof eh || !read(0, &eh, sizeof eh)) return "it is truncated: shorter than the ELF header" + ofFile;
    if (eh.e_ident[EI_CLASS] != ELFCLASS64) return "it is not a 64-bit ELF file";
    // e_ident is made of single bytes and reads alike in either byte order; the wider fields below
    // mean something only once this test has passed.
    if (eh.e_ident[EI_DATA] != kData) return "it is an ELF file of the other byte order";
    if (eh.e_ident[EI_VERSION] != EV_CURRENT || eh.e_version != EV_CURRENT) return "it has an unknown ELF version";
    if (eh.e_type != ET_DYN) return "it is an ELF file but not a shared library";
    if (kMachine >= 0 && eh.e_machine != kMachine)
        return "it is built for another machine (ELF machine " + std::to_string(eh.e_machine) + ")";
    if (eh.e_ehsize < sizeof eh) return "its ELF header is malformed (header size " + std::to_string(eh.e_ehsize) + ")";

    // Program headers and the loadable segments they describe.
    if (eh.e_phnum == 0 || eh.e_phoff == 0) return "it has no program headers";
    if (eh.e_phentsize != sizeof(Elf64_Phdr))
        return "its program headers are malformed (entry size " + std::to_string(eh.e_phentsize) + ")";
    // The count has 16 bits and an entry 56 bytes, so this is at most 65535 * 56 = 3669960: no
    // overflow, and a bounded vector.
    const std::uint64_t phBytes = std::uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr);
    if (!within(eh.e_phoff, phBytes, size))
        return "it is truncated: the program headers (" + range(eh.e_phoff, phBytes) + ") run past its end" + ofFile;
    std::vector<Elf64_Phdr> ph(eh.e_phnum);
    if (!read(eh.e_phoff, ph.data(), phBytes)) return "it cannot be read whole";
    int loadable = 0;
    for (std::size_t i = 0; i < ph.size(); ++i) {
        if (ph[i].p_type != PT_LOAD) continue;
        ++loadable;
        if (ph[i].p_filesz > ph[i].p_memsz)
            return "its loadable segment " + std::to_string(i) + " is malformed (larger in the file than in memory)";
        if (!within(ph[i].p_offset, ph[i].p_filesz, size))
            return "it is truncated: loadable segment " + std::to_string(i) + " (" +
                   range(ph[i].p_offset, ph[i].p_filesz) + ") runs past its end" + ofFile;
    }
    if (loadable == 0) return "it has no loadable segment";
    if (auto problem = checkDynamic(read, ph, size); !problem.empty()) return problem;

    // The section header table (the count may live in section header 0).
    if (eh.e_shoff == 0) return {};
    if (eh.e_shentsize != sizeof(Elf64_Shdr))
        return "its section headers are malformed (entry size " + std::to_string(eh.e_shentsize) + ")";
    // Header 0 must lie in the file before its sh_size is read, and this test also keeps size -
    // e_shoff below from wrapping.
    if (!within(eh.e_shoff, sizeof(Elf64_Shdr), size))
        return "it is truncated: the section headers (offset " + std::to_string(eh.e_shoff) + ") lie past its end" +
               ofFile;
    std::uint64_t shnum = eh.e_shnum;
    // e_shnum has 16 bits; ELF stores 0 there when the count is 0xff00 or more, and puts the real
    // count in sh_size of header 0.
    if (shnum == 0) {
        Elf64_Shdr first{};
        if (!read(eh.e_shoff, &first, sizeof first)) return "it cannot be read whole";
        shnum = first.sh_size;
    }
    // A division, since a count taken from sh_size can be large enough to wrap a product. With
    // 10000 bytes and e_shoff 9000, 1000 / 64 gives 15, so 15 headers pass and 16 do not.
    if (shnum > (size - eh.e_shoff) / sizeof(Elf64_Shdr))
        return "it is truncated: " + std::to_string(shnum) + " section headers at offset " +
               std::to_string(eh.e_shoff) + " run past its end" + ofFile;
    return {};
}

}  // namespace

std::string sharedLibraryProblem(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return "it cannot be examined: " + std::error_code(errno, std::generic_category()).message();
    return sharedLibraryProblem(fd, st);
}

std::string sharedLibraryProblem(int fd, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const auto readAt = [fd](std::uint64_t offset, void* out, std::size_t n) {
        auto* p = static_cast<char*>(out);
        while (n > 0) {
            // pread may return less than asked, so the loop goes on from where it stopped; 0 here
            // means that the file ends before the range does. The descriptor's own position stays
            // as it was.
            ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            n -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    };
    // The identification, the ELF header and (as linkers place them) the
    // program headers lie in the file's first page: read once, they are
    // served from here; anything further is read where it lies.
    std::uint8_t head[4096];
    // An empty file gives 0 here; readAt then succeeds at once and check reports that it is not
    // ELF.
    const std::size_t headBytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof head));
    if (!readAt(0, head, headBytes)) return "it cannot be read whole";
    Reader read = [&](std::uint64_t offset, void* out, std::size_t n) {
        // A range that crosses the end of head is not split: 200 bytes at offset 4000 come from
        // the file entirely.
        if (within(offset, n, headBytes)) {
            if (n) std::memcpy(out, head + offset, n);
            return true;
        }
        return readAt(offset, out, n);
    };
    return check(read, size);
}

// The bytes are borrowed for the call and must number at least size; the bounds test takes the
// place of pread's end of file.
std::string sharedLibraryProblem(const std::uint8_t* data, std::uint64_t size) {
    Reader read = [data, size](std::uint64_t offset, void* out, std::size_t n) {
        if (!within(offset, n, size)) return false;
        if (n) std::memcpy(out, data + offset, n);
        return true;
    };
    return check(read, size);
}

}  // namespace zeb::rt
