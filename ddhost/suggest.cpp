/*
 * Finds the known names nearest to a mistyped word and phrases them as a hint to append to an
 * error message. didYouMean() takes its names from closest(), which filters by length, measures
 * the rest with distance() and keeps the best three.
 */
#include "ddhost/suggest.h"

#include <algorithm>
#include <cctype>

namespace zeb::ddhost {

namespace {

// The cast matters: std::tolower is undefined for a negative char.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edits (insert, delete, replace, swap of neighbours) between two words,
// ignoring case.
std::size_t distance(std::string_view a, std::string_view b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap costs one edit, so "ab" and "ba" are 1 apart, not 2.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> closest(std::string_view word, const std::vector<std::string>& candidates) {
    if (word.empty() || word.size() > 200) return {};
    // Words of up to 8 characters allow 2 edits, one of 12 allows 4.
    const std::size_t limit = std::max<std::size_t>(2, word.size() / 3);
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const std::string& c : candidates) {
        // The distance is at least the difference in length, so these cannot qualify.
        if (c.size() > word.size() + limit || word.size() > c.size() + limit) continue;
        std::size_t d = distance(word, c);
        if (d <= limit) near.emplace_back(d, c);
    }
    // Stable: equally near names keep the candidates' order.
    std::stable_sort(near.begin(), near.end(), [](auto& x, auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (auto& [d, c] : near) {
        if (out.size() == 3) break;
        out.push_back(c);
    }
    return out;
}

std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates) {
    std::vector<std::string> c = closest(word, candidates);
    if (c.empty()) return "";
    std::string out = "; did you mean ";
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (i > 0) out += i + 1 == c.size() ? " or " : ", ";
        out += "'" + c[i] + "'";
    }
    return out + "?";
}

}  // namespace zeb::ddhost
