// Pieces shared by the compile-time packing of the description's tables: the
// tables are written with their texts in place and packed, by a constant
// evaluation, into arrays of plain numbers (texts as offsets into one pool of
// the table, lists as ranges of one array, functions as indexes into one small
// table). Packed tables hold no pointer, so the loader writes nothing into
// them when it loads the library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zeb::packing {

using TextAt = std::uint32_t;                  // offset into a pool
inline constexpr TextAt kNoText = ~TextAt{0};  // "not set" (a null text)
inline constexpr std::uint8_t kNoFunction = 0xff;

// A range of one of a table's arrays.
struct Range {
    std::uint16_t at = 0;
    std::uint16_t count = 0;
};

// A pool of texts, each followed by a zero byte, while it is being packed. A
// text given again is stored once: the texts stored are chained in buckets by
// length and two of their bytes, so that finding one compares few.
struct Pool {
    static constexpr std::size_t kBuckets = 64;
    std::vector<char> bytes;
    std::vector<TextAt> texts;                   // where each text stored begins
    std::vector<std::uint32_t> next;             // per text: 1 + the text before it in its bucket, 0 none
    std::array<std::uint32_t, kBuckets> last{};  // per bucket: 1 + its last text, 0 none

    static constexpr std::size_t bucket(std::string_view t) {
        if (t.empty()) return 0;
        return (t.size() * 7 + static_cast<unsigned char>(t[t.size() / 2]) * 3 + static_cast<unsigned char>(t.back())) %
               kBuckets;
    }
    constexpr TextAt add(std::string_view t) {
        const std::size_t b = bucket(t);
        for (std::uint32_t i = last[b]; i != 0; i = next[i - 1]) {
            const TextAt at = texts[i - 1];
            if (at + t.size() < bytes.size() && bytes[at + t.size()] == '\0' &&
                std::string_view(bytes.data() + at, t.size()) == t)
                return at;
        }
        const auto at = static_cast<TextAt>(bytes.size());
        bytes.insert(bytes.end(), t.begin(), t.end());
        bytes.push_back('\0');
        texts.push_back(at);
        next.push_back(last[b]);
        last[b] = static_cast<std::uint32_t>(texts.size());
        return at;
    }
    constexpr TextAt add(const char* t) { return t ? add(std::string_view(t)) : kNoText; }
};

// The text at an offset of a packed pool, or nullptr for kNoText.
inline const char* textAt(const char* pool, TextAt at) { return at == kNoText ? nullptr : pool + at; }

// `items` appended to `to`, as the range they take there.
template <class T>
constexpr Range append(std::vector<T>& to, const std::vector<T>& items) {
    const auto at = static_cast<std::uint16_t>(to.size());
    for (const T& item : items) to.push_back(item);
    return Range{at, static_cast<std::uint16_t>(items.size())};
}

// The index of `f` in `table`, added when new; kNoFunction for a null `f`.
template <class F>
constexpr std::uint8_t indexOf(std::vector<F>& table, F f) {
    if (!f) return kNoFunction;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] == f) return static_cast<std::uint8_t>(i);
    table.push_back(f);
    return static_cast<std::uint8_t>(table.size() - 1);
}

// A growing array of a constant evaluation as an array of its exact size.
template <class T, std::size_t N>
constexpr std::array<T, N> copied(const std::vector<T>& v) {
    std::array<T, N> a{};
    for (std::size_t i = 0; i < N; ++i) a[i] = v[i];
    return a;
}

// The growing arrays that a builder's `lists()` names, in that order, as
// arrays of their exact sizes: one tuple, which `view` hands out as spans.
// `Build` is run twice, once to measure and once to fill.
template <auto Build>
constexpr auto frozen() {
    constexpr auto kSizes = std::apply([](const auto&... l) { return std::array{l.size()...}; }, Build().lists());
    const auto built = Build();
    const auto lists = built.lists();
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::tuple{
            copied<typename std::remove_cvref_t<std::tuple_element_t<I, decltype(lists)>>::value_type, kSizes[I]>(
                std::get<I>(lists))...};
    }
    (std::make_index_sequence<kSizes.size()>{});
}

// A frozen tuple as the view `Table` (an aggregate of spans in the same
// order), with `more` after them.
template <class Table, class Frozen, class... More>
constexpr Table view(const Frozen& frozen, const More&... more) {
    return std::apply([&](const auto&... a) { return Table{a..., more...}; }, frozen);
}

template <class T>
std::span<const T> of(std::span<const T> all, Range r) {
    return all.subspan(r.at, r.count);
}

}  // namespace zeb::packing
