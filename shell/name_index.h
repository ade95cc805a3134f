// Exact lookup of a name in a constant list of names: an open-addressing hash
// table built at compile time over the list, packed with the list's names
// into offsets (no pointer for the loader to relocate). A lookup hashes the name once,
// walks the slots from the hash's home slot until an empty one, and compares
// the name itself only in a slot whose stored hash and length are equal, so a
// known name costs one comparison and an unknown one almost always none. A
// slot is asked whether it holds the name before whether it is empty: the
// name found in its home slot, the usual case, costs no further test. Matching is
// exact: same length, same bytes, case-sensitive, no trimming.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>
#include <type_traits>

namespace zeb::shell {

namespace detail {

// n (at most 8) bytes at p as a little-endian number. At run time without a
// loop or a call: eight bytes at once, two overlapping loads of four, or the
// first, middle and last of one to three bytes (the overlaps hold the same
// bytes, so the number is the same as byte by byte).
constexpr std::uint64_t loadBytes(const char* p, std::size_t n) {
    const auto byte = [p](std::size_t k) { return std::uint64_t(static_cast<unsigned char>(p[k])) << (8 * k); };
    std::uint64_t v = 0;
    if (std::is_constant_evaluated()) {
        for (std::size_t k = 0; k < n; ++k) v |= byte(k);
        return v;
    }
    if (n == 8) {
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        return v;
    }
    if (n >= 4) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        if constexpr (std::endian::native == std::endian::big) lo = __builtin_bswap32(lo), hi = __builtin_bswap32(hi);
        return lo | (std::uint64_t(hi) << (8 * (n - 4)));
    }
    return n ? byte(0) | byte(n / 2) | byte(n - 1) : 0;
}

// Whether n bytes at a and b are equal: inline, without a loop up to 32
// bytes and with one branch, since a lookup's one comparison should cost no
// call. Words that overlap cover the bytes: the first and the last eight,
// and beyond 16 bytes the second and the last but one eight; longer names
// word by word between them. Under eight bytes, two overlapping halves, or
// the first, middle and last byte.
inline bool sameBytes(const char* a, const char* b, std::size_t n) {
    const auto word = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    const auto half = [](const char* p) {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    };
    if (n < 8) {
        if (n >= 4) return ((half(a) ^ half(b)) | (half(a + n - 4) ^ half(b + n - 4))) == 0;
        return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
    }
    std::uint64_t d = (word(a) ^ word(b)) | (word(a + n - 8) ^ word(b + n - 8));
    if (n > 16) {
        d |= (word(a + 8) ^ word(b + 8)) | (word(a + n - 16) ^ word(b + n - 16));
        for (std::size_t k = 16; k + 16 < n; k += 8) d |= word(a + k) ^ word(b + k);
    }
    return d == 0;
}

}  // namespace detail

// The hash of a name: its length and four words of eight bytes, at its start,
// at one and two thirds of the rest, and at its end (overlapping in shorter
// names; names under eight bytes byte by byte). The words are mixed
// independently, so the hash costs about one multiply's latency. Names of
// one list that share length and those bytes would tie; the lists are checked
// to have no ties at all (distinctHashes), so a registered name is always
// found with exactly one comparison.
constexpr std::uint32_t nameHash(std::string_view s) {
    const std::size_t n = s.size();
    std::uint64_t h;
    if (n < 8) {
        h = (detail::loadBytes(s.data(), n) ^ n) * 0x9e3779b97f4a7c15ULL;
    } else {
        const std::size_t third = (n - 8) / 3;
        const std::uint64_t w0 = detail::loadBytes(s.data(), 8);
        const std::uint64_t w1 = detail::loadBytes(s.data() + third, 8);
        const std::uint64_t w2 = detail::loadBytes(s.data() + 2 * third, 8);
        const std::uint64_t w3 = detail::loadBytes(s.data() + n - 8, 8);
        h = ((w0 ^ n) * 0x9e3779b97f4a7c15ULL) ^ ((w1 + n) * 0xc4ceb9fe1a85ec53ULL) ^ (w2 * 0xff51afd7ed558ccdULL) ^
            ((w3 ^ (w3 >> 29)) * 0xbf58476d1ce4e5b9ULL);
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// A name with its hash, in the slot its hash leads to. The name is an offset
// into its list's text pool, so that the index holds no pointer.
inline constexpr std::uint16_t kEmptySlot = 0xffff;
// An empty slot's hash and size match no name: only the empty name has
// size 0, and its hash is another.
inline constexpr std::uint32_t kEmptyHash = 1;
struct NameSlot {
    std::uint32_t at = 0;  // of the name in the pool
    std::uint32_t hash = kEmptyHash;
    std::uint16_t size = 0;
    std::uint16_t position = kEmptySlot;  // position in the list
};
static_assert(nameHash("") != kEmptyHash);

// At least four slots per name, a power of two: short walks.
constexpr std::size_t slotsFor(std::size_t names) { return std::bit_ceil(names * 4 < 8 ? 8 : names * 4); }

// The bytes of a list's names, each followed by a zero byte.
template <std::size_t N>
constexpr std::size_t poolFor(const std::string_view (&names)[N]) {
    std::size_t n = 0;
    for (std::string_view s : names) n += s.size() + 1;
    return n;
}

// A list packed: its names one after the other in one pool, where each
// begins, and the slots of its index.
template <std::size_t N, std::size_t P>
struct PackedNames {
    std::array<char, P> pool{};
    std::array<std::uint32_t, N + 1> starts{};  // the last: the pool's end
    std::array<NameSlot, slotsFor(N)> slots{};
};

template <std::size_t P, std::size_t N>
constexpr PackedNames<N, P> packNames(const std::string_view (&names)[N]) {
    static_assert(N < kEmptySlot, "positions are 16-bit");
    PackedNames<N, P> p;
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < N; ++i) {
        p.starts[i] = at;
        for (char c : names[i]) p.pool[at++] = c;
        p.pool[at++] = '\0';
    }
    p.starts[N] = at;
    const std::size_t mask = p.slots.size() - 1;
    for (std::size_t i = 0; i < N; ++i) {
        const std::uint32_t h = nameHash(names[i]);
        std::size_t slot = h & mask;
        while (p.slots[slot].position != kEmptySlot) slot = (slot + 1) & mask;
        p.slots[slot] =
            NameSlot{p.starts[i], h, static_cast<std::uint16_t>(names[i].size()), static_cast<std::uint16_t>(i)};
    }
    return p;
}

// No two names of a list with the same hash. Each hash is computed once and
// the hashes sorted, so that the check of a list of hundreds of names stays
// well inside every compiler's limit on compile-time evaluation.
template <std::size_t N>
constexpr bool distinctHashes(const std::string_view (&names)[N]) {
    std::array<std::uint32_t, N> hashes{};
    for (std::size_t i = 0; i < N; ++i) hashes[i] = nameHash(names[i]);
    std::sort(hashes.begin(), hashes.end());
    return std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end();
}

// Names that occur twice would make the second unreachable: the lists are
// checked when the index is built (sorted, as the hashes are).
template <std::size_t N>
constexpr bool distinct(const std::string_view (&names)[N]) {
    std::array<std::string_view, N> sorted{};
    std::copy(std::begin(names), std::end(names), sorted.begin());
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// Where a table's rows meet the list of their kind (name_lists.h), checked
// when the table is compiled. A name's position in the list, or -1.
template <std::size_t N>
constexpr int positionIn(const std::string_view (&list)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (list[i] == name) return static_cast<int>(i);
    return -1;
}

// Whether the rows name exactly the list's items, in the list's order, so
// that an item's position in the list is its row.
template <std::size_t N, class Rows, class Name>
constexpr bool inListOrder(const std::string_view (&list)[N], const Rows& rows, Name name) {
    if (std::size(rows) != N) return false;
    std::size_t i = 0;
    for (const auto& row : rows)
        if (list[i++] != std::string_view(name(row))) return false;
    return true;
}

// The names of a packed list, by position or in order.
class NameList {
public:
    // Walks the list's starts: each name runs from its start to the next one's
    // less the zero byte that ends it.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        constexpr Iterator() = default;
        constexpr Iterator(const char* pool, const std::uint32_t* start) : pool_(pool), start_(start) {}
        std::string_view operator*() const { return {pool_ + start_[0], start_[1] - start_[0] - 1}; }
        Iterator& operator++() {
            ++start_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            ++start_;
            return was;
        }
        bool operator==(const Iterator& o) const { return start_ == o.start_; }

    private:
        const char* pool_ = nullptr;
        const std::uint32_t* start_ = nullptr;
    };

    constexpr NameList(const char* pool, const std::uint32_t* starts, std::size_t size)
        : pool_(pool), starts_(starts), size_(size) {}
    std::string_view operator[](std::size_t i) const { return {pool_ + starts_[i], starts_[i + 1] - starts_[i] - 1}; }
    std::size_t size() const { return size_; }
    Iterator begin() const { return {pool_, starts_}; }
    Iterator end() const { return {pool_, starts_ + size_}; }

private:
    const char* pool_;
    const std::uint32_t* starts_;
    std::size_t size_;
};

namespace detail {
inline constexpr std::uint32_t kNoStarts[1] = {0};
inline constexpr NameSlot kNoSlots[1] = {};
}  // namespace detail

// A packed name list with its slots.
class NameIndex {
public:
    // The list without names.
    constexpr NameIndex() : pool_(""), starts_(detail::kNoStarts), slots_(detail::kNoSlots), mask_(0), size_(0) {}
    template <std::size_t N, std::size_t P>
    constexpr explicit NameIndex(const PackedNames<N, P>& list)
        : pool_(list.pool.data()),
          starts_(list.starts.data()),
          slots_(list.slots.data()),
          mask_(static_cast<std::uint32_t>(list.slots.size() - 1)),
          size_(static_cast<std::uint32_t>(N)) {}

    // The name's position in the list, or -1 when the list does not hold it.
    int find(std::string_view name) const {
        const std::uint32_t h = nameHash(name);
        for (std::uint32_t at = h & mask_;; at = (at + 1) & mask_) {
            const NameSlot& s = slots_[at];
            if (s.hash == h && s.size == name.size() && detail::sameBytes(pool_ + s.at, name.data(), name.size()))
                return s.position;
            if (s.position == kEmptySlot) return -1;
        }
    }
    NameList names() const { return {pool_, starts_, size_}; }
    constexpr std::size_t size() const { return size_; }

private:
    const char* pool_;
    const std::uint32_t* starts_;
    const NameSlot* slots_;
    std::uint32_t mask_;
    std::uint32_t size_;
};

}  // namespace zeb::shell
