/*
 * Splits a multilingual text at its markers and picks the variant to show. textVariants does the
 * one scan, and variantOf and localText both search its result, so they agree on where a variant
 * begins. Variants are views into the caller's text, which must outlive them; localText returns a
 * copy. Only localText strips the Latin marks, so variantOf gives a "kt" variant with its marks
 * still in.
 */
#include "refkernel/language.h"

#include <array>

namespace zeb::ref {

namespace {

bool lower(char c) { return c >= 'a' && c <= 'z'; }

// Whether a marker starts at position i.
bool markerAt(std::string_view t, std::size_t i) {
    return i + 4 <= t.size() && t[i] == '|' && lower(t[i + 1]) && lower(t[i + 2]) && t[i + 3] == '|';
}

// The words kept in Latin script stand between ".b." and ".e."; a reader sees
// them without the marks.
std::string withoutLatinMarks(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size();) {
        std::string_view rest = t.substr(i);
        if (rest.starts_with(".b.") || rest.starts_with(".e.")) {
            i += 3;
            continue;
        }
        out += t[i++];
    }
    return out;
}

std::string shown(const TextVariant& v) { return v.language == "kt" ? withoutLatinMarks(v.text) : std::string(v.text); }

}  // namespace

std::vector<TextVariant> textVariants(std::string_view t) {
    std::vector<std::size_t> marks;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (markerAt(t, i)) {
            marks.push_back(i);
            // Together with the loop's own step this passes all four characters, so a closing bar
            // can't open a second marker: "|en|de|" is one English variant with the text "de|".
            i += 3;
        }
    std::vector<TextVariant> out;
    std::size_t first = marks.empty() ? t.size() : marks.front();
    // A text without markers, even an empty one, gives exactly one default variant, so the result
    // is never empty.
    if (first > 0 || marks.empty()) out.push_back({{}, t.substr(0, first)});
    for (std::size_t k = 0; k < marks.size(); ++k) {
        std::size_t begin = marks[k] + 4;
        std::size_t end = k + 1 < marks.size() ? marks[k + 1] : t.size();
        out.push_back({t.substr(marks[k] + 1, 2), t.substr(begin, end - begin)});
    }
    return out;
}

std::optional<std::string_view> variantOf(std::string_view text, std::string_view language) {
    for (const TextVariant& v : textVariants(text))
        if (!v.language.empty() && v.language == language) return v.text;
    return std::nullopt;
}

std::string localText(std::string_view text, std::string_view language) {
    std::vector<TextVariant> variants = textVariants(text);
    auto find = [&](std::string_view lang) -> const TextVariant* {
        for (const TextVariant& v : variants)
            if (v.language == lang) return &v;
        return nullptr;
    };
    // The requested language, English, then the default variant (no marker).
    for (std::string_view lang : {language, std::string_view("en"), std::string_view()})
        if (const TextVariant* v = find(lang)) return shown(*v);
    // Reached when all three lookups fail: "|de||fr|Oui" asked for "it" skips the empty German
    // variant and gives "Oui".
    for (const TextVariant& v : variants)
        if (!v.text.empty()) return shown(v);
    return {};
}

std::span<const std::string_view> languages() {
    static constexpr std::array<std::string_view, 5> kLanguages = {"en", "de", "fr", "it", "kt"};
    return kLanguages;
}

}  // namespace zeb::ref
