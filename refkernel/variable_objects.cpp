// The kernel's variable objects: class flags, enumeration and bit-enumeration
// rows, status and output classes, value lists, type specifications, variables.
#include "refkernel/object_impl.h"

#include "refkernel/transcript.h"
#include "refkernel/values.h"

namespace zeb::ref {

using namespace detail;

ZEB_REF_ITEM_VIEW_IMPL(Variable)

// ---- variables -----------------------------------------------------------------

ZEB_SET_FLAG(VarClassFlags, put_Flag, flags_)
HRESULT VarClassFlags::get_Flag(std::int32_t index, Bool16* out) noexcept {
    if (!out) return E_POINTER;
    // A flag that was never put reads as kFalse and is not an error.
    auto it = flags_.find(index);
    *out = it != flags_.end() && it->second ? kTrue : kFalse;
    return S_OK;
}

ZEB_SET_VALUE(EnumValue, put_Value, std::int32_t, value_)
HRESULT EnumValue::get_Value(std::int32_t* out) noexcept {
    // A value that was never put reads as 0, which a caller cannot tell from a 0 that was put.
    if (!out) return E_POINTER;
    *out = value_.value_or(0);
    return S_OK;
}
// A description that was never put is given as an empty text, not as a failure.
ZEB_SET_TEXT(EnumValue, put_Description, description_)
HRESULT EnumValue::get_Description(BStr* out) noexcept { return giveText(description_.value_or(""), out); }
ZEB_SET_TEXT(EnumValue, put_Help, help_)
ZEB_SET_VALUE(OutputClass, put_Kind, std::int32_t, kind_)
ZEB_SET_FLAG(OutputClass, put_Flag, flags_)
HRESULT OutputClassList::Add(IDDOutputClass* item) noexcept {
    // These methods are noexcept, so an exception leaving one would end the program; work that may
    // throw, such as growing a list, belongs inside guarded.
    return guarded([&] { list_.add(item, 0); });
}

ZEB_SET_FLAG(StatusClassSet, put_Flag, flags_)
HRESULT StatusClassSet::putref_OutputClasses(IDDOutputClassList* list) noexcept {
    return guarded([&] { outputs_ = Ptr<IDDOutputClassList>(list); });
}
HRESULT StatusClassSet::get_OutputClasses(IDDOutputClassList** out) noexcept { return giveOut(outputs_, out); }

ZEB_SET_VALUE(BitEnumValue, put_Mask, std::int32_t, mask_)
ZEB_SET_TEXT(BitEnumValue, put_Description, description_)
ZEB_SET_TEXT(BitEnumValue, put_Help, help_)
ZEB_SET_OBJ(BitEnumValue, putref_Action, IDDItemRef, action_)
ZEB_SET_OBJ(BitEnumValue, putref_Classes, IDDVarClassFlags, classes_)
ZEB_SET_OBJ(BitEnumValue, putref_StatusClasses, IDDStatusClassSet, status_)
ZEB_GET_OBJ(BitEnumValue, get_StatusClasses, IDDStatusClassSet, status_)
HRESULT ValueList::Add(const Variant& value) noexcept {
    // Appends without looking for duplicates: adding the same value twice makes the count 2.
    return guarded([&] { values_.emplace_back(value); });
}
HRESULT ValueList::get_Count(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = static_cast<std::int32_t>(values_.size());
    return S_OK;
}
ZEB_SET_VALUE(TypeSpec, put_TypeCode, std::int32_t, code_)
HRESULT TypeSpec::get_TypeCode(std::int32_t* out) noexcept {
    // An unset code reads as -1 here, whereas valueByName uses code() and can test for its absence
    // directly.
    if (!out) return E_POINTER;
    *out = code_.value_or(-1);
    return S_OK;
}
ZEB_SET_VALUE(TypeSpec, put_Size, std::int16_t, size_)
ZEB_SET_VALUE(TypeSpec, put_ArithmeticOption, std::int16_t, arithmetic_)
HRESULT TypeSpec::put_ScalingFactor(const Variant& factor) noexcept {
    return guarded([&] { scaling_ = Var(factor); });
}
ZEB_SET_TEXT(TypeSpec, put_DisplayFormat, display_)
ZEB_SET_TEXT(TypeSpec, put_EditFormat, edit_)
HRESULT TypeSpec::put_MinValue(std::int32_t index, const Variant& value) noexcept {
    // Limits are kept by index: a second put at the same index replaces the first and leaves the
    // other indexes alone.
    return guarded([&] { min_[index] = Var(value); });
}
HRESULT TypeSpec::put_MaxValue(std::int32_t index, const Variant& value) noexcept {
    return guarded([&] { max_[index] = Var(value); });
}
ZEB_SET_VALUE(TypeSpec, put_MaxEnumValue, std::int32_t, maxEnum_)
ZEB_SET_VALUE(TypeSpec, put_MaxBitMask, std::int32_t, maxBitMask_)

IDDEnumValue* TypeSpec::row(std::int32_t value) const {
    // Searches the rows in the order they were added. The pointer returned is borrowed from the
    // row's Ptr, so it must not outlive the row's place in enum_.
    for (auto& [v, row] : enum_)
        if (v == value) return row.get();
    return nullptr;
}

HRESULT TypeSpec::get_EnumValue(std::int32_t value, IDDEnumValue** out) noexcept {
    // Null means either no row of this value or a row added with a null object; both are reported
    // as not found.
    IDDEnumValue* found = row(value);
    if (!found)
        return publish(
            ComError{ZEB_E_NOTFOUND, "Kernel.TypeSpec", "no enumeration row of value " + std::to_string(value)});
    return giveOut(Ptr<IDDEnumValue>(found), out);
}

// Keeps at most one row per value. A known value has its object replaced in place, so after adding
// 0, 1, 2 and then 1 again the order is still 0, 1, 2. The order shows: valueByName lists the
// accepted rows by it.
HRESULT TypeSpec::AddEnumValue(std::int32_t value, IDDEnumValue* row) noexcept {
    return guarded([&] {
        for (auto& [v, r] : enum_) {
            if (v == value) {
                r = Ptr<IDDEnumValue>(row);
                return;
            }
        }
        enum_.emplace_back(value, Ptr<IDDEnumValue>(row));
    });
}

// Same rule as AddEnumValue, keyed by the whole mask: 1 and 3 share a bit but are two rows, while
// a second 3 replaces the first.
HRESULT TypeSpec::AddBitEnumValue(std::int32_t mask, IDDBitEnumValue* row) noexcept {
    return guarded([&] {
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

Variable::Variable(Context* ctx)
    : ItemBase(ctx, "Variable"), classes_(make<VarClassFlags>(ctx)), type_(make<TypeSpec>(ctx)) {}

// Looked up from type_ at each call, because putref_TypeSpec may have replaced the object that the
// constructor made.
TypeSpec* Variable::typeSpec() const { return ownAs<TypeSpec>(type_.get()); }

HRESULT Variable::put_Valid(Bool16 valid) noexcept {
    // Any nonzero Bool16 counts as true.
    valid_ = valid != 0;
    return S_OK;
}
HRESULT Variable::get_Valid(Bool16* out) noexcept {
    // The answer comes from validNow(), so look there, and not only at put_Valid, for what decides
    // it.
    if (!out) return E_POINTER;
    *out = validNow() ? kTrue : kFalse;
    return S_OK;
}
HRESULT Variable::get_Classes(IDDVarClassFlags** out) noexcept {
    // Handing out the flags already counts as writing them: the caller can put flags through the
    // pointer later, and this variable would not notice. The mark is set before giveOut, so it
    // stays even if that fails.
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
HRESULT Variable::get_TypeSpec(IDDTypeSpec** out) noexcept { return giveOut(type_, out); }
HRESULT Variable::putref_TypeSpec(IDDTypeSpec* type) noexcept {
    return guarded([&] {
        type_ = Ptr<IDDTypeSpec>(type);
        // Marks that the type was put from outside and is no longer the one the constructor made.
        // It is set after the assignment, so an exception there leaves the mark as it was.
        freshType_ = true;
    });
}
HRESULT Variable::get_Value(Variant* out) noexcept {
    if (!out) return E_POINTER;
    return guarded([&] {
        // Reads with get and not peek, so that a Noting in force records the read; with peek, an
        // answer kept from this computation would not be seen to depend on the value. Without a
        // context or its values, the result is empty, the same as for a name that holds no value.
        Var v = ctx_ && ctx_->values ? ctx_->values->get(key().name) : Var();
        // v is local to this lambda, so the caller gets a copy; ck passes a failed copy on to
        // guarded.
        ck(RtVariantCopy(out, &v.raw()));
    });
}

}  // namespace zeb::ref
