/*
 * Turns the kernel's objects into JSON by reading their accessors. jsonOf finds the class of an
 * object and passes it to the matching write(), which calls jsonOf again for the objects it holds,
 * so a whole tree is written depth first. Values go through valueJson, which returns to jsonOf for
 * an object held in a value. References to items are written as a name and a kind and are not
 * followed.
 */
#include "refkernel/object_json.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "refkernel/kernel.h"
#include "refkernel/method_context.h"

namespace zeb::ref {

namespace {

// A property that was never written leaves no key, while one written with zero or an empty text
// does: a size of 0 gives "size": 0.
template <class T>
void put(json& out, const char* key, const Written<T>& w) {
    if (w) out[key] = *w;
}

void putVar(json& out, const char* key, const Written<Var>& w) {
    if (w) out[key] = valueJson(*w);
}

// Three outcomes: no key if the property was never written, null if it was written with a null
// pointer, else the object itself.
template <class I>
void putObj(json& out, const char* key, const Written<Ptr<I>>& w) {
    if (w) out[key] = jsonOf(w->get());
}

// Stops at the name and kind, so a menu whose entry refers back to it does not send the writer
// round in circles.
json refJson(IDDItemRef* ref) {
    if (!ref) return nullptr;
    RefKey k = keyOf(ref);
    return json{{"name", k.name}, {"kind", k.kind}};
}

// Keeps the order of the items; a null item becomes a null entry, so the positions of the others
// do not shift.
template <class I>
json listJson(const std::vector<Ptr<I>>& items) {
    json out = json::array();
    for (auto& i : items) out.push_back(jsonOf(i.get()));
    return out;
}

json write(const ItemRef& r) { return json{{"name", r.name()}, {"kind", r.kind()}}; }

json write(const EnumValue& e) {
    json o = json::object();
    put(o, "value", e.value());
    put(o, "description", e.description());
    put(o, "help", e.help());
    return o;
}

json write(const OutputClass& c) {
    json o = json::object();
    put(o, "kind", c.kind());
    // Both flags are written even if neither was set, as a pair whose position gives the meaning:
    // fixed first, not good second.
    o["flags"] = json{flagOf(c.flags(), kOutputFixed), flagOf(c.flags(), kOutputNotGood)};
    return o;
}

json write(const BitEnumValue& b) {
    json o = json::object();
    put(o, "mask", b.mask());
    put(o, "description", b.description());
    put(o, "help", b.help());
    if (b.action()) o["action"] = refJson(b.action()->get());
    if (b.classes()) o["classes"] = jsonOf(b.classes()->get());
    // Never written gives no key, and written with null gives an explicit null.
    if (const auto& status = b.statusClasses()) {
        if (!*status) {
            o["status_classes"] = nullptr;
        } else {
            o["status_classes"] = jsonOf(status->get());
            // jsonOf writes only the flags of a StatusClassSet, so its outputs have to be fetched
            // here and get a key of their own beside the flags.
            const auto* set = ownAs<StatusClassSet>(status->get());
            if (set && set->outputs()) o["output_classes"] = jsonOf(set->outputs());
        }
    }
    return o;
}

json write(const ValueList& l) {
    json out = json::array();
    for (auto& v : l.values()) out.push_back(valueJson(v));
    return out;
}

json write(const TypeSpec& t) {
    json o = json::object();
    put(o, "code", t.code());
    put(o, "size", t.size());
    put(o, "arithmetic_option", t.arithmeticOption());
    putVar(o, "scaling_factor", t.scalingFactor());
    put(o, "display_format", t.displayFormat());
    put(o, "edit_format", t.editFormat());
    if (const Var* min = t.min()) o["min"] = valueJson(*min);
    if (const Var* max = t.max()) o["max"] = valueJson(*max);
    put(o, "max_enum_value", t.maxEnumValue());
    put(o, "max_bit_mask", t.maxBitMask());
    // The keys of the table are not written; a row shows its value through its own "value"
    // property.
    if (!t.enumRows().empty()) {
        json rows = json::array();
        for (auto& [v, r] : t.enumRows()) rows.push_back(jsonOf(r.get()));
        o["enum"] = rows;
    }
    if (!t.bitRows().empty()) {
        json rows = json::array();
        for (auto& [m, r] : t.bitRows()) rows.push_back(jsonOf(r.get()));
        o["bit_enum"] = rows;
    }
    // Only the name of the array is given, not its elements. Something set here that is no
    // ItemArray of this kernel's shows as null.
    if (const auto& indexed = t.indexedArray()) {
        const auto* array = ownAs<ItemArray>(indexed->get());
        o["indexed_array"] = array ? json(array->key().name) : json(nullptr);
    }
    putObj(o, "index_values", t.indexValues());
    return o;
}

json write(const Variable& v) {
    json o = json::object();
    if (v.valid()) o["valid"] = *v.valid();
    if (!v.classFlags().empty()) o["classes"] = flagsJson(v.classFlags());
    put(o, "label", v.label());
    put(o, "help", v.help());
    put(o, "unit_text", v.unitText());
    // As soon as one of the two flags has been set, both are written, so a reader finds "read" and
    // "write" together or not at all.
    if (!v.handling().empty())
        o["handling"] =
            json{{"read", flagOf(v.handling(), kHandlingRead)}, {"write", flagOf(v.handling(), kHandlingWrite)}};
    putObj(o, "pre_edit_actions", v.preEditList());
    putObj(o, "post_edit_actions", v.postEditList());
    putObj(o, "post_read_actions", v.postReadList());
    putObj(o, "post_write_actions", v.postWriteList());
    json type = jsonOf(v.type());
    // The type is left out only when it has nothing to show and is not fresh. A null or empty JSON
    // value both count as empty, and a null one turns into an object when "fresh" is added.
    if (v.freshType() || !type.empty()) {
        type["fresh"] = v.freshType();
        o["type"] = type;
    }
    return o;
}

json write(const DataItem& d) {
    json o = json::object();
    put(o, "item_type", d.itemType());
    putVar(o, "constant", d.constant());
    if (d.reference()) o["ref"] = refJson(d.reference()->get());
    put(o, "mask", d.mask());
    put(o, "is_index", d.isIndex());
    put(o, "is_info", d.isInfo());
    return o;
}

json write(const Transaction& t) {
    json o = json::object();
    put(o, "number", t.number());
    // Unlike optional properties, request and reply are present in each transaction; a side that
    // does not exist is written as an empty list.
    o["request"] = t.request() ? jsonOf(t.request()) : json::array();
    o["reply"] = t.reply() ? jsonOf(t.reply()) : json::array();
    return o;
}

json write(const ResponseCode& c) {
    json o = json::object();
    put(o, "code", c.code());
    put(o, "type", c.type());
    put(o, "description", c.description());
    put(o, "help", c.help());
    return o;
}

json write(const HartCommand& c) {
    json o = json::object();
    put(o, "number", c.number());
    put(o, "operation", c.operation());
    // An empty transaction list leaves no key, whereas response codes that were set to an empty
    // list show as [].
    if (!c.transactions().empty()) o["transactions"] = listJson(c.transactions().items());
    putObj(o, "response_codes", c.responseCodes());
    return o;
}

json write(const MenuItem& m) {
    json o = json::object();
    if (m.reference()) o["ref"] = refJson(m.reference()->get());
    if (!m.qualifiers().empty()) o["qualifiers"] = flagsJson(m.qualifiers());
    return o;
}

json write(const Menu& m) {
    json o = json::object();
    put(o, "label", m.label());
    putObj(o, "items", m.entries());
    return o;
}

json write(const Method& m) {
    json o = json::object();
    put(o, "label", m.label());
    put(o, "help", m.help());
    if (!m.classFlags().empty()) o["classes"] = flagsJson(m.classFlags());
    return o;
}

// The entries become members of a JSON object, which the library keeps sorted by key, so the order
// in which they were added is not visible.
json write(const KeyedCollection& c) {
    json o = json::object();
    for (auto& [k, v] : c.entries()) o[k] = valueJson(v);
    return o;
}

json write(const RefreshRelation& r) {
    json o = json::object();
    putObj(o, "watch", r.watch());
    putObj(o, "update", r.update());
    return o;
}

json write(const ArrayElement& e) {
    json o = json::object();
    put(o, "index", e.index());
    if (e.reference()) o["ref"] = refJson(e.reference()->get());
    put(o, "description", e.description());
    put(o, "help", e.help());
    return o;
}

json write(const ItemArray& a) {
    json o = json::object();
    put(o, "help", a.help());
    putObj(o, "elements", a.elementList());
    return o;
}

json write(const Member& m) {
    json o = json::object();
    put(o, "name", m.name());
    if (m.reference()) o["ref"] = refJson(m.reference()->get());
    put(o, "description", m.description());
    put(o, "help", m.help());
    return o;
}

json write(const ItemCollection& c) {
    json o = json::object();
    put(o, "label", c.label());
    putObj(o, "members", c.memberList());
    return o;
}

// Lists what is registered by name and kind only; the contents of the items are not written here.
json write(const ItemTable& t) {
    json out = json::array();
    for (auto& [key, item] : t.items()) out.push_back(json{{"name", key.name}, {"kind", key.kind}});
    return out;
}

// Tries each class in turn; the type key compares pointers only.
template <class... T>
struct Writers {
    static bool tryWrite(const OwnObject& o, json& out) {
        // The fold runs from left to right and stops at the first class that fits. The comma
        // expression makes a written object count as true; if no class fits, `out` is left
        // untouched.
        return (... || (o.as<T>() ? (out = write(*o.as<T>()), true) : false));
    }
};

// Reports whether the object is such a list, not whether it holds anything: an empty list is a
// match and gives [].
template <class L>
bool tryList(const OwnObject& o, json& out) {
    if (const L* l = o.as<L>()) {
        out = listJson(l->items());
        return true;
    }
    return false;
}

json listOf(const OwnObject& o) {
    json out;
    if (tryList<ItemRefList>(o, out) || tryList<RefList>(o, out) || tryList<OutputClassList>(o, out) ||
        tryList<DataItemList>(o, out) || tryList<TransactionList>(o, out) || tryList<ResponseCodeList>(o, out) ||
        tryList<MenuItemList>(o, out) || tryList<ArrayElementList>(o, out) || tryList<MemberList>(o, out))
        return out;
    // Reached by objects that are no list either, so {} marks an object with nothing to show and
    // [] an empty list.
    return json::object();
}

}  // namespace

json valueJson(const Var& v) {
    const Variant& r = v.raw();
    switch (r.vt) {
        case VT_I2:
            return r.iVal;
        case VT_I4:
            return r.lVal;
        // An unsigned byte is written as a number, not as a character.
        case VT_UI1:
            return r.bVal;
        case VT_R4:
            // Widening keeps the exact single-precision value, with the long tail of digits that
            // callValue avoids.
            return static_cast<double>(r.fltVal);
        case VT_R8:
            return r.dblVal;
        case VT_BOOL:
            return r.boolVal != 0;
        case VT_BSTR:
            return v.textUtf8();
        case VT_UNKNOWN:
            return jsonOf(r.punkVal);
        // Empty, null and the variant types not named above all end as null.
        default:
            return nullptr;
    }
}

// Goes by way of text: to_chars without a precision gives the fewest digits that read back as the
// same float, and parsing those digits as a double gives the nearest double to them. The
// single-precision 4.02 is printed as "4.02" and returned as the double 4.02.
json callValue(const Var& v) {
    const Variant& r = v.raw();
    // Infinities and NaN have no decimal digits to shorten, so they take the ordinary path with
    // the other types.
    if (r.vt != VT_R4 || !std::isfinite(r.fltVal)) return valueJson(v);
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r.fltVal);
    double shortest = 0;
    // to_chars adds no terminating zero, so `end` marks where the digits stop.
    if (ec != std::errc() || std::from_chars(buf, end, shortest).ec != std::errc()) return valueJson(v);
    return shortest;
}

// The dump puts texts in quotes and escapes them, and throws if a text is not valid UTF-8.
std::string valueText(const Var& v) { return valueJson(v).dump(); }

// Entries stored as false are skipped: 1 true, 4 false and 7 true give [1,7].
json flagsJson(const FlagMap& flags) {
    json out = json::array();
    for (auto& [i, v] : flags)
        if (v) out.push_back(i);
    return out;
}

// Null and foreign objects are settled first, since the tests after them need an object of this
// kernel's. Next come classes with a form of their own, then those with a write(), and last the
// lists.
json jsonOf(IUnknown* unk) {
    if (!unk) return nullptr;
    const OwnObject o = ownObject(unk);
    if (!o.base) return json("foreign object");
    if (const auto* flags = o.as<VarClassFlags>()) return flagsJson(flags->flags());
    if (const auto* flags = o.as<MethodClassFlags>()) return flagsJson(flags->flags());
    if (const auto* set = o.as<StatusClassSet>()) return flagsJson(set->flags());
    if (const auto* b = o.as<StringBuffer>()) return json{{"size", b->size()}, {"text", b->text()}};
    if (const auto* p = o.as<Picture>())
        return json{{"width", p->width()}, {"height", p->height()}, {"bits_per_pixel", 24}};
    if (const auto* m = o.as<MessageList>()) return m->texts();
    json out;
    // A new class needs a write() and a place in this list. With the overload alone it would fall
    // through to listOf and show as {}.
    if (Writers<ItemRef, EnumValue, OutputClass, BitEnumValue, ValueList, TypeSpec, Variable, DataItem, Transaction,
                ResponseCode, HartCommand, MenuItem, Menu, Method, KeyedCollection, RefreshRelation, ArrayElement,
                ItemArray, Member, ItemCollection, ItemTable>::tryWrite(o, out))
        return out;
    // Lists, and the kernel's own objects that hold nothing to show (model,
    // kernel, method context): an empty object.
    return listOf(o);
}

}  // namespace zeb::ref
