// Exact lookup of a name in a constant list of names: an open-addressing hash
// table built at compile time over the list. A lookup hashes the name once,
// walks the slots from the hash's home slot until an empty one, and compares
// the name itself only in a slot whose stored hash is equal, so a known name
// costs one comparison and an unknown one almost always none. Matching is
// exact: same length, same bytes, case-sensitive, no trimming.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace zeb::shell {

namespace detail {

// n (at most 8) bytes at p as a little-endian number.
constexpr std::uint64_t loadBytes(const char* p, std::size_t n) {
    std::uint64_t v = 0;
    if (!std::is_constant_evaluated() && n == 8) {
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        return v;
    }
    for (std::size_t k = 0; k < n; ++k) v |= std::uint64_t(static_cast<unsigned char>(p[k])) << (8 * k);
    return v;
}

constexpr std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * 0xff51afd7ed558ccdULL;
    return h ^ (h >> 32);
}

}  // namespace detail

// The hash of a name: the length and every byte, eight at a time (the last
// eight bytes overlap the word before them for names of eight or more bytes).
constexpr std::uint32_t nameHash(std::string_view s) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ (s.size() * 0xc4ceb9fe1a85ec53ULL);
    const std::size_t n = s.size();
    if (n < 8) {
        h = detail::mix(h, detail::loadBytes(s.data(), n));
    } else {
        for (std::size_t i = 0; i + 8 < n; i += 8) h = detail::mix(h, detail::loadBytes(s.data() + i, 8));
        h = detail::mix(h, detail::loadBytes(s.data() + n - 8, 8));
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

struct NameSlot {
    std::uint32_t hash = 0;
    std::uint16_t position = 0;  // position in the list + 1; 0: empty
};

// At least four slots per name, a power of two: short walks, few hash ties.
constexpr std::size_t slotsFor(std::size_t names) { return std::bit_ceil(names * 4 < 8 ? 8 : names * 4); }

template <std::size_t N>
constexpr std::array<NameSlot, slotsFor(N)> buildSlots(const std::string_view (&names)[N]) {
    static_assert(N < 0xffff, "positions are 16-bit");
    std::array<NameSlot, slotsFor(N)> slots{};
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < N; ++i) {
        const std::uint32_t h = nameHash(names[i]);
        std::size_t at = h & mask;
        while (slots[at].position != 0) at = (at + 1) & mask;
        slots[at] = NameSlot{h, static_cast<std::uint16_t>(i + 1)};
    }
    return slots;
}

// Names that occur twice would make the second unreachable: the lists are
// checked when the index is built.
template <std::size_t N>
constexpr bool distinct(const std::string_view (&names)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (names[i] == names[j]) return false;
    return true;
}

// A name list with its slots.
class NameIndex {
public:
    template <std::size_t N, std::size_t S>
    constexpr NameIndex(const std::string_view (&names)[N], const std::array<NameSlot, S>& slots)
        : names_(names), slots_(slots.data()), mask_(static_cast<std::uint32_t>(S - 1)) {}

    // The name's position in the list, or -1 when the list does not hold it.
    int find(std::string_view name) const {
        const std::uint32_t h = nameHash(name);
        for (std::uint32_t at = h & mask_;; at = (at + 1) & mask_) {
            const NameSlot& s = slots_[at];
            if (s.position == 0) return -1;
            if (s.hash == h && names_[s.position - 1u] == name) return s.position - 1;
        }
    }
    std::span<const std::string_view> names() const { return names_; }
    std::size_t size() const { return names_.size(); }

private:
    std::span<const std::string_view> names_;
    const NameSlot* slots_;
    std::uint32_t mask_;
};

}  // namespace zeb::shell
