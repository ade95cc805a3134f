// The reference kernel's objects: a real, in-memory implementation of every
// interface of the kernel's object model. Each object remembers which of its
// properties were written (and with what) and offers them to the kernel
// through typed accessors (object_json.h writes them in the export format).
// The implementations live in one file per family
// (variable_objects.cpp, command_objects.cpp, menu_objects.cpp,
// method_objects.cpp, array_objects.cpp; references and lists in
// objects.cpp); the method context is in method_context.h.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/impl.h"
#include "kernel/variant.h"
#include "refkernel/recorder.h"

namespace zeb::ref {

// The kernel's own reading of a keyed collection that it handed out: the
// keys in the order they were added (index from 0, up to get_Count). Not
// part of the contract with the component; found through QueryInterface.
struct IKeyedCollectionKeys : IUnknown {
    // KeyedCollection implements this beside IKeyedCollection, whose get_Item needs a key. Walking
    // the indexes here yields the keys with which each entry can then be fetched.
    virtual HRESULT ZEB_CALL get_Key(std::int32_t index, BStr* out) noexcept = 0;
};
}  // namespace zeb::ref

namespace zeb {
// A specialisation has to stand in the namespace of its primary template, so zeb::ref is closed
// before it and opened again after it. It also has to come before the first use of the interface's
// id.
template <>
struct InterfaceId<ref::IKeyedCollectionKeys> {
    static constexpr Guid value = makeGuid(0x04, 0x01);
};
}  // namespace zeb

namespace zeb::ref {

class Values;
class MethodRun;
class Layer;

// Declared ahead because the functions in own name both types before either is defined.
class Base;
struct OwnObject;

// The kernel's own objects, found by the identity they answer with for
// IUnknown. An object handed back by the component is only ever seen through
// its interfaces: the kernel recognises the ones it made by identity, as a
// kernel keeps its objects in its own tables, and treats any other as
// foreign. One table for the process, so that kernels on several threads
// share it safely.
namespace own {
template <class T>
const void* typeKey() {
    // Only the address matters, not the value: each T gets its own static, so typeKey<Menu>() and
    // typeKey<Method>() differ and a plain pointer comparison tells classes apart without RTTI.
    static const char key = 0;
    return &key;
}
// id must be the pointer that the object answers for IID_IUnknown, or later lookups miss it. typed
// must come from a pointer to the very class whose key is passed as type. The table takes no
// reference, so an entry does not keep its object alive.
void add(IUnknown* id, Base* base, const void* type, void* typed);
// Has to happen before the object's memory is given back: a foreign object could later get the
// same address and would then be taken for one of the kernel's own.
void remove(IUnknown* id);
// The object behind unk if this process's kernels made it, else nullptr.
Base* find(IUnknown* unk);
// The match is on the exact class. An object made as Variable is not found under the key of
// ItemBase, although it derives from it.
void* findTyped(IUnknown* unk, const void* type);
OwnObject entry(IUnknown* unk);
}  // namespace own

// What every object of this kernel shares: where variable values live, the
// method run in progress (if any), the layer between the kernel and the
// component (if one is installed) and the count that numbers objects.
struct Context {
    // Plain pointers that Context neither creates nor deletes; whoever sets them has to keep the
    // targets alive while they are in use.
    Values* values = nullptr;
    MethodRun* run = nullptr;
    Layer* layer = nullptr;
    // Raised before it is used, so the first object gets number 1, and 0 is left for objects made
    // without a context. The count belongs to one context: two kernels can each have a
    // TypeSpec#12.
    std::uint64_t serial = 0;
};

// The common part of all kernel objects.
class Base {
public:
    // cls: the class's name, a text that outlives every object.
    explicit Base(Context* ctx, const char* cls) : ctx_(ctx), cls_(cls) { serial_ = ctx_ ? ++ctx_->serial : 0; }
    // Removes the table entry made under identity_, if there is one. It runs after the members of
    // the derived class are destroyed.
    virtual ~Base();
    // Null for an object constructed without a context, which the constructor allows.
    Context* context() const { return ctx_; }
    // The identity under which the kernel's own table knows this object.
    void setIdentity(IUnknown* id) { identity_ = id; }
    // "Variable(tag)" once the object names an item, else "TypeSpec#12".
    std::string tag() const;
    // Sets only the stored name. A class that overrides labelName can show something else, as
    // ItemRef does once it is initialised.
    void setLabelName(std::string name) { named_ = std::move(name); }
    // The parts of the tag: the class, and the name it shows in parentheses
    // (empty for an object that names nothing yet).
    const char* className() const { return cls_; }
    // Public access to the protected virtual, so an override's text is what callers see.
    std::string tagName() const { return labelName(); }

protected:
    // What the tag shows in parentheses; empty for none.
    virtual std::string labelName() const { return named_; }
    Context* ctx_;

private:
    const char* cls_;
    std::string named_;
    std::uint64_t serial_ = 0;
    // The key under which own::add filed this object; null until make() has registered it. It is a
    // bare pointer on purpose: a counted reference to itself would keep the object from ever being
    // freed.
    IUnknown* identity_ = nullptr;
};

// The kernel-side view of any object: its Base, if a kernel made it (looked
// up by identity, never by looking inside the object), else nullptr.
Base* baseOf(IUnknown* unk);
// T has to be the exact class that was passed to make<T>(); a base class or an interface gives
// nullptr. No reference is added, so the result is good only while the caller keeps unk alive.
template <class T>
T* ownAs(IUnknown* unk) {
    // The cast from void* is valid because findTyped has already compared the class key.
    return static_cast<T*>(own::findTyped(unk, own::typeKey<T>()));
}
std::string tagOf(IUnknown* unk);  // "nothing" for nullptr
// The kernel's own object behind unk and the type key it was made with
// (own::typeKey<T>()); nothing for a foreign object or nullptr.
struct OwnObject {
    // base and typed lead to the same object but can hold different addresses, because Base is not
    // the first base class of the kernel's objects. Neither holds a reference.
    Base* base = nullptr;
    const void* type = nullptr;
    void* typed = nullptr;
    template <class T>
    const T* as() const {
        // A default OwnObject has a null type, which equals no key, so a foreign object gives
        // nullptr for every T.
        return type == own::typeKey<T>() ? static_cast<const T*>(typed) : nullptr;
    }
};
// One locked lookup serves several questions: the caller can try as<T>() for one class after
// another on the result.
OwnObject ownObject(IUnknown* unk);

// A property that remembers whether it was written.
template <class T>
using Written = std::optional<T>;

// A flag set: index -> last value written.
using FlagMap = std::map<std::int32_t, bool>;
// The flag's last value written; false when it was never written.
inline bool flagOf(const FlagMap& flags, std::int32_t index) {
    // find instead of operator[], which would insert a false entry and so make an unwritten flag
    // look written.
    auto it = flags.find(index);
    return it != flags.end() && it->second;
}

// ---- references and lists --------------------------------------------------

class ItemRef final : public Object<ItemRef, IDDItemRef>, public Base {
public:
    explicit ItemRef(Context* ctx) : Base(ctx, "ItemRef") {}
    // The component's way in: it takes the name as Str and converts it before passing it to init.
    HRESULT ZEB_CALL Init(Str name, std::int32_t kind) noexcept override;
    HRESULT ZEB_CALL get_Name(BStr* out) noexcept override;
    HRESULT ZEB_CALL get_Kind(std::int32_t* out) noexcept override;
    // For callers that already have UTF-8 text. A second call replaces both name and kind.
    void init(std::string name, std::int32_t kind) {
        name_ = std::move(name);
        kind_ = kind;
        // A flag of its own, because neither an empty name nor the kind -1 proves that nothing was
        // set: both are accepted as arguments.
        initialised_ = true;
    }
    const std::string& name() const { return name_; }
    std::int32_t kind() const { return kind_; }

protected:
    // Made when a tag is asked for: most references never show one.
    std::string labelName() const override {
        // A reference to "tag" with kind 3 gets the tag ItemRef(tag,3). Before init the stored
        // name applies, which is normally empty, and the serial number shows instead.
        return initialised_ ? name_ + "," + std::to_string(kind_) : Base::labelName();
    }

private:
    std::string name_;
    // The same default as in RefKey, so an uninitialised reference yields the same key as a null
    // one.
    std::int32_t kind_ = -1;
    bool initialised_ = false;  // by init
};

// Name and kind of a reference, whoever made it.
struct RefKey {
    std::string name;
    std::int32_t kind = -1;
    // Orders by kind first and by name only within one kind: {"b", 1} comes before {"a", 2}. This
    // is a strict ordering, so RefKey can be the key of a std::map.
    bool operator<(const RefKey& o) const { return kind != o.kind ? kind < o.kind : name < o.name; }
};
// A null reference gives the default key, an empty name with kind -1. A foreign reference whose
// name can't be read gives an empty name too, without an error, so an empty name doesn't prove
// that the reference was null.
RefKey keyOf(IDDItemRef* ref);
// The names in a list of references, in order; none for nullptr.
std::vector<std::string> namesOf(IDDItemRefList* list);

// An ordered list of objects, with the kernel's position rule.
template <class I>
class ListStore {
public:
    // Only position 1 has a meaning of its own: it inserts at the front. All other values append,
    // 0 and 2 alike. Adding A at 0, B at 2 and C at 1 gives C, A, B. Nothing is checked for null
    // or for an item that is already present.
    void add(I* item, std::int32_t position) {
        Ptr<I> p(item);
        if (position == 1)
            items_.insert(items_.begin(), std::move(p));
        else
            items_.push_back(std::move(p));
    }
    // The live vector, not a copy: adding to the list while looping over it can invalidate the
    // iterators.
    const std::vector<Ptr<I>>& items() const { return items_; }

private:
    std::vector<Ptr<I>> items_;
};

// The reference list that can be read back through its interface, by count and index. RefList
// below offers only Add there, and the kernel reads it through items().
class ItemRefList final : public Object<ItemRefList, IDDItemRefList>, public Base {
public:
    explicit ItemRefList(Context* ctx) : Base(ctx, "ItemRefList") {}
    // A null position appends. position2 is accepted because the interface has it, but it does not
    // affect the order.
    HRESULT ZEB_CALL Add(IDDItemRef* ref, std::int32_t* position, std::int32_t* position2) noexcept override;
    HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept override;
    // Indexes count from 0; one outside the list is reported as an error and not as a null result.
    HRESULT ZEB_CALL get_Item(std::int32_t index, IDDItemRef** out) noexcept override;
    const std::vector<Ptr<IDDItemRef>>& items() const { return list_.items(); }
    // Appends from the kernel side. There is no HRESULT here, so a failed allocation reaches the
    // caller as an exception.
    void append(IDDItemRef* ref) { list_.add(ref, 0); }

private:
    ListStore<IDDItemRef> list_;
};

class RefList final : public Object<RefList, IDDRefList>, public Base {
public:
    explicit RefList(Context* ctx) : Base(ctx, "RefList") {}
    // There is no position to give, so references stay in the order in which they were added.
    HRESULT ZEB_CALL Add(IDDItemRef* ref) noexcept override;

    const std::vector<Ptr<IDDItemRef>>& items() const { return list_.items(); }

private:
    ListStore<IDDItemRef> list_;
};

// ---- items -------------------------------------------------------------------

// Items registered in the item table implement IDDItem beside their own
// interface; the view leads back to the object itself.
class ItemBase : public Base {
public:
    using Base::Base;
    // Holds null until a reference is set.
    const Ptr<IDDItemRef>& ref() const { return ref_; }
    // Also copies the reference's name into the tag. If the reference is given another name
    // afterwards, the tag keeps the old one until setRef runs again.
    void setRef(IDDItemRef* ref);
    // Read from the reference on each call, so unlike the tag it follows later changes to the
    // reference.
    RefKey key() const { return keyOf(ref_.get()); }

protected:
    // The interface's way to setRef, with failures turned into an HRESULT; kernel code that can
    // take exceptions calls setRef directly.
    HRESULT putRef(IDDItemRef* ref);
    HRESULT getRef(IDDItemRef** out);
    Ptr<IDDItemRef> ref_;
};

// Implements the IDDItem members for an item class T.
#define ZEB_REF_ITEM_VIEW                                                                  \
    HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept override { return getRef(out); }   \
    HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept override { return putRef(ref); } \
    HRESULT ZEB_CALL get_Item(IDDItem** out) noexcept override;                            \
    HRESULT ZEB_CALL get_AsVariable(IDDVariable** out) noexcept override;                  \
    HRESULT ZEB_CALL get_AsMethod(IDDMethod** out) noexcept override;                      \
    HRESULT ZEB_CALL get_AsArray(IDDItemArray** out) noexcept override;                    \
    HRESULT ZEB_CALL get_AsCollection(IDDItemCollection** out) noexcept override;

class VarClassFlags final : public Object<VarClassFlags, IDDVarClassFlags>, public Base {
public:
    // Tags show this object as "Classes", not by its class name.
    explicit VarClassFlags(Context* ctx) : Base(ctx, "Classes") {}
    HRESULT ZEB_CALL put_Flag(std::int32_t index, Bool16 value) noexcept override;
    HRESULT ZEB_CALL get_Flag(std::int32_t index, Bool16* out) noexcept override;
    // Hands out the map and not just values, because it tells a flag written as false from one
    // that was never written; flagOf answers false for both.
    const FlagMap& flags() const { return flags_; }

private:
    FlagMap flags_;
};

class EnumValue final : public Object<EnumValue, IDDEnumValue>, public Base {
public:
    explicit EnumValue(Context* ctx) : Base(ctx, "EnumValue") {}
    HRESULT ZEB_CALL put_Value(std::int32_t value) noexcept override;
    HRESULT ZEB_CALL get_Value(std::int32_t* out) noexcept override;
    HRESULT ZEB_CALL put_Description(Str text) noexcept override;
    HRESULT ZEB_CALL get_Description(BStr* out) noexcept override;
    HRESULT ZEB_CALL put_Help(Str text) noexcept override;
    // Kernel-side, with text that is already UTF-8. The description then counts as written,
    // exactly as if the component had put it.
    void setDescription(std::string d) { description_ = std::move(d); }

    const Written<std::int32_t>& value() const { return value_; }
    // An empty optional means never written, while a description written as empty text is an
    // optional that holds "".
    const Written<std::string>& description() const { return description_; }
    const Written<std::string>& help() const { return help_; }

private:
    Written<std::int32_t> value_;
    Written<std::string> description_, help_;
};

class OutputClass final : public Object<OutputClass, IDDOutputClass>, public Base {
public:
    explicit OutputClass(Context* ctx) : Base(ctx, "OutputClass") {}
    HRESULT ZEB_CALL put_Kind(std::int32_t kind) noexcept override;
    // The interface has no getters for this class; the kernel reads what was written through the
    // accessors below.
    HRESULT ZEB_CALL put_Flag(std::int32_t index, Bool16 value) noexcept override;

    const Written<std::int32_t>& kind() const { return kind_; }
    const FlagMap& flags() const { return flags_; }

private:
    Written<std::int32_t> kind_;
    FlagMap flags_;
};

class OutputClassList final : public Object<OutputClassList, IDDOutputClassList>, public Base {
public:
    explicit OutputClassList(Context* ctx) : Base(ctx, "OutputClassList") {}
    HRESULT ZEB_CALL Add(IDDOutputClass* item) noexcept override;

    const std::vector<Ptr<IDDOutputClass>>& items() const { return list_.items(); }

private:
    ListStore<IDDOutputClass> list_;
};

class StatusClassSet final : public Object<StatusClassSet, IDDStatusClassSet>, public Base {
public:
    explicit StatusClassSet(Context* ctx) : Base(ctx, "StatusClassSet") {}
    HRESULT ZEB_CALL put_Flag(std::int32_t index, Bool16 value) noexcept override;
    HRESULT ZEB_CALL putref_OutputClasses(IDDOutputClassList* list) noexcept override;
    HRESULT ZEB_CALL get_OutputClasses(IDDOutputClassList** out) noexcept override;

    const FlagMap& flags() const { return flags_; }
    // Null both when no list was assigned and when null was assigned: outputs_ is a plain Ptr and
    // doesn't record the difference.
    IDDOutputClassList* outputs() const { return outputs_.get(); }

private:
    FlagMap flags_;
    Ptr<IDDOutputClassList> outputs_;
};

class BitEnumValue final : public Object<BitEnumValue, IDDBitEnumValue>, public Base {
public:
    explicit BitEnumValue(Context* ctx) : Base(ctx, "BitEnumValue") {}
    HRESULT ZEB_CALL put_Mask(std::int32_t mask) noexcept override;
    HRESULT ZEB_CALL put_Description(Str text) noexcept override;
    HRESULT ZEB_CALL put_Help(Str text) noexcept override;
    HRESULT ZEB_CALL putref_Action(IDDItemRef* method) noexcept override;
    HRESULT ZEB_CALL putref_Classes(IDDVarClassFlags* classes) noexcept override;
    HRESULT ZEB_CALL putref_StatusClasses(IDDStatusClassSet* set) noexcept override;
    HRESULT ZEB_CALL get_StatusClasses(IDDStatusClassSet** out) noexcept override;

    const Written<std::int32_t>& mask() const { return mask_; }
    const Written<std::string>& description() const { return description_; }
    const Written<std::string>& help() const { return help_; }
    // Needs two tests before use: the optional can be empty, and the Ptr inside it can hold null.
    // The same goes for the other Written<Ptr<...>> accessors in this header.
    const Written<Ptr<IDDItemRef>>& action() const { return action_; }
    const Written<Ptr<IDDVarClassFlags>>& classes() const { return classes_; }
    const Written<Ptr<IDDStatusClassSet>>& statusClasses() const { return status_; }

private:
    Written<std::int32_t> mask_;
    Written<std::string> description_, help_;
    Written<Ptr<IDDItemRef>> action_;
    Written<Ptr<IDDVarClassFlags>> classes_;
    // Unlike StatusClassSet::outputs_, this records whether it was assigned at all, even if the
    // value assigned was null.
    Written<Ptr<IDDStatusClassSet>> status_;
};

class ValueList final : public Object<ValueList, IDDValueList>, public Base {
public:
    explicit ValueList(Context* ctx) : Base(ctx, "ValueList") {}
    HRESULT ZEB_CALL Add(const Variant& value) noexcept override;
    HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept override;

    // The interface offers a count but no access by index, so the contents are read here.
    const std::vector<Var>& values() const { return values_; }

private:
    std::vector<Var> values_;
};

// Numeric limits, text formats, enumeration rows, bit rows and the indexed array stand side by
// side in one class. Each has its own written state, so a reader should look at the part it needs
// and not conclude from the type code that it is there.
class TypeSpec final : public Object<TypeSpec, IDDTypeSpec>, public Base {
public:
    explicit TypeSpec(Context* ctx) : Base(ctx, "TypeSpec") {}
    HRESULT ZEB_CALL put_TypeCode(std::int32_t code) noexcept override;
    HRESULT ZEB_CALL get_TypeCode(std::int32_t* out) noexcept override;
    HRESULT ZEB_CALL put_Size(std::int16_t size) noexcept override;
    HRESULT ZEB_CALL put_ArithmeticOption(std::int16_t option) noexcept override;
    HRESULT ZEB_CALL put_ScalingFactor(const Variant& factor) noexcept override;
    HRESULT ZEB_CALL put_DisplayFormat(Str format) noexcept override;
    HRESULT ZEB_CALL put_EditFormat(Str format) noexcept override;
    // Limits are indexed, so several can be written to one type. The kernel's min() and max() look
    // at index 0 alone.
    HRESULT ZEB_CALL put_MinValue(std::int32_t index, const Variant& value) noexcept override;
    HRESULT ZEB_CALL put_MaxValue(std::int32_t index, const Variant& value) noexcept override;
    HRESULT ZEB_CALL put_MaxEnumValue(std::int32_t value) noexcept override;
    HRESULT ZEB_CALL put_MaxBitMask(std::int32_t mask) noexcept override;
    HRESULT ZEB_CALL get_EnumValue(std::int32_t value, IDDEnumValue** out) noexcept override;
    HRESULT ZEB_CALL AddEnumValue(std::int32_t value, IDDEnumValue* row) noexcept override;
    HRESULT ZEB_CALL AddBitEnumValue(std::int32_t mask, IDDBitEnumValue* row) noexcept override;
    HRESULT ZEB_CALL putref_IndexedArray(IDDItemArray* array) noexcept override;
    HRESULT ZEB_CALL get_IndexedArray(IDDItemArray** out) noexcept override;
    HRESULT ZEB_CALL putref_IndexValues(IDDValueList* values) noexcept override;
    HRESULT ZEB_CALL get_IndexValues(IDDValueList** out) noexcept override;
    // Kernel-side access to a row (for tests that change what the kernel holds).
    IDDEnumValue* row(std::int32_t value) const;

    const Written<std::int32_t>& code() const { return code_; }
    const Written<std::int16_t>& size() const { return size_; }
    const Written<std::int16_t>& arithmeticOption() const { return arithmetic_; }
    const Written<Var>& scalingFactor() const { return scaling_; }
    const Written<std::string>& displayFormat() const { return display_; }
    const Written<std::string>& editFormat() const { return edit_; }
    // The bounds written at index 0; nullptr when none was.
    const Var* min() const { return bound(min_); }
    // The pointer leads into the map itself and must not be kept beyond the life of this object.
    const Var* max() const { return bound(max_); }
    const Written<std::int32_t>& maxEnumValue() const { return maxEnum_; }
    const Written<std::int32_t>& maxBitMask() const { return maxBitMask_; }
    // The number in each pair is the one the row was added under. The row object has a value of
    // its own, written separately, so the two need not agree.
    const std::vector<std::pair<std::int32_t, Ptr<IDDEnumValue>>>& enumRows() const { return enum_; }
    // As with enumRows: the mask in the pair is the one given when the row was added, apart from
    // the row's own mask property.
    const std::vector<std::pair<std::int32_t, Ptr<IDDBitEnumValue>>>& bitRows() const { return bits_; }
    const Written<Ptr<IDDItemArray>>& indexedArray() const { return indexedArray_; }
    const Written<Ptr<IDDValueList>>& indexValues() const { return indexValues_; }

private:
    // If a limit was written only at index 1, the result is nullptr, although the map is not
    // empty. Entries of a std::map don't move, so the pointer stays good when other indexes are
    // written later.
    static const Var* bound(const std::map<std::int32_t, Var>& m) {
        auto it = m.find(0);
        return it == m.end() ? nullptr : &it->second;
    }
    Written<std::int32_t> code_;
    Written<std::int16_t> size_, arithmetic_;
    Written<Var> scaling_;
    Written<std::string> display_, edit_;
    // Maps instead of single Written values, because these properties take an index.
    std::map<std::int32_t, Var> min_, max_;
    Written<std::int32_t> maxEnum_, maxBitMask_;
    // Rows in adding order; adding a value again replaces its row in place.
    std::vector<std::pair<std::int32_t, Ptr<IDDEnumValue>>> enum_;
    // A vector of pairs keeps the order of adding, which a map sorted by mask would lose: rows
    // added as 4, then 1 stay in that order.
    std::vector<std::pair<std::int32_t, Ptr<IDDBitEnumValue>>> bits_;
    Written<Ptr<IDDItemArray>> indexedArray_;
    Written<Ptr<IDDValueList>> indexValues_;
};

// One object with two interfaces, IDDVariable and IDDItem. Both lead to the same IUnknown
// identity, so the table finds this object whichever of the two pointers comes back.
class Variable final : public Object<Variable, IDDVariable, IDDItem>, public ItemBase {
public:
    explicit Variable(Context* ctx);
    // Brings get_Ref and putref_Ref complete with bodies, but only declares get_Item and the four
    // get_As... members; each item class has to define those itself.
    ZEB_REF_ITEM_VIEW
    HRESULT ZEB_CALL put_Valid(Bool16 valid) noexcept override;
    HRESULT ZEB_CALL get_Valid(Bool16* out) noexcept override;
    HRESULT ZEB_CALL get_Classes(IDDVarClassFlags** out) noexcept override;
    HRESULT ZEB_CALL put_Label(Str text) noexcept override;
    HRESULT ZEB_CALL put_Help(Str text) noexcept override;
    HRESULT ZEB_CALL put_UnitText(Str text) noexcept override;
    HRESULT ZEB_CALL put_Handling(std::int32_t index, Bool16 value) noexcept override;
    HRESULT ZEB_CALL putref_PreEditActions(IDDItemRefList* list) noexcept override;
    HRESULT ZEB_CALL putref_PostEditActions(IDDItemRefList* list) noexcept override;
    HRESULT ZEB_CALL putref_PostReadActions(IDDItemRefList* list) noexcept override;
    HRESULT ZEB_CALL putref_PostWriteActions(IDDItemRefList* list) noexcept override;
    HRESULT ZEB_CALL get_TypeSpec(IDDTypeSpec** out) noexcept override;
    HRESULT ZEB_CALL putref_TypeSpec(IDDTypeSpec* type) noexcept override;
    HRESULT ZEB_CALL get_Value(Variant* out) noexcept override;
    // Kernel-side.
    void setValid(bool v) { validInitial_ = v; }
    // Typed as the kernel's own class, which gives access to the written properties; type() below
    // gives only the interface.
    TypeSpec* typeSpec() const;
    // A written value wins over the initial one. After setValid(false) the variable is not valid;
    // once true has been written it is, and a later setValid(false) no longer changes that.
    bool validNow() const { return valid_.value_or(validInitial_); }

    // Tells whether validity was written and with what; validNow() gives the state that applies.
    const Written<bool>& valid() const { return valid_; }
    // Dereferences classes_ without a test, so the constructor has to have filled it.
    const FlagMap& classFlags() const { return classes_->flags(); }
    const Written<std::string>& label() const { return label_; }
    const Written<std::string>& help() const { return help_; }
    const Written<std::string>& unitText() const { return unit_; }
    const FlagMap& handling() const { return handling_; }
    // An empty optional means the list was never assigned, which differs from an assigned list
    // without entries.
    const Written<Ptr<IDDItemRefList>>& preEditList() const { return preEdit_; }
    const Written<Ptr<IDDItemRefList>>& postEditList() const { return postEdit_; }
    const Written<Ptr<IDDItemRefList>>& postReadList() const { return postRead_; }
    const Written<Ptr<IDDItemRefList>>& postWriteList() const { return postWrite_; }
    // An interface pointer, since putref_TypeSpec takes any IDDTypeSpec; the object behind it need
    // not be a TypeSpec of this kernel.
    IDDTypeSpec* type() const { return type_.get(); }
    // Whether the component stored a type object of its own.
    bool freshType() const { return freshType_; }

private:
    // The kernel's starting state, kept apart from valid_ so that it is never mistaken for
    // something that was written.
    bool validInitial_ = true;
    Written<bool> valid_;
    Ptr<VarClassFlags> classes_;
    bool classesWritten_ = false;
    Written<std::string> label_, help_, unit_;
    FlagMap handling_;
    Written<Ptr<IDDItemRefList>> preEdit_, postEdit_, postRead_, postWrite_;
    Ptr<IDDTypeSpec> type_;
    // Needed beside type_, because a non-null type alone doesn't show who supplied it.
    bool freshType_ = false;
    friend class VarClassFlags;
};

// ---- commands ----------------------------------------------------------------

class DataItem final : public Object<DataItem, IDDDataItem>, public Base {
public:
    explicit DataItem(Context* ctx) : Base(ctx, "DataItem") {}
    // The type comes by pointer although it is an input, as do the positions of the Add methods.
    HRESULT ZEB_CALL put_ItemType(std::int32_t* type) noexcept override;
    HRESULT ZEB_CALL put_Constant(const Variant& value) noexcept override;
    HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept override;
    HRESULT ZEB_CALL put_Mask(std::int32_t mask) noexcept override;
    HRESULT ZEB_CALL put_IsIndex(Bool16 value) noexcept override;
    HRESULT ZEB_CALL put_IsInfo(Bool16 value) noexcept override;

    const Written<std::int32_t>& itemType() const { return itemType_; }
    const Written<std::int32_t>& mask() const { return mask_; }
    // Constant and reference are separate properties, each with its own written state; neither
    // clears the other by its storage, and itemType() is a third value, not one derived from them.
    const Written<Var>& constant() const { return constant_; }
    const Written<Ptr<IDDItemRef>>& reference() const { return ref_; }
    const Written<bool>& isIndex() const { return isIndex_; }
    const Written<bool>& isInfo() const { return isInfo_; }

private:
    Written<std::int32_t> itemType_, mask_;
    Written<Var> constant_;
    Written<Ptr<IDDItemRef>> ref_;
    Written<bool> isIndex_, isInfo_;
};

class DataItemList final : public Object<DataItemList, IDDDataItemList>, public Base {
public:
    explicit DataItemList(Context* ctx) : Base(ctx, "DataItemList") {}
    HRESULT ZEB_CALL Add(IDDDataItem* item, std::int32_t* position, std::int32_t* position2) noexcept override;

    // In list order, as ListStore placed the items; an item inserted at position 1 comes before
    // those added earlier.
    const std::vector<Ptr<IDDDataItem>>& items() const { return list_.items(); }

private:
    ListStore<IDDDataItem> list_;
};

class Transaction final : public Object<Transaction, IDDTransaction>, public Base {
public:
    explicit Transaction(Context* ctx) : Base(ctx, "Transaction") {}
    HRESULT ZEB_CALL put_Number(std::int16_t number) noexcept override;
    HRESULT ZEB_CALL putref_Request(IDDDataItemList* list) noexcept override;
    HRESULT ZEB_CALL get_Request(IDDDataItemList** out) noexcept override;
    HRESULT ZEB_CALL putref_Reply(IDDDataItemList* list) noexcept override;
    HRESULT ZEB_CALL get_Reply(IDDDataItemList** out) noexcept override;

    const Written<std::int16_t>& number() const { return number_; }
    // Null covers both a request list that was never assigned and one assigned as null. The same
    // holds for reply().
    IDDDataItemList* request() const { return request_.get(); }
    IDDDataItemList* reply() const { return reply_.get(); }

private:
    Written<std::int16_t> number_;
    Ptr<IDDDataItemList> request_, reply_;
};

class TransactionList final : public Object<TransactionList, IDDTransactionList>, public Base {
public:
    explicit TransactionList(Context* ctx) : Base(ctx, "TransactionList") {}
    HRESULT ZEB_CALL Add(IDDTransaction* transaction) noexcept override;
    // True when no transaction was added; it says nothing about whether the added ones have any
    // items.
    bool empty() const { return list_.items().empty(); }

    const std::vector<Ptr<IDDTransaction>>& items() const { return list_.items(); }

private:
    ListStore<IDDTransaction> list_;
};

class ResponseCode final : public Object<ResponseCode, IDDResponseCode>, public Base {
public:
    explicit ResponseCode(Context* ctx) : Base(ctx, "ResponseCode") {}
    HRESULT ZEB_CALL put_Code(std::int16_t code) noexcept override;
    HRESULT ZEB_CALL put_Type(std::int32_t type) noexcept override;
    HRESULT ZEB_CALL put_Description(Str text) noexcept override;
    HRESULT ZEB_CALL put_Help(Str text) noexcept override;

    // Code and type are optional separately: a response code can have one written without the
    // other.
    const Written<std::int16_t>& code() const { return code_; }
    const Written<std::int32_t>& type() const { return type_; }
    const Written<std::string>& description() const { return description_; }
    const Written<std::string>& help() const { return help_; }

private:
    Written<std::int16_t> code_;
    Written<std::int32_t> type_;
    Written<std::string> description_, help_;
};

class ResponseCodeList final : public Object<ResponseCodeList, IDDResponseCodeList>, public Base {
public:
    explicit ResponseCodeList(Context* ctx) : Base(ctx, "ResponseCodeList") {}
    HRESULT ZEB_CALL Add(IDDResponseCode* code) noexcept override;

    // Add takes no position, so the codes stay in the order of adding.
    const std::vector<Ptr<IDDResponseCode>>& items() const { return list_.items(); }

private:
    ListStore<IDDResponseCode> list_;
};

class HartCommand final : public Object<HartCommand, IDDHartCommand, IDDItem>, public ItemBase {
public:
    explicit HartCommand(Context* ctx);
    ZEB_REF_ITEM_VIEW
    HRESULT ZEB_CALL put_Number(std::int16_t number) noexcept override;
    HRESULT ZEB_CALL put_Operation(std::int32_t operation) noexcept override;
    // The interface has no way to assign a transaction list: the component fetches the one the
    // command holds and adds to it. The response codes differ, since putref_ResponseCodes replaces
    // their whole list.
    HRESULT ZEB_CALL get_Transactions(IDDTransactionList** out) noexcept override;
    HRESULT ZEB_CALL putref_ResponseCodes(IDDResponseCodeList* list) noexcept override;
    HRESULT ZEB_CALL get_ResponseCodes(IDDResponseCodeList** out) noexcept override;

    const Written<std::int16_t>& number() const { return number_; }
    const Written<std::int32_t>& operation() const { return operation_; }
    // Returns a reference, so transactions_ must never be null; the constructor has to create the
    // list.
    const TransactionList& transactions() const { return *transactions_; }
    const Written<Ptr<IDDResponseCodeList>>& responseCodes() const { return codes_; }

private:
    Written<std::int16_t> number_;
    Written<std::int32_t> operation_;
    Ptr<TransactionList> transactions_;
    Written<Ptr<IDDResponseCodeList>> codes_;
};

// ---- menus -------------------------------------------------------------------

class MenuItem final : public Object<MenuItem, IDDMenuItem>, public Base {
public:
    explicit MenuItem(Context* ctx) : Base(ctx, "MenuItem") {}
    HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept override;
    // Takes the index by pointer, unlike the put_Flag methods of the variable and output classes.
    HRESULT ZEB_CALL put_Qualifier(std::int32_t* index, Bool16 value) noexcept override;

    const Written<Ptr<IDDItemRef>>& reference() const { return ref_; }
    // Holds only the qualifiers that were written, including those written as false; use flagOf
    // for a plain yes or no.
    const FlagMap& qualifiers() const { return qualifiers_; }

private:
    Written<Ptr<IDDItemRef>> ref_;
    FlagMap qualifiers_;
};

class MenuItemList final : public Object<MenuItemList, IDDMenuItemList>, public Base {
public:
    explicit MenuItemList(Context* ctx) : Base(ctx, "MenuItemList") {}
    HRESULT ZEB_CALL Add(IDDMenuItem* item, std::int32_t* position, std::int32_t* position2) noexcept override;

    const std::vector<Ptr<IDDMenuItem>>& items() const { return list_.items(); }

private:
    ListStore<IDDMenuItem> list_;
};

class Menu final : public Object<Menu, IDDMenu, IDDItem>, public ItemBase {
public:
    explicit Menu(Context* ctx) : ItemBase(ctx, "Menu") {}
    ZEB_REF_ITEM_VIEW
    HRESULT ZEB_CALL put_Label(Str text) noexcept override;
    HRESULT ZEB_CALL putref_Items(IDDMenuItemList* list) noexcept override;
    HRESULT ZEB_CALL get_Items(IDDMenuItemList** out) noexcept override;

    const Written<std::string>& label() const { return label_; }
    // Tells a menu that never got an item list from one that was given an empty list.
    const Written<Ptr<IDDMenuItemList>>& entries() const { return items_; }

private:
    Written<std::string> label_;
    Written<Ptr<IDDMenuItemList>> items_;
};

// ---- methods -----------------------------------------------------------------

class MethodClassFlags final : public Object<MethodClassFlags, IDDMethodClassFlags>, public Base {
public:
    explicit MethodClassFlags(Context* ctx) : Base(ctx, "MethodClasses") {}
    // The index comes by pointer here, while VarClassFlags::put_Flag takes it by value, so the two
    // flag classes don't share an interface.
    HRESULT ZEB_CALL put_Flag(std::int32_t* index, Bool16 value) noexcept override;
    const FlagMap& flags() const { return flags_; }

private:
    FlagMap flags_;
};

class Method final : public Object<Method, IDDMethod, IDDItem>, public ItemBase {
public:
    explicit Method(Context* ctx);
    ZEB_REF_ITEM_VIEW
    HRESULT ZEB_CALL put_Label(Str text) noexcept override;
    HRESULT ZEB_CALL put_Help(Str text) noexcept override;
    HRESULT ZEB_CALL get_Classes(IDDMethodClassFlags** out) noexcept override;
    HRESULT ZEB_CALL put_Valid(Bool16 valid) noexcept override;
    HRESULT ZEB_CALL get_Valid(Bool16* out) noexcept override;
    // The same split as in Variable: this sets the starting state and leaves valid_ empty, so it
    // doesn't count as a write.
    void setValid(bool v) { validInitial_ = v; }

    const Written<std::string>& label() const { return label_; }
    const Written<std::string>& help() const { return help_; }
    // Relies on the constructor having created classes_; there is no null test.
    const FlagMap& classFlags() const { return classes_->flags(); }

private:
    Written<std::string> label_, help_;
    Ptr<MethodClassFlags> classes_;
    bool validInitial_ = true;
    Written<bool> valid_;
};

class StringBuffer final : public Object<StringBuffer, IDDStringBuffer>, public Base {
public:
    explicit StringBuffer(Context* ctx) : Base(ctx, "StringBuffer") {}
    HRESULT ZEB_CALL Dimension(std::int32_t size) noexcept override;
    HRESULT ZEB_CALL get_Text(BStr* out) noexcept override;
    HRESULT ZEB_CALL put_Text(Str text) noexcept override;
    HRESULT ZEB_CALL Element(std::int32_t index, std::uint8_t* value) noexcept override;

    // The dimensioned size, held apart from text_; it is not the length of the text.
    std::int32_t size() const { return size_; }
    // Can hold arbitrary bytes after putBytes, so a reader must not assume valid UTF-8. fmtText
    // copes with that by escaping the bytes that don't fit.
    const std::string& text() const { return text_; }
    // Bytes that are no text (a command's status bytes), kept as they are:
    // through put_Text they would be read as UTF-8, which they need not be.
    void putBytes(std::string_view bytes);

private:
    std::int32_t size_ = 0;
    std::string text_;
};

// Both interfaces work on the one items_ vector, so the keys and the count always describe the
// same entries.
class KeyedCollection final : public Object<KeyedCollection, IKeyedCollection, IKeyedCollectionKeys>, public Base {
public:
    explicit KeyedCollection(Context* ctx) : Base(ctx, "KeyedCollection") {}
    HRESULT ZEB_CALL Add(const Variant& item, Str key) noexcept override;
    HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept override;
    HRESULT ZEB_CALL get_Item(Str key, Variant* out) noexcept override;
    HRESULT ZEB_CALL get_Key(std::int32_t index, BStr* out) noexcept override;

    const std::vector<std::pair<std::string, Var>>& entries() const { return items_; }

private:
    // A vector and not a map, because get_Key numbers the entries in the order of adding, and a
    // map would sort them by key.
    std::vector<std::pair<std::string, Var>> items_;
};

// ---- relations, arrays, collections -----------------------------------------

class RefreshRelation final : public Object<RefreshRelation, IDDRefreshRelation, IDDItem>, public ItemBase {
public:
    explicit RefreshRelation(Context* ctx) : ItemBase(ctx, "Relation") {}
    ZEB_REF_ITEM_VIEW
    HRESULT ZEB_CALL putref_WatchList(IDDRefList* list) noexcept override;
    HRESULT ZEB_CALL get_WatchList(IDDRefList** out) noexcept override;
    HRESULT ZEB_CALL putref_UpdateList(IDDRefList* list) noexcept override;
    HRESULT ZEB_CALL get_UpdateList(IDDRefList** out) noexcept override;

    // Watch and update lists are recorded separately, so a relation can have one assigned and the
    // other still unwritten.
    const Written<Ptr<IDDRefList>>& watch() const { return watch_; }
    const Written<Ptr<IDDRefList>>& update() const { return update_; }

private:
    Written<Ptr<IDDRefList>> watch_, update_;
};

class ArrayElement final : public Object<ArrayElement, IDDArrayElement>, public Base {
public:
    explicit ArrayElement(Context* ctx) : Base(ctx, "ArrayElement") {}
    HRESULT ZEB_CALL put_Index(std::int16_t index) noexcept override;
    HRESULT ZEB_CALL get_Index(std::int16_t* out) noexcept override;
    HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept override;
    HRESULT ZEB_CALL put_Description(Str text) noexcept override;
    HRESULT ZEB_CALL put_Help(Str text) noexcept override;
    HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept override;
    // Returned by value, which is cheap for so small an optional; a later write doesn't change a
    // result already taken.
    Written<std::int16_t> index() const { return index_; }
    // Folds two cases into nullptr: never assigned, and assigned as null. Use reference() where
    // the difference matters. No reference is added to the result.
    IDDItemRef* target() const { return ref_ ? ref_->get() : nullptr; }

    const Written<Ptr<IDDItemRef>>& reference() const { return ref_; }
    const Written<std::string>& description() const { return description_; }
    const Written<std::string>& help() const { return help_; }

private:
    Written<std::int16_t> index_;
    Written<Ptr<IDDItemRef>> ref_;
    Written<std::string> description_, help_;
};

class ArrayElementList final : public Object<ArrayElementList, IDDArrayElementList>, public Base {
public:
    explicit ArrayElementList(Context* ctx) : Base(ctx, "ArrayElementList") {}
    HRESULT ZEB_CALL Add(IDDArrayElement* element, std::int32_t* position, std::int32_t* position2) noexcept override;
    HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept override;
    HRESULT ZEB_CALL get_Item(std::int32_t index, IDDArrayElement** out) noexcept override;
    // The order comes from how the elements were added, not from their own index property:
    // elements indexed 5 and 2, appended in that order, stay that way.
    const std::vector<Ptr<IDDArrayElement>>& items() const { return list_.items(); }

private:
    ListStore<IDDArrayElement> list_;
};

class ItemArray final : public Object<ItemArray, IDDItemArray, IDDItem>, public ItemBase {
public:
    explicit ItemArray(Context* ctx) : ItemBase(ctx, "Array") {}
    ZEB_REF_ITEM_VIEW
    HRESULT ZEB_CALL put_Help(Str text) noexcept override;
    HRESULT ZEB_CALL putref_Elements(IDDArrayElementList* list) noexcept override;
    HRESULT ZEB_CALL get_Elements(IDDArrayElementList** out) noexcept override;
    // Null both for an array without an assigned list and for one assigned null; elementList()
    // tells the two apart.
    IDDArrayElementList* elements() const { return elements_ ? elements_->get() : nullptr; }

    const Written<std::string>& help() const { return help_; }
    const Written<Ptr<IDDArrayElementList>>& elementList() const { return elements_; }

private:
    Written<std::string> help_;
    Written<Ptr<IDDArrayElementList>> elements_;
};

class Member final : public Object<Member, IDDMember>, public Base {
public:
    explicit Member(Context* ctx) : Base(ctx, "Member") {}
    HRESULT ZEB_CALL put_Name(Str name) noexcept override;
    HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept override;
    HRESULT ZEB_CALL put_Description(Str text) noexcept override;
    HRESULT ZEB_CALL put_Help(Str text) noexcept override;
    HRESULT ZEB_CALL get_Name(BStr* out) noexcept override;
    HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept override;
    // Optional, so a member can be in a list before a name was written; test it before use.
    const Written<std::string>& name() const { return name_; }
    // Like ArrayElement::target(): nullptr whether the reference is unwritten or null.
    IDDItemRef* target() const { return ref_ ? ref_->get() : nullptr; }

    const Written<Ptr<IDDItemRef>>& reference() const { return ref_; }
    const Written<std::string>& description() const { return description_; }
    const Written<std::string>& help() const { return help_; }

private:
    Written<std::string> name_, description_, help_;
    Written<Ptr<IDDItemRef>> ref_;
};

class MemberList final : public Object<MemberList, IDDMemberList>, public Base {
public:
    explicit MemberList(Context* ctx) : Base(ctx, "MemberList") {}
    HRESULT ZEB_CALL Add(IDDMember* member) noexcept override;
    HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept override;
    HRESULT ZEB_CALL get_Item(std::int32_t index, IDDMember** out) noexcept override;
    // Members stay in the order of adding, since Add takes no position.
    const std::vector<Ptr<IDDMember>>& items() const { return list_.items(); }

private:
    ListStore<IDDMember> list_;
};

class ItemCollection final : public Object<ItemCollection, IDDItemCollection, IDDItem>, public ItemBase {
public:
    // Tags show "Collection", as they show "Array" for ItemArray and "Relation" for
    // RefreshRelation, so a search for the class name finds none of them.
    explicit ItemCollection(Context* ctx) : ItemBase(ctx, "Collection") {}
    ZEB_REF_ITEM_VIEW
    HRESULT ZEB_CALL put_Label(Str text) noexcept override;
    HRESULT ZEB_CALL putref_Members(IDDMemberList* list) noexcept override;
    HRESULT ZEB_CALL get_Members(IDDMemberList** out) noexcept override;
    // Null for both an unassigned and a null list; memberList() keeps the difference.
    IDDMemberList* members() const { return members_ ? members_->get() : nullptr; }

    const Written<std::string>& label() const { return label_; }
    const Written<Ptr<IDDMemberList>>& memberList() const { return members_; }

private:
    Written<std::string> label_;
    Written<Ptr<IDDMemberList>> members_;
};

// Derives from Base and not from ItemBase, so it has no item reference and its tag normally shows
// the serial number.
class Picture final : public Object<Picture, IPicture>, public Base {
public:
    explicit Picture(Context* ctx) : Base(ctx, "Picture") {}
    HRESULT ZEB_CALL get_Width(std::int32_t* out) noexcept override;
    HRESULT ZEB_CALL get_Height(std::int32_t* out) noexcept override;
    HRESULT ZEB_CALL get_BitsPerPixel(std::int32_t* out) noexcept override;
    // The buffer belongs to the caller, who states its size in bytes.
    HRESULT ZEB_CALL GetPixels(std::uint8_t* buffer, std::uint32_t size) noexcept override;

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

private:
    std::int32_t width_ = 0, height_ = 0;
};

// Registers a factory for every kernel class with the runtime, in the
// apartment of the constructing thread, creating objects in the given
// context; revokes exactly these registrations on destruction, so that
// other kernels' classes stay as they are.
class ClassRegistration {
public:
    // ctx is kept for objects created later, so it has to outlive this registration.
    explicit ClassRegistration(Context* ctx);
    ~ClassRegistration();
    // Not copyable: two copies would hold the same cookies, and each would revoke them.
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

private:
    // What the registrations returned; they are kept because revoking needs them.
    std::vector<std::uint32_t> cookies_;
};

// Marks the kernel whose request runs on this thread: while it lives, the
// objects that the component creates belong to that kernel, even where
// another kernel on the same thread registered its classes later.
class ActiveContext {
public:
    // Makes ctx the current kernel and remembers the one before it. Because each instance restores
    // its predecessor, instances must end in the reverse order of their creation, which local
    // variables do by themselves.
    explicit ActiveContext(Context* ctx);
    ~ActiveContext();
    // A copy would restore the saved context a second time, possibly while another kernel is
    // active.
    ActiveContext(const ActiveContext&) = delete;
    ActiveContext& operator=(const ActiveContext&) = delete;
    // The innermost active kernel of this thread, or nullptr.
    static Context* current();

private:
    // The kernel that was active before this one, put back on destruction; null for the outermost.
    Context* saved_;
};

// A new object of one of the kernel's classes (nothing for another class).
Ptr<IUnknown> makeKernelObject(Context* ctx, const Guid& clsid);

// Creates one of our objects directly (kernel side).
template <class T, class... Args>
Ptr<T> make(Context* ctx, Args&&... args) {
    // The constructor runs before the object is registered, so a lookup from inside it does not
    // find the new object yet.
    Ptr<T> obj = makeObject<T>(ctx, std::forward<Args>(args)...);
    // Has to be the same pointer that QueryInterface gives for IID_IUnknown, since lookups search
    // for that one.
    IUnknown* id = obj->primary();
    // obj.get() is passed twice for two conversions: to Base*, which may shift the address, and to
    // void*, which keeps the T* that findTyped's callers cast back to.
    own::add(id, obj.get(), own::typeKey<T>(), obj.get());
    // Set only after add has succeeded: if add throws, identity_ is still null and ~Base doesn't
    // try to remove an entry that was never made.
    obj->setIdentity(id);
    return obj;
}

}  // namespace zeb::ref
