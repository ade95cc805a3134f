// Identifiers as text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": the one
// writer and the one reader, for the registry, the resources and hosts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kernel/abi.h"

namespace zeb::res {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
constexpr std::array<char, 38> guidText(const Guid& g) {
    constexpr char hex[] = "0123456789ABCDEF";
    // Holds 32 digits, 4 dashes and 2 braces, with no terminating zero: pass the size along when
    // using it as text.
    std::array<char, 38> t{};
    std::size_t at = 0;
    auto put = [&](std::uint32_t v, int digits) {
        // Highest digit first: put(0x1A2B, 4) shifts by 12, 8, 4 and 0 and writes 1A2B.
        for (int d = digits - 1; d >= 0; --d) t[at++] = hex[(v >> (4 * d)) & 0xF];
    };
    t[at++] = '{';
    put(g.d1, 8);
    t[at++] = '-';
    put(g.d2, 4);
    t[at++] = '-';
    put(g.d3, 4);
    t[at++] = '-';
    // The first two bytes of d4 form the fourth group, the other six the last one.
    put(g.d4[0], 2);
    put(g.d4[1], 2);
    t[at++] = '-';
    for (int k = 2; k < 8; ++k) put(g.d4[k], 2);
    t[at++] = '}';
    return t;
}

// The value of one hexadecimal digit (either case); -1 for any other character.
constexpr int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

constexpr std::optional<Guid> parseGuid(std::string_view s) {
    // The size is tested first, which keeps the fixed indexes here and the reads below in range.
    if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-')
        return std::nullopt;
    std::size_t at = 1;
    bool ok = true;
    auto get = [&](int digits) {
        std::uint32_t v = 0;
        for (int d = 0; d < digits; ++d) {
            // A bad digit only clears ok and counts as 0; reading goes on, so `at` stays in step
            // and the verdict falls once at the end.
            const int x = hexDigit(s[at++]);
            if (x < 0) ok = false;
            v = v << 4 | static_cast<std::uint32_t>(x < 0 ? 0 : x);
        }
        return v;
    };
    Guid g{};
    g.d1 = get(8);
    // Steps over a dash already checked above: after eight digits `at` is 9.
    ++at;
    g.d2 = static_cast<std::uint16_t>(get(4));
    ++at;
    g.d3 = static_cast<std::uint16_t>(get(4));
    ++at;
    g.d4[0] = static_cast<std::uint8_t>(get(2));
    g.d4[1] = static_cast<std::uint8_t>(get(2));
    ++at;
    for (int k = 2; k < 8; ++k) g.d4[k] = static_cast<std::uint8_t>(get(2));
    if (!ok) return std::nullopt;
    return g;
}

}  // namespace zeb::res
