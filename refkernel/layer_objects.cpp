// Proxies of the command, menu, method, relation, array and collection
// families and of the method context.
#include "refkernel/layer_call.h"
#include "refkernel/method_context.h"

namespace zeb::ref::layer {

using Pos = InPtr<std::int32_t>;

// ---- commands ---------------------------------------------------------------------

#define ZEB_LIST_IDDDataItem(M0, M1, M2, M3, M4) \
    M1(put_ItemType, InPtr<std::int32_t>)        \
    M1(put_Constant, ValueIn)                    \
    M1(putref_Ref, ObjIn<IDDItemRef>)            \
    M1(put_Mask, I32)                            \
    M1(put_IsIndex, Flag)                        \
    M1(put_IsInfo, Flag)
// A list macro names an interface's methods once, and ZEB_LAYER_PROXY receives the list together
// with the interface. The digit in M0 to M4 is the number of argument types that follow the method
// name, so M1(put_Mask, I32) has one argument and M3(Add, ObjIn<IDDMenuItem>, Pos, Pos) has three;
// none of the lists here uses M0. The types stand in the order of the method's own parameters:
// put_Qualifier(std::int32_t* index, Bool16 value) becomes M2(put_Qualifier, InPtr<std::int32_t>,
// Flag). A change to a method's parameters therefore needs the digit and the types changed
// together.
ZEB_LAYER_PROXY(IDDDataItem, ZEB_LIST_IDDDataItem)

#define ZEB_LIST_IDDDataItemList(M0, M1, M2, M3, M4) M3(Add, ObjIn<IDDDataItem>, Pos, Pos)
ZEB_LAYER_PROXY(IDDDataItemList, ZEB_LIST_IDDDataItemList)

#define ZEB_LIST_IDDTransaction(M0, M1, M2, M3, M4) \
    M1(put_Number, I16)                             \
    M1(putref_Request, ObjIn<IDDDataItemList>)      \
    M1(get_Request, ObjOut<IDDDataItemList>)        \
    M1(putref_Reply, ObjIn<IDDDataItemList>)        \
    M1(get_Reply, ObjOut<IDDDataItemList>)
ZEB_LAYER_PROXY(IDDTransaction, ZEB_LIST_IDDTransaction)

#define ZEB_LIST_IDDTransactionList(M0, M1, M2, M3, M4) M1(Add, ObjIn<IDDTransaction>)
ZEB_LAYER_PROXY(IDDTransactionList, ZEB_LIST_IDDTransactionList)

#define ZEB_LIST_IDDResponseCode(M0, M1, M2, M3, M4) \
    M1(put_Code, I16)                                \
    M1(put_Type, I32)                                \
    M1(put_Description, TextIn)                      \
    M1(put_Help, TextIn)
ZEB_LAYER_PROXY(IDDResponseCode, ZEB_LIST_IDDResponseCode)

#define ZEB_LIST_IDDResponseCodeList(M0, M1, M2, M3, M4) M1(Add, ObjIn<IDDResponseCode>)
ZEB_LAYER_PROXY(IDDResponseCodeList, ZEB_LIST_IDDResponseCodeList)

#define ZEB_LIST_IDDHartCommand(M0, M1, M2, M3, M4)      \
    M1(putref_Ref, ObjIn<IDDItemRef>)                    \
    M1(get_Ref, ObjOut<IDDItemRef>)                      \
    M1(get_Item, ObjOut<IDDItem>)                        \
    M1(put_Number, I16)                                  \
    M1(put_Operation, I32)                               \
    M1(get_Transactions, ObjOut<IDDTransactionList>)     \
    M1(putref_ResponseCodes, ObjIn<IDDResponseCodeList>) \
    M1(get_ResponseCodes, ObjOut<IDDResponseCodeList>)
ZEB_LAYER_PROXY(IDDHartCommand, ZEB_LIST_IDDHartCommand)

// ---- menus ------------------------------------------------------------------------

#define ZEB_LIST_IDDMenuItem(M0, M1, M2, M3, M4) \
    M1(putref_Ref, ObjIn<IDDItemRef>)            \
    M2(put_Qualifier, InPtr<std::int32_t>, Flag)
ZEB_LAYER_PROXY(IDDMenuItem, ZEB_LIST_IDDMenuItem)

#define ZEB_LIST_IDDMenuItemList(M0, M1, M2, M3, M4) M3(Add, ObjIn<IDDMenuItem>, Pos, Pos)
ZEB_LAYER_PROXY(IDDMenuItemList, ZEB_LIST_IDDMenuItemList)

#define ZEB_LIST_IDDMenu(M0, M1, M2, M3, M4) \
    M1(putref_Ref, ObjIn<IDDItemRef>)        \
    M1(get_Ref, ObjOut<IDDItemRef>)          \
    M1(get_Item, ObjOut<IDDItem>)            \
    M1(put_Label, TextIn)                    \
    M1(putref_Items, ObjIn<IDDMenuItemList>) \
    M1(get_Items, ObjOut<IDDMenuItemList>)
ZEB_LAYER_PROXY(IDDMenu, ZEB_LIST_IDDMenu)

// ---- methods ----------------------------------------------------------------------

#define ZEB_LIST_IDDMethodClassFlags(M0, M1, M2, M3, M4) M2(put_Flag, InPtr<std::int32_t>, Flag)
ZEB_LAYER_PROXY(IDDMethodClassFlags, ZEB_LIST_IDDMethodClassFlags)

#define ZEB_LIST_IDDMethod(M0, M1, M2, M3, M4)   \
    M1(putref_Ref, ObjIn<IDDItemRef>)            \
    M1(get_Ref, ObjOut<IDDItemRef>)              \
    M1(get_Item, ObjOut<IDDItem>)                \
    M1(put_Label, TextIn)                        \
    M1(put_Help, TextIn)                         \
    M1(get_Classes, ObjOut<IDDMethodClassFlags>) \
    M1(put_Valid, Flag)                          \
    M1(get_Valid, Out<Bool16>)
ZEB_LAYER_PROXY(IDDMethod, ZEB_LIST_IDDMethod)

#define ZEB_LIST_IDDStringBuffer(M0, M1, M2, M3, M4) \
    M1(Dimension, I32)                               \
    M1(get_Text, TextOut)                            \
    M1(put_Text, TextIn)                             \
    M2(Element, I32, Out<std::uint8_t>)
ZEB_LAYER_PROXY(IDDStringBuffer, ZEB_LIST_IDDStringBuffer)

#define ZEB_LIST_IKeyedCollection(M0, M1, M2, M3, M4) \
    M2(Add, ValueIn, TextIn)                          \
    M1(get_Count, Out<std::int32_t>)                  \
    M2(get_Item, TextIn, ValueOut)
ZEB_LAYER_PROXY(IKeyedCollection, ZEB_LIST_IKeyedCollection)

// The value of SetFloatValue: secret when the running action's variable is.
struct ActionValue : F64 {
    // Takes its constructors and the held number v from F64::Slot and declares just its own pre.
    // SetFloatValue has no argument that names a variable, so the slot cannot judge secrecy from
    // the arguments of the call; it has to ask the called object, which it reaches through the
    // line.
    struct Slot : F64::Slot {
        using F64::Slot::Slot;
        // Serves two independent consumers: the text of the line, when l.text is set, and the list
        // of kept arguments, when l.keep is set. Either can be on without the other, so neither
        // branch may rely on work done in the other one.
        void pre(Line& l) {
            // MethodContext has several bases, so the pointer goes first to the IDDMethodContext
            // it was called through and from there down to the class, which lets the compiler
            // adjust the address. Neither cast checks anything at run time: l.self must be the
            // IDDMethodContext part of a real MethodContext, or c points at the wrong object.
            auto* c = static_cast<const MethodContext*>(static_cast<const IDDMethodContext*>(l.self));
            // The decision is made at the time of the call, from the action variable that the
            // run's options name at that moment. With a secret action variable both 1.5 and
            // 123456.0 appear as the same four asterisks, so the text gives away neither the
            // digits nor their number; otherwise fmtArg formats v.
            if (l.text) l.show(c->actionIsSecret() ? "****" : fmtArg(v));
            // The kept argument holds the number itself and not its text, so the mask chosen above
            // has no effect on it. Code that prints kept arguments has to decide about masking on
            // its own.
            if (l.keep) {
                Arg a;
                // The type tag and the member that holds the value belong together: Real goes with
                // d. A slot for another kind of value would have to set both to match.
                a.type = Arg::Real;
                a.d = v;
                l.keepArg(std::move(a));
            }
        }
    };
};

using Result = Out<std::int32_t>;
using Ok = Out<Bool16>;

// The largest list here, and one where the wrapper types carry meaning. The new values of
// AssignFloat, PutInteger and AssignInteger are wrapped in Secret and stand right after the name
// of their variable, while SetFloatValue uses ActionValue because its variable comes from the run.
// Result and Ok stand last, at the place of the out parameter that the builtin fills. The widths
// follow the interface: float for AssignFloat, double for SetFloatValue and FloatValue, 16 bits
// for the integer builtins. BindLocals takes a pointer to an interface pointer, hence ObjInOut.
#define ZEB_LIST_IDDMethodContext(M0, M1, M2, M3, M4)   \
    M1(QueryAbort, FlagShown)                           \
    M1(get_AbortMethods, ObjOut<IDDItemRefList>)        \
    M2(SetStatusMask, I32, I32)                         \
    M1(SetCodeAction, I32)                              \
    M2(SetSecondStatusMask, I32, I32)                   \
    M1(SetSecondCodeAction, I32)                        \
    M3(Acknowledge, TextIn, ValueIn, Result)            \
    M2(AddAbortMethod, TextIn, Ok)                      \
    M3(AssignFloat, TextIn, Secret<float>, Ok)          \
    M3(PutInteger, TextIn, Secret<std::int16_t>, Ok)    \
    M3(AssignInteger, TextIn, Secret<std::int16_t>, Ok) \
    M3(AssignVariable, TextIn, TextIn, Ok)              \
    M2(IntegerValue, TextIn, Out<std::int16_t>)         \
    M2(StatusValue, TextIn, Out<std::int16_t>)          \
    M2(FloatValue, TextIn, Out<double>)                 \
    M2(SetFloatValue, ActionValue, Out<double>)         \
    M4(PromptValue, TextIn, ValueIn, TextIn, Result)    \
    M3(Send, I16, ObjIn<IDDStringBuffer>, Result)       \
    M2(SendCommand, I16, Result)                        \
    M3(SendTransaction, I16, I16, Result)               \
    M2(DisplayResponseStatus, I16, I16)                 \
    M1(SaveValues, Result)                              \
    M2(LocalText, TextIn, TextOut)                      \
    M1(BindLocals, ObjInOut<IKeyedCollection>)
// ActionValue may stand in this list alone, since its slot casts the called object to
// MethodContext by way of IDDMethodContext. The list for IDDMethodContextEx below is separate
// although MethodContext implements both interfaces: a proxy is made per interface, not per class.
ZEB_LAYER_PROXY(IDDMethodContext, ZEB_LIST_IDDMethodContext)

#define ZEB_LIST_IDDMethodContextEx(M0, M1, M2, M3, M4) M1(get_Version, Out<std::int32_t>)
ZEB_LAYER_PROXY(IDDMethodContextEx, ZEB_LIST_IDDMethodContextEx)

// ---- relations, arrays, collections -------------------------------------------------

#define ZEB_LIST_IDDRefreshRelation(M0, M1, M2, M3, M4) \
    M1(putref_Ref, ObjIn<IDDItemRef>)                   \
    M1(get_Ref, ObjOut<IDDItemRef>)                     \
    M1(get_Item, ObjOut<IDDItem>)                       \
    M1(putref_WatchList, ObjIn<IDDRefList>)             \
    M1(get_WatchList, ObjOut<IDDRefList>)               \
    M1(putref_UpdateList, ObjIn<IDDRefList>)            \
    M1(get_UpdateList, ObjOut<IDDRefList>)
ZEB_LAYER_PROXY(IDDRefreshRelation, ZEB_LIST_IDDRefreshRelation)

#define ZEB_LIST_IDDArrayElement(M0, M1, M2, M3, M4) \
    M1(put_Index, I16)                               \
    M1(get_Index, Out<std::int16_t>)                 \
    M1(putref_Ref, ObjIn<IDDItemRef>)                \
    M1(put_Description, TextIn)                      \
    M1(put_Help, TextIn)                             \
    M1(get_Ref, ObjOut<IDDItemRef>)
ZEB_LAYER_PROXY(IDDArrayElement, ZEB_LIST_IDDArrayElement)

#define ZEB_LIST_IDDArrayElementList(M0, M1, M2, M3, M4) \
    M3(Add, ObjIn<IDDArrayElement>, Pos, Pos)            \
    M1(get_Count, Out<std::int32_t>)                     \
    M2(get_Item, I32, ObjOut<IDDArrayElement>)
ZEB_LAYER_PROXY(IDDArrayElementList, ZEB_LIST_IDDArrayElementList)

#define ZEB_LIST_IDDItemArray(M0, M1, M2, M3, M4)   \
    M1(putref_Ref, ObjIn<IDDItemRef>)               \
    M1(get_Ref, ObjOut<IDDItemRef>)                 \
    M1(get_Item, ObjOut<IDDItem>)                   \
    M1(put_Help, TextIn)                            \
    M1(putref_Elements, ObjIn<IDDArrayElementList>) \
    M1(get_Elements, ObjOut<IDDArrayElementList>)
ZEB_LAYER_PROXY(IDDItemArray, ZEB_LIST_IDDItemArray)

#define ZEB_LIST_IDDMember(M0, M1, M2, M3, M4) \
    M1(put_Name, TextIn)                       \
    M1(putref_Ref, ObjIn<IDDItemRef>)          \
    M1(put_Description, TextIn)                \
    M1(put_Help, TextIn)                       \
    M1(get_Name, TextOut)                      \
    M1(get_Ref, ObjOut<IDDItemRef>)
ZEB_LAYER_PROXY(IDDMember, ZEB_LIST_IDDMember)

#define ZEB_LIST_IDDMemberList(M0, M1, M2, M3, M4) \
    M1(Add, ObjIn<IDDMember>)                      \
    M1(get_Count, Out<std::int32_t>)               \
    M2(get_Item, I32, ObjOut<IDDMember>)
ZEB_LAYER_PROXY(IDDMemberList, ZEB_LIST_IDDMemberList)

#define ZEB_LIST_IDDItemCollection(M0, M1, M2, M3, M4) \
    M1(putref_Ref, ObjIn<IDDItemRef>)                  \
    M1(get_Ref, ObjOut<IDDItemRef>)                    \
    M1(get_Item, ObjOut<IDDItem>)                      \
    M1(put_Label, TextIn)                              \
    M1(putref_Members, ObjIn<IDDMemberList>)           \
    M1(get_Members, ObjOut<IDDMemberList>)
ZEB_LAYER_PROXY(IDDItemCollection, ZEB_LIST_IDDItemCollection)

}  // namespace zeb::ref::layer
