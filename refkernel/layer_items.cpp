// Proxies of the kernel and model objects, item references and lists, the
// item view and the variable family.
#include "refkernel/layer_call.h"

namespace zeb::ref::layer {

using Kind = I32;

// Each entry names a member and the kinds of its parameters in order; the digit of M0 to M4 must
// equal the number of kinds. The generated methods are marked override, so a wrong name or
// parameter type does not compile. A swap of ObjOut and ObjResult does compile, since both take
// I**, but it changes the record: ResolveVariable's line is added after the call and carries the
// tag of the object found, ResolveArray's is added before the call without one.
#define ZEB_LIST_IDDKernel(M0, M1, M2, M3, M4)                              \
    M2(ResolveVariable, ObjIn<IDDItemRef>, ObjResult<IDDVariable>)          \
    M2(ResolveArray, ObjIn<IDDItemRef>, ObjOut<IDDItemArray>)               \
    M2(ResolveCollection, ObjIn<IDDItemRef>, ObjOut<IDDItemCollection>)     \
    M3(ResolveElement, ObjIn<IDDItemArray>, ValueIn, ObjResult<IDDItem>)    \
    M3(ResolveMember, ObjIn<IDDItemCollection>, TextIn, ObjResult<IDDItem>) \
    M2(ResolveMethod, ObjIn<IDDItemRef>, ObjResult<IDDMethod>)
// Expands to the class Facet<IDDKernel> and the function make_IDDKernel, so the interface name
// must be a plain identifier that can be pasted. The real pointer passed to that function must
// already be counted: the constructor adds no reference, yet the destructor releases one.
ZEB_LAYER_PROXY(IDDKernel, ZEB_LIST_IDDKernel)

#define ZEB_LIST_IDDModelHost(M0, M1, M2, M3, M4) \
    M1(get_Items, ObjOut<IDDItemTable>)           \
    M1(get_Messages, ObjOut<IDDMessageList>)      \
    M3(MethodContext, ObjIn<IUnknown>, TextIn, ObjOut<IDDMethodContext>)
ZEB_LAYER_PROXY(IDDModelHost, ZEB_LIST_IDDModelHost)

#define ZEB_LIST_IDDItemTable(M0, M1, M2, M3, M4) \
    M1(Add, ObjIn<IDDItem>)                       \
    M2(Lookup, ObjIn<IDDItemRef>, ObjResult<IDDItem>)
ZEB_LAYER_PROXY(IDDItemTable, ZEB_LIST_IDDItemTable)

#define ZEB_LIST_IDDMessageList(M0, M1, M2, M3, M4) M1(Add, TextIn)
ZEB_LAYER_PROXY(IDDMessageList, ZEB_LIST_IDDMessageList)

#define ZEB_LIST_IDDItemRef(M0, M1, M2, M3, M4) \
    M2(Init, TextIn, Kind)                      \
    M1(get_Name, TextOut)                       \
    M1(get_Kind, Out<std::int32_t>)
ZEB_LAYER_PROXY(IDDItemRef, ZEB_LIST_IDDItemRef)

#define ZEB_LIST_IDDItemRefList(M0, M1, M2, M3, M4)                      \
    M3(Add, ObjIn<IDDItemRef>, InPtr<std::int32_t>, InPtr<std::int32_t>) \
    M1(get_Count, Out<std::int32_t>)                                     \
    M2(get_Item, I32, ObjOut<IDDItemRef>)
ZEB_LAYER_PROXY(IDDItemRefList, ZEB_LIST_IDDItemRefList)

#define ZEB_LIST_IDDRefList(M0, M1, M2, M3, M4) M1(Add, ObjIn<IDDItemRef>)
ZEB_LAYER_PROXY(IDDRefList, ZEB_LIST_IDDRefList)

#define ZEB_LIST_IDDItem(M0, M1, M2, M3, M4) \
    M1(get_Ref, ObjOut<IDDItemRef>)          \
    M1(get_AsVariable, ObjOut<IDDVariable>)  \
    M1(get_AsMethod, ObjOut<IDDMethod>)      \
    M1(get_AsArray, ObjOut<IDDItemArray>)    \
    M1(get_AsCollection, ObjOut<IDDItemCollection>)
ZEB_LAYER_PROXY(IDDItem, ZEB_LIST_IDDItem)

// ---- variables ----------------------------------------------------------------

// A variable's value, shown as its result ("****" for a secret variable).
struct VariableValue : ValueOut {
    // Hides the inherited false, so forward adds the line only after post has filled in the
    // result. A read that fails in the kernel still gets its line, without a result.
    static constexpr bool kAfter = true;
    // The inherited pre keeps an empty argument during capture, so the argument count matches on
    // replay while the value read stays out of the record.
    struct Slot : ValueOut::Slot {
        using ValueOut::Slot::Slot;
        // Hides the base post, which is not virtual; forward reaches this one because its tuple
        // holds the exact Slot type.
        void post(Layer& L, Line& l, HRESULT hr) {
            // After a failed call *p may hold nothing the kernel wrote, so it is not read then.
            if (l.text && p && succeeded(hr)) {
                // forward stored an IDDVariable pointer as void, so it must be cast back to that
                // exact type before the downcast. The downcast is unchecked and relies on the real
                // object being a Variable; this kind therefore fits members of IDDVariable only.
                auto* v = static_cast<const Variable*>(static_cast<const IDDVariable*>(l.self));
                // get_Value has no text argument to test, as Secret does, so the name comes from
                // the variable itself. Only the line is masked; the component still receives the
                // real value.
                l.result = isSecret(v->key().name) ? "****" : fmtArg(*p);
                // Set separately, so that a value whose text is empty still counts as a result.
                l.hasResult = true;
            }
            // Must run with recording off too, or an object inside the value would reach the
            // component unwrapped. It comes last because it replaces that object with a proxy,
            // while the line is to show the kernel's own. Objects handed out this way do not pass
            // through withhold, so nullCall leaves them alone.
            ValueOut::Slot::post(L, l, hr);
        }
    };
};

// Out shows nothing, so get_Flag's line has the number but not the answer. With capture on,
// put_Flag(3, flag) keeps 3 as the double 3.0 and replay casts it back, which is exact for every
// 32-bit integer.
#define ZEB_LIST_IDDVarClassFlags(M0, M1, M2, M3, M4) \
    M2(put_Flag, I32, Flag)                           \
    M2(get_Flag, I32, Out<Bool16>)
// The component gets this proxy from get_Classes of IDDVariable and can hand it back to
// putref_Classes of IDDBitEnumValue, where ObjIn unwraps it.
ZEB_LAYER_PROXY(IDDVarClassFlags, ZEB_LIST_IDDVarClassFlags)

#define ZEB_LIST_IDDEnumValue(M0, M1, M2, M3, M4) \
    M1(put_Value, I32)                            \
    M1(get_Value, Out<std::int32_t>)              \
    M1(put_Description, TextIn)                   \
    M1(get_Description, TextOut)                  \
    M1(put_Help, TextIn)
ZEB_LAYER_PROXY(IDDEnumValue, ZEB_LIST_IDDEnumValue)

#define ZEB_LIST_IDDOutputClass(M0, M1, M2, M3, M4) \
    M1(put_Kind, I32)                               \
    M2(put_Flag, I32, Flag)
ZEB_LAYER_PROXY(IDDOutputClass, ZEB_LIST_IDDOutputClass)

#define ZEB_LIST_IDDOutputClassList(M0, M1, M2, M3, M4) M1(Add, ObjIn<IDDOutputClass>)
ZEB_LAYER_PROXY(IDDOutputClassList, ZEB_LIST_IDDOutputClassList)

#define ZEB_LIST_IDDStatusClassSet(M0, M1, M2, M3, M4)  \
    M2(put_Flag, I32, Flag)                             \
    M1(putref_OutputClasses, ObjIn<IDDOutputClassList>) \
    M1(get_OutputClasses, ObjOut<IDDOutputClassList>)
ZEB_LAYER_PROXY(IDDStatusClassSet, ZEB_LIST_IDDStatusClassSet)

#define ZEB_LIST_IDDBitEnumValue(M0, M1, M2, M3, M4)   \
    M1(put_Mask, I32)                                  \
    M1(put_Description, TextIn)                        \
    M1(put_Help, TextIn)                               \
    M1(putref_Action, ObjIn<IDDItemRef>)               \
    M1(putref_Classes, ObjIn<IDDVarClassFlags>)        \
    M1(putref_StatusClasses, ObjIn<IDDStatusClassSet>) \
    M1(get_StatusClasses, ObjOut<IDDStatusClassSet>)
ZEB_LAYER_PROXY(IDDBitEnumValue, ZEB_LIST_IDDBitEnumValue)

#define ZEB_LIST_IDDValueList(M0, M1, M2, M3, M4) \
    M1(Add, ValueIn)                              \
    M1(get_Count, Out<std::int32_t>)
ZEB_LAYER_PROXY(IDDValueList, ZEB_LIST_IDDValueList)

#define ZEB_LIST_IDDTypeSpec(M0, M1, M2, M3, M4)     \
    M1(put_TypeCode, I32)                            \
    M1(get_TypeCode, Out<std::int32_t>)              \
    M1(put_Size, I16)                                \
    M1(put_ArithmeticOption, I16)                    \
    M1(put_ScalingFactor, ValueIn)                   \
    M1(put_DisplayFormat, TextIn)                    \
    M1(put_EditFormat, TextIn)                       \
    M2(put_MinValue, I32, ValueIn)                   \
    M2(put_MaxValue, I32, ValueIn)                   \
    M1(put_MaxEnumValue, I32)                        \
    M1(put_MaxBitMask, I32)                          \
    M2(get_EnumValue, I32, ObjResult<IDDEnumValue>)  \
    M2(AddEnumValue, I32, ObjIn<IDDEnumValue>)       \
    M2(AddBitEnumValue, I32, ObjIn<IDDBitEnumValue>) \
    M1(putref_IndexedArray, ObjIn<IDDItemArray>)     \
    M1(get_IndexedArray, ObjOut<IDDItemArray>)       \
    M1(putref_IndexValues, ObjIn<IDDValueList>)      \
    M1(get_IndexValues, ObjOut<IDDValueList>)
ZEB_LAYER_PROXY(IDDTypeSpec, ZEB_LIST_IDDTypeSpec)

#define ZEB_LIST_IDDVariable(M0, M1, M2, M3, M4)       \
    M1(putref_Ref, ObjIn<IDDItemRef>)                  \
    M1(get_Ref, ObjOut<IDDItemRef>)                    \
    M1(get_Item, ObjOut<IDDItem>)                      \
    M1(put_Valid, Flag)                                \
    M1(get_Valid, Out<Bool16>)                         \
    M1(get_Classes, ObjOut<IDDVarClassFlags>)          \
    M1(put_Label, TextIn)                              \
    M1(put_Help, TextIn)                               \
    M1(put_UnitText, TextIn)                           \
    M2(put_Handling, I32, Flag)                        \
    M1(putref_PreEditActions, ObjIn<IDDItemRefList>)   \
    M1(putref_PostEditActions, ObjIn<IDDItemRefList>)  \
    M1(putref_PostReadActions, ObjIn<IDDItemRefList>)  \
    M1(putref_PostWriteActions, ObjIn<IDDItemRefList>) \
    M1(get_TypeSpec, ObjResult<IDDTypeSpec>)           \
    M1(putref_TypeSpec, ObjIn<IDDTypeSpec>)            \
    M1(get_Value, VariableValue)
ZEB_LAYER_PROXY(IDDVariable, ZEB_LIST_IDDVariable)

}  // namespace zeb::ref::layer
