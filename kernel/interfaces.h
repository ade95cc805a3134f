// The kernel's object model as the component sees it.
//
// Properties follow one naming scheme: get_X reads (an object comes back with
// a reference the caller must release, a text as a BStr the caller frees),
// put_X writes a value, putref_X stores an object (nullptr stores nothing).
// Every member returns a result code; nothing else signals failure.
#pragma once

#include "kernel/abi.h"
#include "kernel/codes.h"

namespace zeb {

struct IDDItem;
struct IDDVariable;
struct IDDMethod;
struct IDDItemArray;
struct IDDItemCollection;
struct IDDMethodContext;

// A reference to an item: its name and kind code. The component makes a fresh
// one (through the kernel's class) for every registration, lookup and list
// entry; the kernel must keep what Init stored and answer it unchanged.
struct IDDItemRef : IUnknown {
    virtual HRESULT ZEB_CALL Init(Str name, std::int32_t kind) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Name(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Kind(std::int32_t* out) noexcept = 0;
};

// The command list, relation list, method action lists and abort list.
// A list of item references. Add with position 0 appends; with position 1 it
// puts the entry in front of the first one.
struct IDDItemRefList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDItemRef* ref, std::int32_t* position, std::int32_t* position2) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(std::int32_t index, IDDItemRef** out) noexcept = 0;  // 0-based
};

// The generic view of a registered item, as the item table holds it: its
// reference, and the item seen as a variable, method, item array or
// collection (the view of another kind fails).
struct IDDItem : IUnknown {
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_AsVariable(IDDVariable** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_AsMethod(IDDMethod** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_AsArray(IDDItemArray** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_AsCollection(IDDItemCollection** out) noexcept = 0;
};

// The kernel's table of registered items: Init… adds every item's view; the
// component looks items up by reference (name and kind).
struct IDDItemTable : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDItem* item) noexcept = 0;
    virtual HRESULT ZEB_CALL Lookup(IDDItemRef* ref, IDDItem** out) noexcept = 0;
};

// The diagnostic texts for the user: the component appends a text when a
// reference inside a command, menu or item array does not resolve.
struct IDDMessageList : IUnknown {
    virtual HRESULT ZEB_CALL Add(Str text) noexcept = 0;
};

// The kernel's component model, passed to every Init… and Compute… call: its
// item table, its message list, and the method context of a running method.
struct IDDModelHost : IUnknown {
    virtual HRESULT ZEB_CALL get_Items(IDDItemTable** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Messages(IDDMessageList** out) noexcept = 0;
    virtual HRESULT ZEB_CALL MethodContext(IUnknown* obj, Str name, IDDMethodContext** out) noexcept = 0;
};

// Resolution of items by reference, passed to every Compute… call: the
// component reads other variables' values through ResolveVariable (anew for
// every comparison) and binds array elements and collection members.
struct IDDKernel : IUnknown {
    virtual HRESULT ZEB_CALL ResolveVariable(IDDItemRef* ref, IDDVariable** out) noexcept = 0;
    virtual HRESULT ZEB_CALL ResolveArray(IDDItemRef* ref, IDDItemArray** out) noexcept = 0;
    virtual HRESULT ZEB_CALL ResolveCollection(IDDItemRef* ref, IDDItemCollection** out) noexcept = 0;
    // *out is nullptr (and the result S_OK) when the array has no such element.
    virtual HRESULT ZEB_CALL ResolveElement(IDDItemArray* array, const Variant& index, IDDItem** out) noexcept = 0;
    // *out is nullptr (and the result S_OK) when the collection has no such member.
    virtual HRESULT ZEB_CALL ResolveMember(IDDItemCollection* collection, Str name, IDDItem** out) noexcept = 0;
    virtual HRESULT ZEB_CALL ResolveMethod(IDDItemRef* ref, IDDMethod** out) noexcept = 0;
};

// ---- variables -------------------------------------------------------------

// A variable's class flags (by index): the categories the kernel files the
// variable under.
struct IDDVarClassFlags : IUnknown {
    virtual HRESULT ZEB_CALL put_Flag(std::int32_t index, Bool16 value) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Flag(std::int32_t index, Bool16* out) noexcept = 0;
};

// One row of an enumeration: its value, description and help.
struct IDDEnumValue : IUnknown {
    virtual HRESULT ZEB_CALL put_Value(std::int32_t value) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Value(std::int32_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Description(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Description(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
};

// One output class of a status bit: a kind and its flags.
struct IDDOutputClass : IUnknown {
    virtual HRESULT ZEB_CALL put_Kind(std::int32_t kind) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Flag(std::int32_t index, Bool16 value) noexcept = 0;
};

// The output classes of a bit-enumeration row's status classes.
struct IDDOutputClassList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDOutputClass* item) noexcept = 0;
};

// The status classes of a bit-enumeration row: flags and output classes.
struct IDDStatusClassSet : IUnknown {
    virtual HRESULT ZEB_CALL put_Flag(std::int32_t index, Bool16 value) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_OutputClasses(IDDOutputClassList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_OutputClasses(IDDOutputClassList** out) noexcept = 0;
};

// One row of a bit enumeration: its mask, texts, an action method, class
// flags and status classes.
struct IDDBitEnumValue : IUnknown {
    virtual HRESULT ZEB_CALL put_Mask(std::int32_t mask) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Description(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Action(IDDItemRef* method) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Classes(IDDVarClassFlags* classes) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_StatusClasses(IDDStatusClassSet* set) noexcept = 0;
    virtual HRESULT ZEB_CALL get_StatusClasses(IDDStatusClassSet** out) noexcept = 0;
};

// A list of values, e.g. the index values of an index variable.
struct IDDValueList : IUnknown {
    virtual HRESULT ZEB_CALL Add(const Variant& value) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept = 0;
};

// A variable's type: type code and size, scaling, display and edit formats,
// ranges, enumeration and bit-enumeration rows, and for index variables the
// item array and index values. Code-table variables' rows are read back
// through get_EnumValue.
struct IDDTypeSpec : IUnknown {
    virtual HRESULT ZEB_CALL put_TypeCode(std::int32_t code) noexcept = 0;
    virtual HRESULT ZEB_CALL get_TypeCode(std::int32_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Size(std::int16_t size) noexcept = 0;
    virtual HRESULT ZEB_CALL put_ArithmeticOption(std::int16_t option) noexcept = 0;
    virtual HRESULT ZEB_CALL put_ScalingFactor(const Variant& factor) noexcept = 0;
    virtual HRESULT ZEB_CALL put_DisplayFormat(Str format) noexcept = 0;
    virtual HRESULT ZEB_CALL put_EditFormat(Str format) noexcept = 0;
    virtual HRESULT ZEB_CALL put_MinValue(std::int32_t index, const Variant& value) noexcept = 0;
    virtual HRESULT ZEB_CALL put_MaxValue(std::int32_t index, const Variant& value) noexcept = 0;
    virtual HRESULT ZEB_CALL put_MaxEnumValue(std::int32_t value) noexcept = 0;
    virtual HRESULT ZEB_CALL put_MaxBitMask(std::int32_t mask) noexcept = 0;
    // Fails with ZEB_E_NOTFOUND when the type holds no row of that value.
    virtual HRESULT ZEB_CALL get_EnumValue(std::int32_t value, IDDEnumValue** out) noexcept = 0;
    virtual HRESULT ZEB_CALL AddEnumValue(std::int32_t value, IDDEnumValue* row) noexcept = 0;
    virtual HRESULT ZEB_CALL AddBitEnumValue(std::int32_t mask, IDDBitEnumValue* row) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_IndexedArray(IDDItemArray* array) noexcept = 0;
    virtual HRESULT ZEB_CALL get_IndexedArray(IDDItemArray** out) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_IndexValues(IDDValueList* values) noexcept = 0;
    virtual HRESULT ZEB_CALL get_IndexValues(IDDValueList** out) noexcept = 0;
};

// A variable: the component fills label, help, unit text, handling, validity,
// type and method action lists; the kernel holds its current value (Value).
struct IDDVariable : IUnknown {
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(IDDItem** out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Valid(Bool16 valid) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Valid(Bool16* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Classes(IDDVarClassFlags** out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Label(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL put_UnitText(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Handling(std::int32_t index, Bool16 value) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_PreEditActions(IDDItemRefList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_PostEditActions(IDDItemRefList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_PostReadActions(IDDItemRefList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_PostWriteActions(IDDItemRefList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_TypeSpec(IDDTypeSpec** out) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_TypeSpec(IDDTypeSpec* type) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Value(Variant* out) noexcept = 0;
};

// ---- commands --------------------------------------------------------------

// One field of a transaction's request or reply: a constant or a variable
// reference, with mask and index/info marks.
struct IDDDataItem : IUnknown {
    virtual HRESULT ZEB_CALL put_ItemType(std::int32_t* type) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Constant(const Variant& value) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Mask(std::int32_t mask) noexcept = 0;
    virtual HRESULT ZEB_CALL put_IsIndex(Bool16 value) noexcept = 0;
    virtual HRESULT ZEB_CALL put_IsInfo(Bool16 value) noexcept = 0;
};

// A transaction's request or reply fields; Add with position 1 places the
// field in front, so fields are added last first.
struct IDDDataItemList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDDataItem* item, std::int32_t* position, std::int32_t* position2) noexcept = 0;
};

// One transaction of a command: its number, request and reply fields.
struct IDDTransaction : IUnknown {
    virtual HRESULT ZEB_CALL put_Number(std::int16_t number) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Request(IDDDataItemList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Request(IDDDataItemList** out) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Reply(IDDDataItemList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Reply(IDDDataItemList** out) noexcept = 0;
};

// The transactions of a command.
struct IDDTransactionList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDTransaction* transaction) noexcept = 0;
};

// One response code of a command: code, type, description and help.
struct IDDResponseCode : IUnknown {
    virtual HRESULT ZEB_CALL put_Code(std::int16_t code) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Type(std::int32_t type) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Description(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
};

// The response codes of a command.
struct IDDResponseCodeList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDResponseCode* code) noexcept = 0;
};

// A HART command: number, operation, transactions and response codes, as
// the kernel uses them to talk to the device.
struct IDDHartCommand : IUnknown {
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(IDDItem** out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Number(std::int16_t number) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Operation(std::int32_t operation) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Transactions(IDDTransactionList** out) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_ResponseCodes(IDDResponseCodeList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_ResponseCodes(IDDResponseCodeList** out) noexcept = 0;
};

// ---- menus -----------------------------------------------------------------

// One entry of a menu: the item it shows and its qualifiers.
struct IDDMenuItem : IUnknown {
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Qualifier(std::int32_t* index, Bool16 value) noexcept = 0;
};

// The entries of a menu, appended in order (position 0).
struct IDDMenuItemList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDMenuItem* item, std::int32_t* position, std::int32_t* position2) noexcept = 0;
};

// A menu: its label and entries.
struct IDDMenu : IUnknown {
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(IDDItem** out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Label(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Items(IDDMenuItemList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Items(IDDMenuItemList** out) noexcept = 0;
};

// ---- methods ---------------------------------------------------------------

// A method's class flags (by index).
struct IDDMethodClassFlags : IUnknown {
    virtual HRESULT ZEB_CALL put_Flag(std::int32_t* index, Bool16 value) noexcept = 0;
};

// A method: label, help, class flags and validity; its body runs through
// ExecuteMethodBody.
struct IDDMethod : IUnknown {
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(IDDItem** out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Label(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Classes(IDDMethodClassFlags** out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Valid(Bool16 valid) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Valid(Bool16* out) noexcept = 0;
};

// The status buffer of Send (a method-local character array).
// A method-local character array.
struct IDDStringBuffer : IUnknown {
    virtual HRESULT ZEB_CALL Dimension(std::int32_t size) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Text(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Text(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL Element(std::int32_t index, std::uint8_t* value) noexcept = 0;
};

// Keyed values: what GetCompilerAttrs returns and a method's locals.
// The generic keyed collection (compiler attributes, method locals).
struct IKeyedCollection : IUnknown {
    virtual HRESULT ZEB_CALL Add(const Variant& item, Str key) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept = 0;
    // Fails with ZEB_E_NOTFOUND for a key that is not held.
    virtual HRESULT ZEB_CALL get_Item(Str key, Variant* out) noexcept = 0;
};

// The running method's link to the kernel (from IDDModelHost::MethodContext):
// the builtins through which a method body reads and stores variables, sends
// commands and transactions, shows texts, prompts for values, keeps its abort
// list and asks whether the user aborted.
struct IDDMethodContext : IUnknown {
    virtual HRESULT ZEB_CALL QueryAbort(Bool16* aborted) noexcept = 0;
    virtual HRESULT ZEB_CALL get_AbortMethods(IDDItemRefList** out) noexcept = 0;
    virtual HRESULT ZEB_CALL SetStatusMask(std::int32_t mask, std::int32_t action) noexcept = 0;
    virtual HRESULT ZEB_CALL SetCodeAction(std::int32_t action) noexcept = 0;
    virtual HRESULT ZEB_CALL SetSecondStatusMask(std::int32_t mask, std::int32_t action) noexcept = 0;
    virtual HRESULT ZEB_CALL SetSecondCodeAction(std::int32_t action) noexcept = 0;
    virtual HRESULT ZEB_CALL Acknowledge(Str text, const Variant& ids, std::int32_t* result) noexcept = 0;
    virtual HRESULT ZEB_CALL AddAbortMethod(Str methodName, Bool16* ok) noexcept = 0;
    virtual HRESULT ZEB_CALL AssignFloat(Str variableName, float value, Bool16* ok) noexcept = 0;
    virtual HRESULT ZEB_CALL PutInteger(Str variableName, std::int16_t value, Bool16* ok) noexcept = 0;
    virtual HRESULT ZEB_CALL AssignInteger(Str variableName, std::int16_t value, Bool16* ok) noexcept = 0;
    virtual HRESULT ZEB_CALL AssignVariable(Str destinationName, Str sourceName, Bool16* ok) noexcept = 0;
    virtual HRESULT ZEB_CALL IntegerValue(Str variableName, std::int16_t* value) noexcept = 0;
    virtual HRESULT ZEB_CALL StatusValue(Str variableName, std::int16_t* value) noexcept = 0;
    virtual HRESULT ZEB_CALL FloatValue(Str variableName, double* value) noexcept = 0;
    virtual HRESULT ZEB_CALL SetFloatValue(double value, double* result) noexcept = 0;
    virtual HRESULT ZEB_CALL PromptValue(Str prompt, const Variant& ids, Str variableName,
                                         std::int32_t* result) noexcept = 0;
    virtual HRESULT ZEB_CALL Send(std::int16_t commandNumber, IDDStringBuffer* status,
                                  std::int32_t* result) noexcept = 0;
    virtual HRESULT ZEB_CALL SendCommand(std::int16_t commandNumber, std::int32_t* result) noexcept = 0;
    virtual HRESULT ZEB_CALL SendTransaction(std::int16_t commandNumber, std::int16_t transaction,
                                             std::int32_t* result) noexcept = 0;
    virtual HRESULT ZEB_CALL DisplayResponseStatus(std::int16_t commandNumber, std::int16_t code) noexcept = 0;
    virtual HRESULT ZEB_CALL SaveValues(std::int32_t* result) noexcept = 0;
    virtual HRESULT ZEB_CALL LocalText(Str text, BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL BindLocals(IKeyedCollection** locals) noexcept = 0;
};

// A second interface of the method context (a version number).
// The context's second interface; the bodies ask for it and never call it.
struct IDDMethodContextEx : IUnknown {
    virtual HRESULT ZEB_CALL get_Version(std::int32_t* out) noexcept = 0;
};

// ---- refresh relations -----------------------------------------------------

// The watch list or update list of a refresh relation.
struct IDDRefList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDItemRef* ref) noexcept = 0;
};

// A refresh relation: when a variable of the watch list changes, the kernel
// reads the variables of the update list again.
struct IDDRefreshRelation : IUnknown {
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(IDDItem** out) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_WatchList(IDDRefList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_WatchList(IDDRefList** out) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_UpdateList(IDDRefList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_UpdateList(IDDRefList** out) noexcept = 0;
};

// ---- item arrays and collections ---------------------------------------------

// One element of an item array: its index, the item it names, its texts.
struct IDDArrayElement : IUnknown {
    virtual HRESULT ZEB_CALL put_Index(std::int16_t index) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Index(std::int16_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Description(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
    // The kernel reads the element's item (nothing when none was set).
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
};

// The elements of an item array; the kernel reads them to resolve elements.
struct IDDArrayElementList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDArrayElement* element, std::int32_t* position,
                                 std::int32_t* position2) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(std::int32_t index, IDDArrayElement** out) noexcept = 0;  // 0-based
};

// An item array: a parameter table whose elements name items by index.
struct IDDItemArray : IUnknown {
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(IDDItem** out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Elements(IDDArrayElementList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Elements(IDDArrayElementList** out) noexcept = 0;
};

// One member of a collection: its name, the item it names, its texts.
struct IDDMember : IUnknown {
    virtual HRESULT ZEB_CALL put_Name(Str name) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Description(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
    // What the kernel reads to resolve a member (the component never does).
    virtual HRESULT ZEB_CALL get_Name(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
};

// The members of a collection.
struct IDDMemberList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDMember* member) noexcept = 0;
    // What the kernel reads to resolve a member (the component never does).
    virtual HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(std::int32_t index, IDDMember** out) noexcept = 0;  // 0-based
};

// A collection: a label and named members.
struct IDDItemCollection : IUnknown {
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(IDDItem** out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Label(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Members(IDDMemberList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Members(IDDMemberList** out) noexcept = 0;
};

// ---- pictures --------------------------------------------------------------

// An icon of the identity class (DeviceIcon, ManufacturerIcon).
// A bitmap: rows top to bottom, pixels as blue, green, red bytes (24 bits per
// pixel), no padding.
struct IPicture : IUnknown {
    virtual HRESULT ZEB_CALL get_Width(std::int32_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Height(std::int32_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_BitsPerPixel(std::int32_t* out) noexcept = 0;
    // Copies the pixels into buffer (size bytes at least width*height*3).
    virtual HRESULT ZEB_CALL GetPixels(std::uint8_t* buffer, std::uint32_t size) noexcept = 0;
};

// ---- the component's own interfaces -------------------------------------------

// The component's data model (class DDDataModel): GetCompilerAttrs; the
// Init… members, which register the items of one kind each; the Compute…
// members, which fill the kernel's object of one item by name (names no
// handler knows leave it unchanged); and ExecuteMethodBody, which runs one
// method body.
struct IDDDataModel : IUnknown {
    virtual HRESULT ZEB_CALL GetCompilerAttrs(IKeyedCollection** out) noexcept = 0;
    virtual HRESULT ZEB_CALL InitVariables(IDDModelHost* model, IDDItemRefList* commands,
                                           IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitCommands(IDDModelHost* model, IDDItemRefList* commands,
                                          IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitCollections(IDDModelHost* model, IDDItemRefList* commands,
                                             IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitMenus(IDDModelHost* model, IDDItemRefList* commands,
                                       IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitEditDisplays(IDDModelHost* model, IDDItemRefList* commands,
                                              IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitMethods(IDDModelHost* model, IDDItemRefList* commands,
                                         IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitRelations(IDDModelHost* model, IDDItemRefList* commands,
                                           IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitArrays(IDDModelHost* model, IDDItemRefList* commands,
                                        IDDItemRefList* relations) noexcept = 0;
    // Obj comes in holding the kernel's object and goes out holding the result
    // (the same object for every handler of this description).
    virtual HRESULT ZEB_CALL ComputeArrayAttrs(IDDKernel* kernel, IDDModelHost* model, Str name,
                                               IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeCmdAttrs(IDDKernel* kernel, IDDModelHost* model, Str name,
                                             IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeCollectionAttrs(IDDKernel* kernel, IDDModelHost* model, Str name,
                                                    IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeEditDisplayAttrs(IDDKernel* kernel, IDDModelHost* model, Str name,
                                                     IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeMenuAttrs(IDDKernel* kernel, IDDModelHost* model, Str name,
                                              IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeMethodAttrs(IDDKernel* kernel, IDDModelHost* model, Str name,
                                                IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeRefreshSpecifier(IDDKernel* kernel, IDDModelHost* model, Str name,
                                                     IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeUnitSpecifier(IDDKernel* kernel, IDDModelHost* model, Str name,
                                                  IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeVarAttrs(IDDKernel* kernel, IDDModelHost* model, Str name,
                                             IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeWriteAsOneSpecifier(IDDKernel* kernel, IDDModelHost* model, Str name,
                                                        IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ExecuteMethodBody(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj,
                                               Bool16* inAbort) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeMethodValidity(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj,
                                                   Bool16* valid) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeVarType(IDDKernel* kernel, IDDModelHost* model, Str name,
                                            IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeVarValidity(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj,
                                                Bool16* valid) noexcept = 0;
};

// The Init… members of IDDDataModel, in the order a kernel calls them once
// the data model is created: X(Member) for each.
#define ZEB_DATA_MODEL_INITS(X) \
    X(InitVariables)            \
    X(InitCommands)             \
    X(InitCollections)          \
    X(InitMenus)                \
    X(InitEditDisplays)         \
    X(InitMethods)              \
    X(InitRelations)            \
    X(InitArrays)

// The component's identity (class KernelInformation): names, version,
// folder, icons and the menus behind the kernel's standard menu commands.
struct IKernelInformation : IUnknown {
    virtual HRESULT ZEB_CALL get_ServerName(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_ServerPath(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_ExtMenuEntry(std::int32_t index, BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_StdMenuEntry(std::int32_t menuId, BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_ExternalHelpFile(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_DeviceDescription(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_DeviceName(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_DeviceIcon(IPicture** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_ManufacturerName(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_ManufacturerIcon(IPicture** out) noexcept = 0;
    // Name and Description are texts passed by reference: the member may
    // replace them (freeing the old text); this description never does.
    virtual HRESULT ZEB_CALL GetExtMenuDescription(std::int32_t index, std::int32_t* applicationId, BStr* name,
                                                   BStr* description) noexcept = 0;
    virtual HRESULT ZEB_CALL get_LocalVersion(BStr* out) noexcept = 0;
};

}  // namespace zeb
