/*
 * Turns values and objects into short readable text, keeps the process-wide table from an object's
 * IUnknown identity to the kernel object behind it, and implements references, reference lists and
 * the reference part of items. make() in objects.h enters an object into the table and ~Base takes
 * it out again. Each lookup first asks the object for its identity and then searches under the
 * table's lock. keyOf and namesOf build on that: they read the kernel's own objects directly and
 * reach foreign ones through their interfaces.
 */
#include "refkernel/objects.h"

#include "refkernel/identity_table.h"
#include "refkernel/object_impl.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <nlohmann/json.hpp>

namespace zeb::ref {

using namespace detail;
using nlohmann::json;

// ---- formatting ----------------------------------------------------------------

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte such as 0x80 fits no pattern and gives 0.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text is invalid; this test also keeps the loop below
    // within s.
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return 0;
    if (n == 2 && b < 0xC2) return 0;  // overlong
    // At the last byte b1 falls back to the lead byte. By then n is 1, so b1 is not used; the
    // fallback only avoids reading past the end.
    const auto b1 = static_cast<unsigned char>(s[i + 1 < s.size() ? i + 1 : i]);
    if (n == 3 && ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0))) return 0;  // overlong, surrogates
    // F0 with a second byte below 90 is overlong; F4 90 would start at U+110000, past the last
    // code point.
    if (n == 4 && ((b == 0xF0 && b1 < 0x90) || b > 0xF4 || (b == 0xF4 && b1 >= 0x90))) return 0;
    return n;
}

}  // namespace

// Valid multi-byte sequences pass through whole. An invalid byte is escaped alone and the scan
// resumes at the next one, so the bytes C3 28 come out as \xC3(.
std::string fmtText(std::string_view s) {
    std::string out = "\"";
    char hex[8];
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = utf8Length(s, i);
        if (n > 1) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        // Escaping the backslash keeps a literal backslash followed by n apart from a real line
        // break.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || n == 0) {
            // Four characters and the terminating zero, which fits hex.
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}
std::string fmtArg(Str s) {
    auto t = utf8TextIfAny(s);
    return t ? fmtText(*t) : "(no bytes, length " + std::to_string(unitCount(s)) + ")";
}
std::string fmtArg(std::int32_t v) { return std::to_string(v); }
std::string fmtArg(std::int16_t v) { return std::to_string(v); }
// to_string takes the byte as a number: 65 gives "65", not "A".
std::string fmtArg(std::uint8_t v) { return std::to_string(v); }
// The JSON form reads back as the same double; NaN and the infinities come out as null.
std::string fmtArg(double v) { return json(v).dump(); }
// The float is widened to double first, so 0.1f shows the digits of its double value, not 0.1.
std::string fmtArg(float v) { return json(v).dump(); }
std::string fmtBool(Bool16 v) { return v ? "true" : "false"; }

// The prefix keeps equal numbers of different types apart: I2:5 against I4:5.
std::string fmtArg(const Variant& v) {
    switch (v.vt) {
        case VT_EMPTY:
            return "Empty";
        case VT_NULL:
            return "Null";
        case VT_I2:
            return "I2:" + std::to_string(v.iVal);
        case VT_I4:
            return "I4:" + std::to_string(v.lVal);
        case VT_UI1:
            return "UI1:" + std::to_string(v.bVal);
        case VT_R4:
            return "R4:" + json(v.fltVal).dump();
        case VT_R8:
            return "R8:" + json(v.dblVal).dump();
        case VT_BOOL:
            return std::string("Bool:") + (v.boolVal ? "true" : "false");
        case VT_BSTR:
            // A null bstrVal is formatted as an empty view, without asking for its length.
            return fmtText(utf8Of(v.bstrVal ? TextView(v.bstrVal, RtStrLen(v.bstrVal)) : TextView()));
        case VT_UNKNOWN:
            return tagOf(v.punkVal);
        default:
            return "?";
    }
}

// ---- base -----------------------------------------------------------------------

std::string Base::tag() const {
    const std::string named = labelName();
    if (!named.empty()) return cls_ + ("(" + named + ")");
    return cls_ + ("#" + std::to_string(serial_));
}

namespace own {
namespace {
// typed may only be cast back to the class whose key is in type.
struct Entry {
    Base* base;
    const void* type;
    void* typed;
};
struct Table {
    std::mutex lock;
    IdentityTable<IUnknown*, Entry> entries;
};
// Never destroyed: a kernel kept in a static object releases its objects
// after every static made later is gone.
Table& table() {
    static auto* t = new Table();
    return *t;
}
// The identity of unk: what it answers for IUnknown (no reference kept).
IUnknown* identityOf(IUnknown* unk) {
    if (!unk) return nullptr;
    void* id = nullptr;
    if (failed(unk->QueryInterface(IID_IUnknown, &id)) || !id) return nullptr;
    // The pointer serves only as a table key once its reference is released; the caller's hold on
    // unk keeps the object alive.
    auto* p = static_cast<IUnknown*>(id);
    p->Release();
    return p;
}
}  // namespace

void add(IUnknown* id, Base* base, const void* type, void* typed) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    t.entries.put(id, Entry{base, type, typed});
}

void remove(IUnknown* id) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    t.entries.erase(id);
}

Base* find(IUnknown* unk) {
    // Asked for before locking: QueryInterface may run foreign code, and a lookup from there would
    // block on the lock.
    IUnknown* id = identityOf(unk);
    if (!id) return nullptr;
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    const Entry* e = t.entries.find(id);
    return e ? e->base : nullptr;
}

OwnObject entry(IUnknown* unk) {
    IUnknown* id = identityOf(unk);
    if (!id) return {};
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    const Entry* e = t.entries.find(id);
    // Copied while the lock is held, because e points into a table that other threads change.
    return e ? OwnObject{e->base, e->type, e->typed} : OwnObject{};
}

void* findTyped(IUnknown* unk, const void* type) {
    IUnknown* id = identityOf(unk);
    if (!id) return nullptr;
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    const Entry* e = t.entries.find(id);
    return e && e->type == type ? e->typed : nullptr;
}
}  // namespace own

Base::~Base() {
    // identity_ is null for an object that was never registered.
    if (identity_) own::remove(identity_);
}

Base* baseOf(IUnknown* unk) { return own::find(unk); }

OwnObject ownObject(IUnknown* unk) { return own::entry(unk); }

std::string tagOf(IUnknown* unk) {
    if (!unk) return "nothing";
    Base* b = baseOf(unk);
    return b ? b->tag() : "foreign";
}

// ---- references --------------------------------------------------------------

HRESULT ItemRef::Init(Str name, std::int32_t kind) noexcept {
    return guarded([&] { init(utf8Text(name), kind); });
}

HRESULT ItemRef::get_Name(BStr* out) noexcept { return giveText(name_, out); }

HRESULT ItemRef::get_Kind(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = kind_;
    return S_OK;
}

RefKey keyOf(IDDItemRef* ref) {
    if (!ref) return {};
    // No text conversion and no interface call for the kernel's own reference.
    if (ItemRef* own = ownAs<ItemRef>(ref)) return {own->name(), own->kind()};
    RefKey k;
    Text name;
    if (succeeded(ref->get_Name(name.put()))) k.name = name.str();
    // The result is not checked: k.kind starts as -1 and keeps that if nothing is written.
    ref->get_Kind(&k.kind);
    return k;
}

std::vector<std::string> namesOf(IDDItemRefList* list) {
    std::vector<std::string> names;
    if (!list) return names;
    if (const ItemRefList* own = ownAs<ItemRefList>(list)) {
        for (const auto& r : own->items()) names.push_back(keyOf(r.get()).name);
        return names;
    }
    std::int32_t count = 0;
    ck(list->get_Count(&count));
    for (std::int32_t i = 0; i < count; ++i) {
        Ptr<IDDItemRef> r;
        ck(list->get_Item(i, r.put()));
        names.push_back(keyOf(r.get()).name);
    }
    return names;
}

HRESULT ItemRefList::Add(IDDItemRef* ref, std::int32_t* position, std::int32_t*) noexcept {
    return guarded([&] {
        // No position means 0, which appends; 1 inserts at the front. The second position is
        // ignored.
        std::int32_t pos = position ? *position : 0;
        list_.add(ref, pos);
    });
}

HRESULT ItemRefList::get_Count(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = static_cast<std::int32_t>(list_.items().size());
    return S_OK;
}

HRESULT ItemRefList::get_Item(std::int32_t index, IDDItemRef** out) noexcept {
    // With three entries, 0 to 2 are valid; -1 and 3 publish E_INVALIDARG.
    if (index < 0 || static_cast<std::size_t>(index) >= list_.items().size())
        return publish(ComError{E_INVALIDARG, "Kernel.ItemRefList", "index out of range"});
    return giveOut(list_.items()[static_cast<std::size_t>(index)], out);
}

HRESULT RefList::Add(IDDItemRef* ref) noexcept {
    return guarded([&] { list_.add(ref, 0); });
}

// ---- item base -----------------------------------------------------------------

void ItemBase::setRef(IDDItemRef* ref) {
    ref_ = Ptr<IDDItemRef>(ref);
    RefKey k = keyOf(ref);
    // The name is copied now; a null reference clears it, and the tag falls back to the serial
    // number.
    setLabelName(k.name);
}

HRESULT ItemBase::putRef(IDDItemRef* ref) {
    return guarded([&] { setRef(ref); });
}

HRESULT ItemBase::getRef(IDDItemRef** out) { return giveOut(ref_, out); }

}  // namespace zeb::ref
