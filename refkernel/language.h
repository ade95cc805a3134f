// Choosing the language of a multilingual text, as this kernel shows it.
//
// One text carries all its languages. A language marker is a vertical bar,
// two lower-case letters and a vertical bar ("|en|", "|de|", "|fr|", "|it|",
// "|kt|"); a variant runs from its marker to the next marker or to the end;
// characters before the first marker form the default variant, which exists
// only in texts that do not start with a marker. Variants are found by their
// markers, never by their position: texts put English first, last, in the
// middle, or only in the default variant.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::ref {

struct TextVariant {
    std::string_view language;  // the marker's two letters; empty for the default variant
    std::string_view text;      // may be empty ("|en|" has an empty English variant)
};

// The variants of a text, in the order in which they occur.
std::vector<TextVariant> textVariants(std::string_view text);

// The variant that a language's marker introduces (the first, if the marker
// occurs twice); nothing when the text has no such marker.
std::optional<std::string_view> variantOf(std::string_view text, std::string_view language);

// The text to show in a language: that language's variant, else the English
// one, else the default variant, else the first variant that is not empty,
// else the empty text. A variant that a marker introduces counts even when it
// is empty. In a Japanese ("kt") variant the marks ".b." and ".e." around
// words kept in Latin script are removed.
std::string localText(std::string_view text, std::string_view language);

// The languages that the description's texts carry, in the order a host
// offers them: en, de, fr, it, kt.
std::span<const std::string_view> languages();

}  // namespace zeb::ref
