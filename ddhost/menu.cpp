// Building the menu tree: every menu, variable and method is asked of the
// component through the reference kernel, as a kernel would ask before
// showing it; nothing is taken from the component's tables directly.
#include "ddhost/menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ddhost/host.h"
#include "ddhost/words.h"
#include "refkernel/language.h"
#include "refkernel/methods.h"
#include "refkernel/object_json.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

// A one-line text: line breaks become blanks.
std::string oneLine(std::string s) {
    // Each break becomes its own blank, so a CR LF pair gives two and the text keeps its length.
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// A display format of the description ("7.6f", "%G") as a printf
// conversion for a double, or nothing when it is not one of those forms.
std::optional<std::string> doubleFormat(std::string_view f) {
    // The percent sign is optional in the description; the return below puts one back in either
    // case.
    if (f.starts_with('%')) f.remove_prefix(1);
    std::size_t i = 0;
    while (i < f.size() && std::string_view("-+ 0#").find(f[i]) != std::string_view::npos) ++i;
    // Steps i over a run of digits that may be empty, and tells whether the run was short enough.
    // It serves for the width and again for the precision.
    auto digits = [&] {
        std::size_t start = i;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i;
        return i - start <= 2;  // widths and precisions up to 99
    };
    if (!digits()) return std::nullopt;
    if (i < f.size() && f[i] == '.') {
        ++i;
        if (!digits()) return std::nullopt;
    }
    // Exactly one character may be left, and it must be a conversion that takes a double. Anything
    // else, such as "d", "s", "*" or a length modifier, would make snprintf read its argument
    // wrongly. For "7.6f" the digits take 7, the point and 6, i is 3 of 4, and the result is
    // "%7.6f".
    if (i + 1 != f.size() || std::string_view("fFeEgG").find(f[i]) == std::string_view::npos) return std::nullopt;
    return "%" + std::string(f);
}

// Falls back to "%g" when the display format is empty or not one that doubleFormat accepts.
std::string number(double x, std::string_view displayFormat) {
    std::string fmt = "%g";
    if (auto f = doubleFormat(displayFormat)) fmt = *f;
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt.c_str(), x);
    std::string out = buf;
    // A width pads on the left, which is of no use inside a line: 1.5 in "7.2f" is printed as "
    // 1.50" and returned as "1.50".
    out.erase(0, out.find_first_not_of(' '));
    return out;
}

// Builds one tree by recursion: menu() calls entry() for its items, and entry() calls menu() again
// for a submenu. path_ is the only state that changes on the way, and it holds the menus between
// the first one and the current one.
class Builder {
public:
    Builder(ref::ReferenceKernel& kernel, std::string language, int depth)
        : k_(kernel), lang_(std::move(language)), depth_(depth) {}

    json menu(const std::string& name) {
        json node = {{"type", "menu"}, {"name", name}};
        // The outcome owns the object that attrs looks into, so it has to stay alive until the
        // node is complete.
        ref::Outcome o = k_.computeAttrs(kKindMenu, name);
        const auto* attrs = ref::ownAs<ref::Menu>(o.object.get());
        node["label"] = attrs ? text(attrs->label()) : json();
        // Only the menus above this one are compared, so a menu reached through two different
        // parents is expanded under both. The test comes before the push, otherwise each menu
        // would find itself.
        if (std::find(path_.begin(), path_.end(), name) != path_.end()) {
            node["repeated"] = true;  // contains itself: not expanded again
            finish(node, o);
            return node;
        }
        const ref::MenuItemList* items = nullptr;
        if (attrs && attrs->entries()) items = ref::ownAs<ref::MenuItemList>(attrs->entries()->get());
        // The size of path_ is the level of this menu, 0 for the first. With a depth of 1 the
        // first menu is expanded and its submenus carry a count; with 0 the first menu itself
        // carries only the count.
        if (depth_ >= 0 && path_.size() >= static_cast<std::size_t>(depth_)) {
            node["entries_below"] = items ? items->items().size() : 0;  // cut by the depth: not expanded
            finish(node, o);
            return node;
        }
        // Push and pop enclose the entries, so that siblings see the same path and a finished
        // submenu does not count as an ancestor of the next one.
        path_.push_back(name);
        json entries = json::array();
        if (items)
            for (const auto& item : items->items()) entries.push_back(entry(ref::ownAs<ref::MenuItem>(item.get())));
        path_.pop_back();
        node["entries"] = entries;
        finish(node, o);
        return node;
    }

private:
    // A text property in the chosen language; null when it was not set.
    json text(const ref::Written<std::string>& t) const {
        // Null for a text that was not set stays distinct from a text that is set but empty.
        if (!t) return nullptr;
        return oneLine(ref::localText(*t, lang_));
    }

    // The messages a request added and, if it failed, why.
    static void finish(json& node, const ref::Outcome& o) {
        // Replaces whatever messages the node had, so it is to be called with the complete
        // outcome.
        node["messages"] = o.messages;
        if (failed(o.hr)) node["error"] = describe(o.error);
    }

    // An item that is missing, or has no reference, still gives a node, so the entries keep their
    // count and order.
    json entry(const ref::MenuItem* item) {
        IDDItemRef* r = item && item->reference() ? item->reference()->get() : nullptr;
        json node;
        if (!r) {
            node = {{"type", "unresolved"}};
        } else {
            ref::RefKey key = ref::keyOf(r);
            const std::string& name = key.name;
            const std::int32_t kind = key.kind;
            // The lookup takes name and kind together and comes before any attributes are asked
            // for. A reference to a known name under another kind is therefore unresolved, and the
            // node keeps both for the reader.
            if (!k_.items().find(ref::RefKey{name, kind}))
                node = {{"type", "unresolved"}, {"name", name}, {"kind", kind}};
            else if (kind == kKindMenu)
                node = menu(name);
            else if (kind == kKindVariable)
                node = variable(name);
            else if (kind == kKindMethod)
                node = method(name);
            else
                node = {{"type", kind == kKindEditDisplay ? "edit_display" : "other"}, {"name", name}, {"kind", kind}};
        }
        // Qualifiers belong to the place in the parent menu and not to the item, so they are added
        // here for every type of node; the first menu of the tree has none.
        node["qualifiers"] = item ? ref::flagsJson(item->qualifiers()) : json::array();
        return node;
    }

    json variable(const std::string& name) {
        json node = {{"type", "variable"}, {"name", name}};
        ref::Outcome o = k_.computeAttrs(kKindVariable, name);
        const auto* attrs = ref::ownAs<ref::Variable>(o.object.get());
        const auto* type = attrs ? ref::ownAs<ref::TypeSpec>(attrs->type()) : nullptr;
        node["label"] = attrs ? text(attrs->label()) : json();
        Var value = k_.values().get(name);
        // A secret variable is masked in both forms, since the JSON output carries "value" as well
        // as "shown".
        const bool secret = ref::isSecret(name);
        node["value"] = secret ? json(ref::kMasked) : ref::valueJson(value);
        node["shown"] = secret ? json(ref::kMasked) : json(shownValue(value, type));
        // An empty unit is turned into null, so a reader of the tree has one case for "no unit".
        json unit = attrs ? text(attrs->unitText()) : json();
        node["unit"] = unit.is_string() && !unit.get<std::string>().empty() ? unit : json();
        // Validity is worked out from the attributes, so without them the node gets no "valid" key
        // at all, which is not the same as false.
        if (failed(o.hr)) {
            finish(node, o);
            return node;
        }
        ref::Outcome v = k_.computeVarValidity(name, o.object);
        node["valid"] = v.valid != kFalse;
        // The messages of both requests are joined, those of the attributes first. An error noted
        // here can only come from the validity request, as the other one succeeded.
        o.messages.insert(o.messages.end(), v.messages.begin(), v.messages.end());
        node["messages"] = o.messages;
        if (failed(v.hr)) node["error"] = describe(v.error);
        return node;
    }

    json method(const std::string& name) {
        json node = {{"type", "method"}, {"name", name}};
        ref::Outcome o = k_.computeAttrs(kKindMethod, name);
        const auto* attrs = ref::ownAs<ref::Method>(o.object.get());
        node["label"] = attrs ? text(attrs->label()) : json();
        if (succeeded(o.hr)) {
            ref::Outcome v = k_.computeMethodValidity(name, o.object);
            // Only an explicit kFalse makes the method not valid; any other answer counts as
            // valid.
            node["valid"] = v.valid != kFalse;
        }
        finish(node, o);
        return node;
    }

    // The value as a person reads it: an enumeration's row description, the
    // descriptions of the bits that are set, a number in the variable's
    // display format, a text in quotes.
    std::string shownValue(const Var& v, const ref::TypeSpec* type) const {
        if (v.isEmpty()) return word(Word::NoValue, lang_);
        if (v.isNull()) return word(Word::Null, lang_);
        if (v.isText()) return "\"" + oneLine(v.textUtf8()) + "\"";
        std::optional<double> x = v.number();
        if (!x) return word(Word::NotShown, lang_);
        std::int32_t code = type ? type->code().value_or(-1) : -1;
        // The bound keeps the casts to a 32-bit integer below in range. A fraction, an infinity or
        // a NaN is not whole, and goes on to be shown as a plain number even for an enumeration.
        bool whole = std::trunc(*x) == *x && std::fabs(*x) < 2147483648.0;
        if (code == kEnumerated && whole) {
            for (const auto& [value, row] : type->enumRows()) {
                const auto* r = ref::ownAs<ref::EnumValue>(row.get());
                if (!r || r->value().value_or(-1) != static_cast<std::int32_t>(*x)) continue;
                json d = text(r->description());
                if (d.is_string()) return d.get<std::string>();
            }
            return word(Word::NoSuchRow, lang_, {std::to_string(static_cast<std::int32_t>(*x))});
        }
        if (code == kBitEnumerated && whole) {
            // The cast goes through the signed type because converting a negative double straight
            // to unsigned is undefined; -1 becomes 0xFFFFFFFF this way.
            auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(*x));
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%02X", bits);
            std::string set;
            for (const auto& [m, row] : type->bitRows()) {
                const auto* r = ref::ownAs<ref::BitEnumValue>(row.get());
                auto mask = static_cast<std::uint32_t>(r ? r->mask().value_or(0) : 0);
                // A mask of 0 would match every value, and a mask of several bits counts only when
                // all of them are set. With 0x05 and rows 0x01, 0x04 and 0x06, the first two are
                // listed and 0x06 is not, as 0x05 & 0x06 is 0x04.
                if (mask == 0 || (bits & mask) != mask) continue;
                json d = text(r->description());
                set += (set.empty() ? ": " : "; ") + (d.is_string() ? d.get<std::string>() : std::string());
            }
            return hex + set;
        }
        // The display format is applied to floating types only; other numbers are printed as
        // integers.
        if (v.type() == VT_R4 || v.type() == VT_R8) return number(*x, type ? type->displayFormat().value_or("") : "");
        return std::to_string(static_cast<long long>(*x));
    }

    // Not owned: the kernel has to outlive the builder.
    ref::ReferenceKernel& k_;
    std::string lang_;
    int depth_;                      // levels of menus expanded below the first; -1: all
    std::vector<std::string> path_;  // the menus being expanded, outermost first
};

}  // namespace

// Both names are checked before the kernel is asked for anything, the language first, so a call
// with two mistakes reports the language.
json menuTree(ref::ReferenceKernel& kernel, const std::string& menu, const std::string& language, int depth) {
    auto known = ref::languages();
    if (std::find(known.begin(), known.end(), language) == known.end())
        throw UsageError("unknown language '" + printable(language) + "' (expected en, de, fr, it or kt)");
    if (!kernel.items().find(ref::RefKey{menu, kKindMenu}))
        throw UsageError(noItemNamed(kernel, kKindMenu, "menu", menu));
    Builder b(kernel, language, depth);
    return json{{"format", "ddhost-menu/1"}, {"language", language}, {"menu", b.menu(menu)}};
}

}  // namespace zeb::ddhost
