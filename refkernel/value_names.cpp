// Values given by name: an enumeration's row by its text in any of the
// description's languages, a bit enumeration's bits by their texts.
#include <algorithm>
#include <cctype>

#include "refkernel/language.h"
#include "refkernel/methods.h"

namespace zeb::ref {

namespace {

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char above 0x7F may be.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Strips spaces only, so tabs stay; a text of nothing but spaces becomes empty.
std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// One row to choose from: an enumeration value or a bit mask, with its description in all
// languages.
struct Named {
    std::int32_t value;
    std::string text;  // multilingual
};

// The value whose text (any language) is `name`: an exact match first, then
// one that differs in case only, if exactly one value has it.
std::optional<std::int32_t> match(const std::vector<Named>& rows, const std::string& name) {
    // The exact pass lets rows "On" = 1 and "ON" = 2 be told apart. The name "on" fits both in the
    // second pass and so gives nothing.
    for (const bool exact : {true, false}) {
        std::optional<std::int32_t> found;
        bool ambiguous = false;
        for (const Named& r : rows)
            for (const TextVariant& v : textVariants(r.text)) {
                const std::string text = trimmed(v.text);
                if (text.empty() || (exact ? text != name : lower(text) != lower(name))) continue;
                // Two languages of one row, or two rows of the same value, may share a text; only
                // different values make the name ambiguous.
                if (found && *found != r.value) ambiguous = true;
                found = r.value;
            }
        if (found && !ambiguous) return found;
        // An ambiguous exact match ends the search, as ignoring case could only add candidates.
        if (ambiguous) return std::nullopt;
    }
    return std::nullopt;
}

// Lists the rows for an error message, such as 0 "Off", 1 "On".
std::string accepted(const std::vector<Named>& rows) {
    std::string out;
    for (const Named& r : rows)
        out += (out.empty() ? "" : ", ") + std::to_string(r.value) + " \"" + localText(r.text, "en") + "\"";
    return out;
}

}  // namespace

// Returns nothing when names do not apply: the variable cannot be computed, has no type code, or
// is of neither enumerated kind. Once the type does take names, a text that matches no row throws
// E_INVALIDARG instead.
std::optional<Var> valueByName(ReferenceKernel& kernel, const std::string& variable, const std::string& text) {
    Outcome o = kernel.computeAttrs(kKindVariable, variable);
    if (failed(o.hr)) return std::nullopt;
    const Variable* v = ownAs<Variable>(o.object.get());
    const TypeSpec* type = v ? ownAs<TypeSpec>(v->type()) : nullptr;
    if (!type || !type->code()) return std::nullopt;
    const std::string shown = isSecret(variable) ? "the value" : "'" + text + "'";
    auto bad = [&](const std::string& why) { return ComError{E_INVALIDARG, "Kernel.Value", variable + ": " + why}; };
    std::vector<Named> rows;
    if (*type->code() == kEnumerated) {
        for (const auto& [value, row] : type->enumRows()) {
            Text description;
            if (row) ck(row->get_Description(description.put()));
            rows.push_back({value, description.str()});
        }
        if (auto found = match(rows, trimmed(text))) return Var::i2(static_cast<std::int16_t>(*found));
        throw bad(shown + " is no row of the enumeration; accepted: " + accepted(rows));
    }
    if (*type->code() == kBitEnumerated) {
        for (const auto& [mask, row] : type->bitRows()) {
            // A row without a description gets an empty text, which match() skips, so it cannot be
            // chosen by name.
            const BitEnumValue* b = ownAs<BitEnumValue>(row.get());
            rows.push_back({mask, b && b->description() ? *b->description() : std::string()});
        }
        // Bits by their texts, joined with '|'.
        std::int64_t bits = 0;
        // Takes one part per turn: with "A" = 1 and "B" = 4, "A | B" gives 1 | 4 = 5. An empty
        // part, as after the bar in "A|", matches no row and throws.
        std::string_view rest = text;
        while (true) {
            const auto bar = rest.find('|');
            const std::string part = trimmed(rest.substr(0, bar));
            auto found = match(rows, part);
            if (!found)
                throw bad("'" + part + "' is no bit of " + variable + "; accepted: bit texts joined with '|' from " +
                          accepted(rows));
            bits |= *found;
            // Without a bar the substr above took all of the rest, so this was the last part.
            if (bar == std::string_view::npos) break;
            rest.remove_prefix(bar + 1);
        }
        // The mask 0x8000 is 32768, one above INT16_MAX, and so is returned as a 32-bit value.
        if (bits <= INT16_MAX) return Var::i2(static_cast<std::int16_t>(bits));
        return Var::i4(static_cast<std::int32_t>(bits));
    }
    return std::nullopt;
}

}  // namespace zeb::ref
