#include "refkernel/objects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "refkernel/transcript.h"
#include "refkernel/values.h"

namespace zeb::ref {

// ---- formatting ----------------------------------------------------------------

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return 0;
    if (n == 2 && b < 0xC2) return 0;  // overlong
    const auto b1 = static_cast<unsigned char>(s[i + 1 < s.size() ? i + 1 : i]);
    if (n == 3 && ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0))) return 0;  // overlong, surrogates
    if (n == 4 && ((b == 0xF0 && b1 < 0x90) || b > 0xF4 || (b == 0xF4 && b1 >= 0x90))) return 0;
    return n;
}

}  // namespace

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
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}
std::string fmtArg(Str s) { return fmtText(view(s)); }
std::string fmtArg(std::int32_t v) { return std::to_string(v); }
std::string fmtArg(std::int16_t v) { return std::to_string(v); }
std::string fmtArg(std::uint8_t v) { return std::to_string(v); }
std::string fmtArg(double v) { return json(v).dump(); }
std::string fmtArg(float v) { return json(v).dump(); }
std::string fmtBool(Bool16 v) { return v ? "true" : "false"; }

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
            return fmtText(std::string_view(v.bstrVal ? v.bstrVal : "", RtStrLen(v.bstrVal)));
        case VT_UNKNOWN:
            return tagOf(v.punkVal);
        default:
            return "?";
    }
}

json valueJson(const Var& v) {
    const Variant& r = v.raw();
    switch (r.vt) {
        case VT_I2:
            return r.iVal;
        case VT_I4:
            return r.lVal;
        case VT_UI1:
            return r.bVal;
        case VT_R4:
            return static_cast<double>(r.fltVal);
        case VT_R8:
            return r.dblVal;
        case VT_BOOL:
            return r.boolVal != 0;
        case VT_BSTR:
            return std::string(v.textView());
        case VT_UNKNOWN:
            return jsonOf(r.punkVal);
        default:
            return nullptr;
    }
}

namespace {

template <class T>
void put(json& out, const char* key, const Written<T>& w) {
    if (w) out[key] = *w;
}

void putVar(json& out, const char* key, const Written<Var>& w) {
    if (w) out[key] = valueJson(*w);
}

template <class I>
void putObj(json& out, const char* key, const Written<Ptr<I>>& w) {
    if (w) out[key] = jsonOf(w->get());
}

json refJson(IDDItemRef* ref) {
    if (!ref) return nullptr;
    RefKey k = keyOf(ref);
    return json{{"name", k.name}, {"kind", k.kind}};
}

template <class I>
HRESULT giveOut(const Ptr<I>& p, I** out) {
    if (!out) return E_POINTER;
    *out = p.get();
    if (*out) (*out)->AddRef();
    return S_OK;
}

HRESULT giveText(const std::string& s, BStr* out) {
    if (!out) return E_POINTER;
    *out = allocText(s);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT noInterface(const std::string& what) {
    return publish(ComError{E_NOINTERFACE, "Kernel.Item", "the item is no " + what});
}

}  // namespace

// ---- base -----------------------------------------------------------------------

std::string Base::tag() const {
    if (!named_.empty()) return cls_ + "(" + named_ + ")";
    return cls_ + "#" + std::to_string(serial_);
}

void Base::recordResult(std::string_view member, const std::string& args, const std::string& result) {
    if (!ctx_ || !ctx_->recorder || !ctx_->recorder->enabled()) return;
    std::string line = tag() + "." + std::string(member);
    if (!args.empty()) line += "(" + args + ")";
    line += " -> " + result;
    ctx_->recorder->add(std::move(line));
}

Base* baseOf(IUnknown* unk) { return unk ? dynamic_cast<Base*>(unk) : nullptr; }

std::string tagOf(IUnknown* unk) {
    if (!unk) return "nothing";
    Base* b = baseOf(unk);
    return b ? b->tag() : "foreign";
}

json jsonOf(IUnknown* unk) {
    if (!unk) return nullptr;
    Base* b = baseOf(unk);
    return b ? b->toJson() : json("foreign object");
}

json flagsJson(const FlagMap& flags) {
    json out = json::array();
    for (auto& [i, v] : flags)
        if (v) out.push_back(i);
    return out;
}

// ---- references --------------------------------------------------------------

HRESULT ItemRef::Init(Str name, std::int32_t kind) noexcept {
    return guarded([&] {
        if (recording()) record("Init", fmtArg(name), fmtArg(kind));
        init(std::string(view(name)), kind);
        setLabelName(name_ + "," + std::to_string(kind_));
    });
}

HRESULT ItemRef::get_Name(BStr* out) noexcept {
    if (recording()) record("get_Name");
    return giveText(name_, out);
}

HRESULT ItemRef::get_Kind(std::int32_t* out) noexcept {
    if (recording()) record("get_Kind");
    if (!out) return E_POINTER;
    *out = kind_;
    return S_OK;
}

json ItemRef::toJson() const { return json{{"name", name_}, {"kind", kind_}}; }

RefKey keyOf(IDDItemRef* ref) {
    if (!ref) return {};
    if (auto* ours = dynamic_cast<ItemRef*>(ref)) return {ours->name(), ours->kind()};
    RefKey k;
    Text name;
    if (succeeded(ref->get_Name(name.put()))) k.name = name.str();
    ref->get_Kind(&k.kind);
    return k;
}

HRESULT ItemRefList::Add(IDDItemRef* ref, std::int32_t* position, std::int32_t* position2) noexcept {
    return guarded([&] {
        std::int32_t pos = position ? *position : 0;
        if (recording()) record("Add", tagOf(ref), fmtArg(pos), fmtArg(position2 ? *position2 : 0));
        list_.add(ref, pos);
    });
}

HRESULT ItemRefList::get_Count(std::int32_t* out) noexcept {
    if (recording()) record("get_Count");
    if (!out) return E_POINTER;
    *out = static_cast<std::int32_t>(list_.items().size());
    return S_OK;
}

HRESULT ItemRefList::get_Item(std::int32_t index, IDDItemRef** out) noexcept {
    if (recording()) record("get_Item", fmtArg(index));
    if (index < 0 || static_cast<std::size_t>(index) >= list_.items().size())
        return publish(ComError{E_INVALIDARG, "Kernel.ItemRefList", "index out of range"});
    return giveOut(list_.items()[static_cast<std::size_t>(index)], out);
}

HRESULT RefList::Add(IDDItemRef* ref) noexcept {
    return guarded([&] {
        if (recording()) record("Add", tagOf(ref));
        list_.add(ref, 0);
    });
}

// ---- item base -----------------------------------------------------------------

void ItemBase::setRef(IDDItemRef* ref) {
    ref_ = Ptr<IDDItemRef>(ref);
    RefKey k = keyOf(ref);
    setLabelName(k.name);
}

HRESULT ItemBase::putRef(IDDItemRef* ref) {
    return guarded([&] {
        if (recording()) record("putref_Ref", tagOf(ref));
        setRef(ref);
    });
}

HRESULT ItemBase::getRef(IDDItemRef** out) {
    if (recording()) record("get_Ref");
    return giveOut(ref_, out);
}

#define ZEB_REF_ITEM_VIEW_IMPL(T)                                                                  \
    HRESULT T::get_Item(IDDItem** out) noexcept {                                                   \
        if (recording()) record("get_Item");                                                                         \
        if (!out) return E_POINTER;                                                                 \
        *out = static_cast<IDDItem*>(this);                                                         \
        AddRef();                                                                                   \
        return S_OK;                                                                                \
    }                                                                                               \
    HRESULT T::get_AsVariable(IDDVariable** out) noexcept {                                         \
        if (recording()) record("get_AsVariable");                                                                   \
        if (!out) return E_POINTER;                                                                 \
        *out = nullptr;                                                                             \
        return failed(QueryInterface(IID_IDDVariable, reinterpret_cast<void**>(out))) ? noInterface("variable") : S_OK; \
    }                                                                                               \
    HRESULT T::get_AsMethod(IDDMethod** out) noexcept {                                             \
        if (recording()) record("get_AsMethod");                                                                     \
        if (!out) return E_POINTER;                                                                 \
        *out = nullptr;                                                                             \
        return failed(QueryInterface(IID_IDDMethod, reinterpret_cast<void**>(out))) ? noInterface("method") : S_OK; \
    }                                                                                               \
    HRESULT T::get_AsArray(IDDItemArray** out) noexcept {                                           \
        if (recording()) record("get_AsArray");                                                                      \
        if (!out) return E_POINTER;                                                                 \
        *out = nullptr;                                                                             \
        return failed(QueryInterface(IID_IDDItemArray, reinterpret_cast<void**>(out))) ? noInterface("item array") : S_OK; \
    }                                                                                               \
    HRESULT T::get_AsCollection(IDDItemCollection** out) noexcept {                                 \
        if (recording()) record("get_AsCollection");                                                                 \
        if (!out) return E_POINTER;                                                                 \
        *out = nullptr;                                                                             \
        return failed(QueryInterface(IID_IDDItemCollection, reinterpret_cast<void**>(out))) ? noInterface("collection") : S_OK; \
    }

ZEB_REF_ITEM_VIEW_IMPL(Variable)
ZEB_REF_ITEM_VIEW_IMPL(HartCommand)
ZEB_REF_ITEM_VIEW_IMPL(Menu)
ZEB_REF_ITEM_VIEW_IMPL(Method)
ZEB_REF_ITEM_VIEW_IMPL(RefreshRelation)
ZEB_REF_ITEM_VIEW_IMPL(ItemArray)
ZEB_REF_ITEM_VIEW_IMPL(ItemCollection)

// Common property shapes.
#define ZEB_SET_TEXT(T, Member, field)                  \
    HRESULT T::Member(Str text) noexcept {              \
        return guarded([&] {                            \
            if (recording()) record(#Member, fmtArg(text));              \
            field = std::string(view(text));            \
        });                                             \
    }
#define ZEB_SET_VALUE(T, Member, Type, field)           \
    HRESULT T::Member(Type v) noexcept {                \
        if (recording()) record(#Member, fmtArg(v));                     \
        field = v;                                      \
        return S_OK;                                    \
    }
#define ZEB_SET_BOOL(T, Member, field)                  \
    HRESULT T::Member(Bool16 v) noexcept {              \
        if (recording()) record(#Member, fmtBool(v));                    \
        field = v != 0;                                 \
        return S_OK;                                    \
    }
#define ZEB_SET_OBJ(T, Member, I, field)                \
    HRESULT T::Member(I* p) noexcept {                  \
        return guarded([&] {                            \
            if (recording()) record(#Member, tagOf(p));                  \
            field = Ptr<I>(p);                          \
        });                                             \
    }
#define ZEB_GET_OBJ(T, Member, I, field)                                      \
    HRESULT T::Member(I** out) noexcept {                                     \
        if (recording()) record(#Member);                                                      \
        return giveOut(field ? *field : Ptr<I>(), out);                       \
    }
#define ZEB_SET_FLAG(T, Member, field)                                        \
    HRESULT T::Member(std::int32_t index, Bool16 v) noexcept {                \
        return guarded([&] {                                                  \
            if (recording()) record(#Member, fmtArg(index), fmtBool(v));                       \
            field[index] = v != 0;                                            \
        });                                                                   \
    }

// ---- variables -----------------------------------------------------------------

ZEB_SET_FLAG(VarClassFlags, put_Flag, flags_)
HRESULT VarClassFlags::get_Flag(std::int32_t index, Bool16* out) noexcept {
    if (recording()) record("get_Flag", fmtArg(index));
    if (!out) return E_POINTER;
    auto it = flags_.find(index);
    *out = it != flags_.end() && it->second ? kTrue : kFalse;
    return S_OK;
}

ZEB_SET_VALUE(EnumValue, put_Value, std::int32_t, value_)
HRESULT EnumValue::get_Value(std::int32_t* out) noexcept {
    if (recording()) record("get_Value");
    if (!out) return E_POINTER;
    *out = value_.value_or(0);
    return S_OK;
}
ZEB_SET_TEXT(EnumValue, put_Description, description_)
HRESULT EnumValue::get_Description(BStr* out) noexcept {
    if (recording()) record("get_Description");
    return giveText(description_.value_or(""), out);
}
ZEB_SET_TEXT(EnumValue, put_Help, help_)
json EnumValue::toJson() const {
    json o = json::object();
    put(o, "value", value_);
    put(o, "description", description_);
    put(o, "help", help_);
    return o;
}

ZEB_SET_VALUE(OutputClass, put_Kind, std::int32_t, kind_)
ZEB_SET_FLAG(OutputClass, put_Flag, flags_)
json OutputClass::toJson() const {
    json o = json::object();
    put(o, "kind", kind_);
    json f = json::array();
    for (int i = 0; i < 2; ++i) {
        auto it = flags_.find(i);
        f.push_back(it != flags_.end() && it->second);
    }
    o["flags"] = f;
    return o;
}

HRESULT OutputClassList::Add(IDDOutputClass* item) noexcept {
    return guarded([&] {
        if (recording()) record("Add", tagOf(item));
        list_.add(item, 0);
    });
}

ZEB_SET_FLAG(StatusClassSet, put_Flag, flags_)
HRESULT StatusClassSet::putref_OutputClasses(IDDOutputClassList* list) noexcept {
    return guarded([&] {
        if (recording()) record("putref_OutputClasses", tagOf(list));
        outputs_ = Ptr<IDDOutputClassList>(list);
    });
}
HRESULT StatusClassSet::get_OutputClasses(IDDOutputClassList** out) noexcept {
    if (recording()) record("get_OutputClasses");
    return giveOut(outputs_, out);
}
json StatusClassSet::outputsJson() const { return outputs_ ? jsonOf(outputs_.get()) : json(); }

ZEB_SET_VALUE(BitEnumValue, put_Mask, std::int32_t, mask_)
ZEB_SET_TEXT(BitEnumValue, put_Description, description_)
ZEB_SET_TEXT(BitEnumValue, put_Help, help_)
ZEB_SET_OBJ(BitEnumValue, putref_Action, IDDItemRef, action_)
ZEB_SET_OBJ(BitEnumValue, putref_Classes, IDDVarClassFlags, classes_)
ZEB_SET_OBJ(BitEnumValue, putref_StatusClasses, IDDStatusClassSet, status_)
ZEB_GET_OBJ(BitEnumValue, get_StatusClasses, IDDStatusClassSet, status_)
json BitEnumValue::toJson() const {
    json o = json::object();
    put(o, "mask", mask_);
    put(o, "description", description_);
    put(o, "help", help_);
    if (action_) o["action"] = refJson(action_->get());
    if (classes_) o["classes"] = jsonOf(classes_->get());
    if (status_) {
        if (!*status_) {
            o["status_classes"] = nullptr;
        } else {
            o["status_classes"] = jsonOf(status_->get());
            auto* set = dynamic_cast<StatusClassSet*>(status_->get());
            json outs = set ? set->outputsJson() : json();
            if (!outs.is_null()) o["output_classes"] = outs;
        }
    }
    return o;
}

HRESULT ValueList::Add(const Variant& value) noexcept {
    return guarded([&] {
        if (recording()) record("Add", fmtArg(value));
        values_.emplace_back(value);
    });
}
HRESULT ValueList::get_Count(std::int32_t* out) noexcept {
    if (recording()) record("get_Count");
    if (!out) return E_POINTER;
    *out = static_cast<std::int32_t>(values_.size());
    return S_OK;
}
json ValueList::toJson() const {
    json out = json::array();
    for (auto& v : values_) out.push_back(valueJson(v));
    return out;
}

ZEB_SET_VALUE(TypeSpec, put_TypeCode, std::int32_t, code_)
HRESULT TypeSpec::get_TypeCode(std::int32_t* out) noexcept {
    if (recording()) record("get_TypeCode");
    if (!out) return E_POINTER;
    *out = code_.value_or(-1);
    return S_OK;
}
ZEB_SET_VALUE(TypeSpec, put_Size, std::int16_t, size_)
ZEB_SET_VALUE(TypeSpec, put_ArithmeticOption, std::int16_t, arithmetic_)
HRESULT TypeSpec::put_ScalingFactor(const Variant& factor) noexcept {
    return guarded([&] {
        if (recording()) record("put_ScalingFactor", fmtArg(factor));
        scaling_ = Var(factor);
    });
}
ZEB_SET_TEXT(TypeSpec, put_DisplayFormat, display_)
ZEB_SET_TEXT(TypeSpec, put_EditFormat, edit_)
HRESULT TypeSpec::put_MinValue(std::int32_t index, const Variant& value) noexcept {
    return guarded([&] {
        if (recording()) record("put_MinValue", fmtArg(index), fmtArg(value));
        min_[index] = Var(value);
    });
}
HRESULT TypeSpec::put_MaxValue(std::int32_t index, const Variant& value) noexcept {
    return guarded([&] {
        if (recording()) record("put_MaxValue", fmtArg(index), fmtArg(value));
        max_[index] = Var(value);
    });
}
ZEB_SET_VALUE(TypeSpec, put_MaxEnumValue, std::int32_t, maxEnum_)
ZEB_SET_VALUE(TypeSpec, put_MaxBitMask, std::int32_t, maxBitMask_)

IDDEnumValue* TypeSpec::row(std::int32_t value) const {
    for (auto& [v, row] : enum_)
        if (v == value) return row.get();
    return nullptr;
}

HRESULT TypeSpec::get_EnumValue(std::int32_t value, IDDEnumValue** out) noexcept {
    IDDEnumValue* found = row(value);
    if (recording()) recordResult("get_EnumValue", fmtArg(value), tagOf(found));
    if (!found)
        return publish(ComError{ZEB_E_NOTFOUND, "Kernel.TypeSpec", "no enumeration row of value " + std::to_string(value)});
    return giveOut(Ptr<IDDEnumValue>(found), out);
}

HRESULT TypeSpec::AddEnumValue(std::int32_t value, IDDEnumValue* row) noexcept {
    return guarded([&] {
        if (recording()) record("AddEnumValue", fmtArg(value), tagOf(row));
        for (auto& [v, r] : enum_) {
            if (v == value) {
                r = Ptr<IDDEnumValue>(row);
                return;
            }
        }
        enum_.emplace_back(value, Ptr<IDDEnumValue>(row));
    });
}

HRESULT TypeSpec::AddBitEnumValue(std::int32_t mask, IDDBitEnumValue* row) noexcept {
    return guarded([&] {
        if (recording()) record("AddBitEnumValue", fmtArg(mask), tagOf(row));
        for (auto& [m, r] : bits_) {
            if (m == mask) {
                r = Ptr<IDDBitEnumValue>(row);
                return;
            }
        }
        bits_.emplace_back(mask, Ptr<IDDBitEnumValue>(row));
    });
}

ZEB_SET_OBJ(TypeSpec, putref_IndexedArray, IDDItemArray, indexedArray_)
ZEB_GET_OBJ(TypeSpec, get_IndexedArray, IDDItemArray, indexedArray_)
ZEB_SET_OBJ(TypeSpec, putref_IndexValues, IDDValueList, indexValues_)
ZEB_GET_OBJ(TypeSpec, get_IndexValues, IDDValueList, indexValues_)

json TypeSpec::toJson() const {
    json o = json::object();
    put(o, "code", code_);
    put(o, "size", size_);
    put(o, "arithmetic_option", arithmetic_);
    putVar(o, "scaling_factor", scaling_);
    put(o, "display_format", display_);
    put(o, "edit_format", edit_);
    if (auto it = min_.find(0); it != min_.end()) o["min"] = valueJson(it->second);
    if (auto it = max_.find(0); it != max_.end()) o["max"] = valueJson(it->second);
    put(o, "max_enum_value", maxEnum_);
    put(o, "max_bit_mask", maxBitMask_);
    if (!enum_.empty()) {
        json rows = json::array();
        for (auto& [v, r] : enum_) rows.push_back(jsonOf(r.get()));
        o["enum"] = rows;
    }
    if (!bits_.empty()) {
        json rows = json::array();
        for (auto& [m, r] : bits_) rows.push_back(jsonOf(r.get()));
        o["bit_enum"] = rows;
    }
    if (indexedArray_) {
        auto* array = dynamic_cast<ItemArray*>(indexedArray_->get());
        o["indexed_array"] = array ? json(array->key().name) : json(nullptr);
    }
    if (indexValues_) o["index_values"] = jsonOf(indexValues_->get());
    return o;
}

Variable::Variable(Context* ctx)
    : ItemBase(ctx, "Variable"), classes_(make<VarClassFlags>(ctx)), type_(make<TypeSpec>(ctx)) {}

TypeSpec* Variable::typeSpec() const { return dynamic_cast<TypeSpec*>(type_.get()); }

HRESULT Variable::put_Valid(Bool16 valid) noexcept {
    if (recording()) record("put_Valid", fmtBool(valid));
    valid_ = valid != 0;
    return S_OK;
}
HRESULT Variable::get_Valid(Bool16* out) noexcept {
    if (recording()) record("get_Valid");
    if (!out) return E_POINTER;
    *out = validNow() ? kTrue : kFalse;
    return S_OK;
}
HRESULT Variable::get_Classes(IDDVarClassFlags** out) noexcept {
    if (recording()) record("get_Classes");
    classesWritten_ = true;
    return giveOut(Ptr<IDDVarClassFlags>(classes_.get()), out);
}
ZEB_SET_TEXT(Variable, put_Label, label_)
ZEB_SET_TEXT(Variable, put_Help, help_)
ZEB_SET_TEXT(Variable, put_UnitText, unit_)
ZEB_SET_FLAG(Variable, put_Handling, handling_)
ZEB_SET_OBJ(Variable, putref_PreEditActions, IDDItemRefList, preEdit_)
ZEB_SET_OBJ(Variable, putref_PostEditActions, IDDItemRefList, postEdit_)
ZEB_SET_OBJ(Variable, putref_PostReadActions, IDDItemRefList, postRead_)
ZEB_SET_OBJ(Variable, putref_PostWriteActions, IDDItemRefList, postWrite_)
HRESULT Variable::get_TypeSpec(IDDTypeSpec** out) noexcept {
    if (recording()) recordResult("get_TypeSpec", "", tagOf(type_.get()));
    return giveOut(type_, out);
}
HRESULT Variable::putref_TypeSpec(IDDTypeSpec* type) noexcept {
    return guarded([&] {
        if (recording()) record("putref_TypeSpec", tagOf(type));
        type_ = Ptr<IDDTypeSpec>(type);
        freshType_ = true;
    });
}
HRESULT Variable::get_Value(Variant* out) noexcept {
    if (!out) return E_POINTER;
    return guarded([&] {
        Var v = ctx_ && ctx_->values ? ctx_->values->get(key().name) : Var();
        if (recording()) recordResult("get_Value", "", isSecret(key().name) ? "****" : fmtArg(v.raw()));
        ck(RtVariantCopy(out, &v.raw()));
    });
}

json Variable::toJson() const {
    json o = json::object();
    if (valid_) o["valid"] = *valid_;
    if (!classes_->flags().empty()) o["classes"] = flagsJson(classes_->flags());
    put(o, "label", label_);
    put(o, "help", help_);
    put(o, "unit_text", unit_);
    if (!handling_.empty()) {
        auto flag = [&](int i) {
            auto it = handling_.find(i);
            return it != handling_.end() && it->second;
        };
        o["handling"] = json{{"read", flag(1)}, {"write", flag(0)}};
    }
    putObj(o, "pre_edit_actions", preEdit_);
    putObj(o, "post_edit_actions", postEdit_);
    putObj(o, "post_read_actions", postRead_);
    putObj(o, "post_write_actions", postWrite_);
    json type = jsonOf(type_.get());
    if (freshType_ || !type.empty()) {
        type["fresh"] = freshType_;
        o["type"] = type;
    }
    return o;
}

// ---- commands -----------------------------------------------------------------

HRESULT DataItem::put_ItemType(std::int32_t* type) noexcept {
    if (!type) return E_POINTER;
    if (recording()) record("put_ItemType", fmtArg(*type));
    itemType_ = *type;
    return S_OK;
}
HRESULT DataItem::put_Constant(const Variant& value) noexcept {
    return guarded([&] {
        if (recording()) record("put_Constant", fmtArg(value));
        constant_ = Var(value);
    });
}
ZEB_SET_OBJ(DataItem, putref_Ref, IDDItemRef, ref_)
ZEB_SET_VALUE(DataItem, put_Mask, std::int32_t, mask_)
ZEB_SET_BOOL(DataItem, put_IsIndex, isIndex_)
ZEB_SET_BOOL(DataItem, put_IsInfo, isInfo_)
json DataItem::toJson() const {
    json o = json::object();
    put(o, "item_type", itemType_);
    putVar(o, "constant", constant_);
    if (ref_) o["ref"] = refJson(ref_->get());
    put(o, "mask", mask_);
    put(o, "is_index", isIndex_);
    put(o, "is_info", isInfo_);
    return o;
}

HRESULT DataItemList::Add(IDDDataItem* item, std::int32_t* position, std::int32_t* position2) noexcept {
    return guarded([&] {
        std::int32_t pos = position ? *position : 0;
        if (recording()) record("Add", tagOf(item), fmtArg(pos), fmtArg(position2 ? *position2 : 0));
        list_.add(item, pos);
    });
}

ZEB_SET_VALUE(Transaction, put_Number, std::int16_t, number_)
HRESULT Transaction::putref_Request(IDDDataItemList* list) noexcept {
    return guarded([&] {
        if (recording()) record("putref_Request", tagOf(list));
        request_ = Ptr<IDDDataItemList>(list);
    });
}
HRESULT Transaction::get_Request(IDDDataItemList** out) noexcept {
    if (recording()) record("get_Request");
    return giveOut(request_, out);
}
HRESULT Transaction::putref_Reply(IDDDataItemList* list) noexcept {
    return guarded([&] {
        if (recording()) record("putref_Reply", tagOf(list));
        reply_ = Ptr<IDDDataItemList>(list);
    });
}
HRESULT Transaction::get_Reply(IDDDataItemList** out) noexcept {
    if (recording()) record("get_Reply");
    return giveOut(reply_, out);
}
json Transaction::toJson() const {
    json o = json::object();
    put(o, "number", number_);
    o["request"] = request_ ? jsonOf(request_.get()) : json::array();
    o["reply"] = reply_ ? jsonOf(reply_.get()) : json::array();
    return o;
}

HRESULT TransactionList::Add(IDDTransaction* transaction) noexcept {
    return guarded([&] {
        if (recording()) record("Add", tagOf(transaction));
        list_.add(transaction, 0);
    });
}

ZEB_SET_VALUE(ResponseCode, put_Code, std::int16_t, code_)
ZEB_SET_VALUE(ResponseCode, put_Type, std::int32_t, type_)
ZEB_SET_TEXT(ResponseCode, put_Description, description_)
ZEB_SET_TEXT(ResponseCode, put_Help, help_)
json ResponseCode::toJson() const {
    json o = json::object();
    put(o, "code", code_);
    put(o, "type", type_);
    put(o, "description", description_);
    put(o, "help", help_);
    return o;
}

HRESULT ResponseCodeList::Add(IDDResponseCode* code) noexcept {
    return guarded([&] {
        if (recording()) record("Add", tagOf(code));
        list_.add(code, 0);
    });
}

HartCommand::HartCommand(Context* ctx) : ItemBase(ctx, "Command"), transactions_(make<TransactionList>(ctx)) {}
ZEB_SET_VALUE(HartCommand, put_Number, std::int16_t, number_)
ZEB_SET_VALUE(HartCommand, put_Operation, std::int32_t, operation_)
HRESULT HartCommand::get_Transactions(IDDTransactionList** out) noexcept {
    if (recording()) record("get_Transactions");
    return giveOut(Ptr<IDDTransactionList>(transactions_.get()), out);
}
ZEB_SET_OBJ(HartCommand, putref_ResponseCodes, IDDResponseCodeList, codes_)
ZEB_GET_OBJ(HartCommand, get_ResponseCodes, IDDResponseCodeList, codes_)
json HartCommand::toJson() const {
    json o = json::object();
    put(o, "number", number_);
    put(o, "operation", operation_);
    if (!transactions_->empty()) o["transactions"] = transactions_->toJson();
    putObj(o, "response_codes", codes_);
    return o;
}

// ---- menus -------------------------------------------------------------------

ZEB_SET_OBJ(MenuItem, putref_Ref, IDDItemRef, ref_)
HRESULT MenuItem::put_Qualifier(std::int32_t* index, Bool16 value) noexcept {
    if (!index) return E_POINTER;
    return guarded([&] {
        if (recording()) record("put_Qualifier", fmtArg(*index), fmtBool(value));
        qualifiers_[*index] = value != 0;
    });
}
json MenuItem::toJson() const {
    json o = json::object();
    if (ref_) o["ref"] = refJson(ref_->get());
    if (!qualifiers_.empty()) o["qualifiers"] = flagsJson(qualifiers_);
    return o;
}

HRESULT MenuItemList::Add(IDDMenuItem* item, std::int32_t* position, std::int32_t* position2) noexcept {
    return guarded([&] {
        std::int32_t pos = position ? *position : 0;
        if (recording()) record("Add", tagOf(item), fmtArg(pos), fmtArg(position2 ? *position2 : 0));
        list_.add(item, pos);
    });
}

ZEB_SET_TEXT(Menu, put_Label, label_)
ZEB_SET_OBJ(Menu, putref_Items, IDDMenuItemList, items_)
ZEB_GET_OBJ(Menu, get_Items, IDDMenuItemList, items_)
json Menu::toJson() const {
    json o = json::object();
    put(o, "label", label_);
    putObj(o, "items", items_);
    return o;
}

// ---- methods -------------------------------------------------------------------

HRESULT MethodClassFlags::put_Flag(std::int32_t* index, Bool16 value) noexcept {
    if (!index) return E_POINTER;
    return guarded([&] {
        if (recording()) record("put_Flag", fmtArg(*index), fmtBool(value));
        flags_[*index] = value != 0;
    });
}

Method::Method(Context* ctx) : ItemBase(ctx, "Method"), classes_(make<MethodClassFlags>(ctx)) {}
ZEB_SET_TEXT(Method, put_Label, label_)
ZEB_SET_TEXT(Method, put_Help, help_)
HRESULT Method::get_Classes(IDDMethodClassFlags** out) noexcept {
    if (recording()) record("get_Classes");
    return giveOut(Ptr<IDDMethodClassFlags>(classes_.get()), out);
}
HRESULT Method::put_Valid(Bool16 valid) noexcept {
    if (recording()) record("put_Valid", fmtBool(valid));
    valid_ = valid != 0;
    return S_OK;
}
HRESULT Method::get_Valid(Bool16* out) noexcept {
    if (recording()) record("get_Valid");
    if (!out) return E_POINTER;
    *out = valid_.value_or(validInitial_) ? kTrue : kFalse;
    return S_OK;
}
json Method::toJson() const {
    json o = json::object();
    put(o, "label", label_);
    put(o, "help", help_);
    if (!classes_->flags().empty()) o["classes"] = flagsJson(classes_->flags());
    return o;
}

HRESULT StringBuffer::Dimension(std::int32_t size) noexcept {
    if (recording()) record("Dimension", fmtArg(size));
    if (size < 0) return publish(ComError{E_INVALIDARG, "Kernel.StringBuffer", "negative size"});
    size_ = size;
    if (text_.size() > static_cast<std::size_t>(size_)) text_.resize(static_cast<std::size_t>(size_));
    return S_OK;
}
HRESULT StringBuffer::get_Text(BStr* out) noexcept {
    if (recording()) record("get_Text");
    return giveText(text_, out);
}
HRESULT StringBuffer::put_Text(Str text) noexcept {
    return guarded([&] {
        if (recording()) record("put_Text", fmtArg(text));
        text_ = std::string(view(text));
        if (text_.size() > static_cast<std::size_t>(size_)) text_.resize(static_cast<std::size_t>(size_));
    });
}
HRESULT StringBuffer::Element(std::int32_t index, std::uint8_t* value) noexcept {
    if (recording()) record("Element", fmtArg(index));
    if (!value) return E_POINTER;
    if (index < 0 || index >= size_) return publish(ComError{E_INVALIDARG, "Kernel.StringBuffer", "index out of range"});
    *value = static_cast<std::size_t>(index) < text_.size() ? static_cast<std::uint8_t>(text_[static_cast<std::size_t>(index)]) : 0;
    return S_OK;
}
json StringBuffer::toJson() const { return json{{"size", size_}, {"text", text_}}; }

HRESULT KeyedCollection::Add(const Variant& item, Str key) noexcept {
    return guarded([&] {
        if (recording()) record("Add", fmtArg(item), fmtArg(key));
        std::string k(view(key));
        for (auto& [name, v] : items_)
            if (name == k) throw ComError{E_INVALIDARG, "Kernel.KeyedCollection", "key already held: " + k};
        items_.emplace_back(std::move(k), Var(item));
    });
}
HRESULT KeyedCollection::get_Count(std::int32_t* out) noexcept {
    if (recording()) record("get_Count");
    if (!out) return E_POINTER;
    *out = static_cast<std::int32_t>(items_.size());
    return S_OK;
}
HRESULT KeyedCollection::get_Item(Str key, Variant* out) noexcept {
    if (recording()) record("get_Item", fmtArg(key));
    if (!out) return E_POINTER;
    for (auto& [name, v] : items_)
        if (name == view(key)) return RtVariantCopy(out, &v.raw());
    return publish(ComError{ZEB_E_NOTFOUND, "Kernel.KeyedCollection", "no item with key " + std::string(view(key))});
}
json KeyedCollection::toJson() const {
    json o = json::object();
    for (auto& [k, v] : items_) o[k] = valueJson(v);
    return o;
}

// ---- relations, arrays, collections -----------------------------------------

ZEB_SET_OBJ(RefreshRelation, putref_WatchList, IDDRefList, watch_)
ZEB_GET_OBJ(RefreshRelation, get_WatchList, IDDRefList, watch_)
ZEB_SET_OBJ(RefreshRelation, putref_UpdateList, IDDRefList, update_)
ZEB_GET_OBJ(RefreshRelation, get_UpdateList, IDDRefList, update_)
json RefreshRelation::toJson() const {
    json o = json::object();
    putObj(o, "watch", watch_);
    putObj(o, "update", update_);
    return o;
}

ZEB_SET_VALUE(ArrayElement, put_Index, std::int16_t, index_)
HRESULT ArrayElement::get_Index(std::int16_t* out) noexcept {
    if (recording()) record("get_Index");
    if (!out) return E_POINTER;
    *out = index_.value_or(0);
    return S_OK;
}
ZEB_SET_OBJ(ArrayElement, putref_Ref, IDDItemRef, ref_)
ZEB_SET_TEXT(ArrayElement, put_Description, description_)
ZEB_SET_TEXT(ArrayElement, put_Help, help_)
json ArrayElement::toJson() const {
    json o = json::object();
    put(o, "index", index_);
    if (ref_) o["ref"] = refJson(ref_->get());
    put(o, "description", description_);
    put(o, "help", help_);
    return o;
}

HRESULT ArrayElementList::Add(IDDArrayElement* element, std::int32_t* position, std::int32_t* position2) noexcept {
    return guarded([&] {
        std::int32_t pos = position ? *position : 0;
        if (recording()) record("Add", tagOf(element), fmtArg(pos), fmtArg(position2 ? *position2 : 0));
        list_.add(element, pos);
    });
}
HRESULT ArrayElementList::get_Count(std::int32_t* out) noexcept {
    if (recording()) record("get_Count");
    if (!out) return E_POINTER;
    *out = static_cast<std::int32_t>(list_.items().size());
    return S_OK;
}
HRESULT ArrayElementList::get_Item(std::int32_t index, IDDArrayElement** out) noexcept {
    if (recording()) record("get_Item", fmtArg(index));
    if (index < 0 || static_cast<std::size_t>(index) >= list_.items().size())
        return publish(ComError{E_INVALIDARG, "Kernel.ArrayElementList", "index out of range"});
    return giveOut(list_.items()[static_cast<std::size_t>(index)], out);
}

ZEB_SET_TEXT(ItemArray, put_Help, help_)
ZEB_SET_OBJ(ItemArray, putref_Elements, IDDArrayElementList, elements_)
ZEB_GET_OBJ(ItemArray, get_Elements, IDDArrayElementList, elements_)
json ItemArray::toJson() const {
    json o = json::object();
    put(o, "help", help_);
    putObj(o, "elements", elements_);
    return o;
}

ZEB_SET_TEXT(Member, put_Name, name_)
ZEB_SET_OBJ(Member, putref_Ref, IDDItemRef, ref_)
ZEB_SET_TEXT(Member, put_Description, description_)
ZEB_SET_TEXT(Member, put_Help, help_)
json Member::toJson() const {
    json o = json::object();
    put(o, "name", name_);
    if (ref_) o["ref"] = refJson(ref_->get());
    put(o, "description", description_);
    put(o, "help", help_);
    return o;
}

HRESULT MemberList::Add(IDDMember* member) noexcept {
    return guarded([&] {
        if (recording()) record("Add", tagOf(member));
        list_.add(member, 0);
    });
}

ZEB_SET_TEXT(ItemCollection, put_Label, label_)
ZEB_SET_OBJ(ItemCollection, putref_Members, IDDMemberList, members_)
ZEB_GET_OBJ(ItemCollection, get_Members, IDDMemberList, members_)
json ItemCollection::toJson() const {
    json o = json::object();
    put(o, "label", label_);
    putObj(o, "members", members_);
    return o;
}

// A picture made by the kernel holds nothing; the component's pictures are
// its own objects.
HRESULT Picture::get_Width(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = width_;
    return S_OK;
}
HRESULT Picture::get_Height(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = height_;
    return S_OK;
}
HRESULT Picture::get_BitsPerPixel(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = 24;
    return S_OK;
}
HRESULT Picture::GetPixels(std::uint8_t*, std::uint32_t) noexcept { return S_OK; }
json Picture::toJson() const { return json{{"width", width_}, {"height", height_}, {"bits_per_pixel", 24}}; }

// ---- class registration ------------------------------------------------------

namespace {

template <class T>
class Factory final : public Object<Factory<T>, IClassFactory> {
public:
    explicit Factory(Context* ctx) : ctx_(ctx) {}
    HRESULT ZEB_CALL CreateInstance(IUnknown* outer, const Guid& iid, void** out) noexcept override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return guarded([&] {
            Ptr<T> obj = make<T>(ctx_);
            ck(obj->QueryInterface(iid, out));
        });
    }
    HRESULT ZEB_CALL LockServer(Bool16) noexcept override { return S_OK; }

private:
    Context* ctx_;
};

template <class T>
void registerClass(Context* ctx, const Guid& clsid) {
    auto f = makeObject<Factory<T>>(ctx);
    RtRegisterClassObject(clsid, f.get());
}

// Kernel classes and the object type behind each.
#define ZEB_REF_CLASSES(X)                         \
    X(DDItemRef, ItemRef)                          \
    X(DDItemRefList, ItemRefList)                  \
    X(DDVariable, Variable)                        \
    X(DDTypeSpec, TypeSpec)                        \
    X(DDEnumValue, EnumValue)                      \
    X(DDBitEnumValue, BitEnumValue)                \
    X(DDStatusClassSet, StatusClassSet)            \
    X(DDOutputClassList, OutputClassList)          \
    X(DDOutputClass, OutputClass)                  \
    X(DDValueList, ValueList)                      \
    X(DDHartCommand, HartCommand)                  \
    X(DDTransaction, Transaction)                  \
    X(DDDataItemList, DataItemList)                \
    X(DDDataItem, DataItem)                        \
    X(DDResponseCodeList, ResponseCodeList)        \
    X(DDResponseCode, ResponseCode)                \
    X(DDMenu, Menu)                                \
    X(DDMenuItemList, MenuItemList)                \
    X(DDMenuItem, MenuItem)                        \
    X(DDMethod, Method)                            \
    X(DDStringBuffer, StringBuffer)                \
    X(KeyedCollection, KeyedCollection)            \
    X(DDRefreshRelation, RefreshRelation)          \
    X(DDRefList, RefList)                          \
    X(DDItemArray, ItemArray)                      \
    X(DDArrayElementList, ArrayElementList)        \
    X(DDArrayElement, ArrayElement)                \
    X(DDItemCollection, ItemCollection)            \
    X(DDMemberList, MemberList)                    \
    X(DDMember, Member)                            \
    X(Picture, Picture)

}  // namespace

ClassRegistration::ClassRegistration(Context* ctx) {
#define ZEB_REGISTER(C, T) registerClass<T>(ctx, CLSID_##C);
    ZEB_REF_CLASSES(ZEB_REGISTER)
#undef ZEB_REGISTER
}

ClassRegistration::~ClassRegistration() {
#define ZEB_REVOKE(C, T) RtRevokeClassObject(CLSID_##C);
    ZEB_REF_CLASSES(ZEB_REVOKE)
#undef ZEB_REVOKE
}

}  // namespace zeb::ref
