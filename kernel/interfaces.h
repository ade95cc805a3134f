// The kernel's object model as the component sees it.
//
// Properties follow one naming scheme: get_X reads (an object comes back with
// a reference the caller must release, a text as a BStr the caller frees),
// put_X writes a value, putref_X stores an object (nullptr stores nothing).
// Every member returns a result code; nothing else signals failure.
#pragma once

#include "kernel/abi.h"

namespace zeb {

struct IDDItem;
struct IDDVariable;
struct IDDMethod;
struct IDDItemArray;
struct IDDItemCollection;
struct IDDMethodContext;

// Item kind codes.
enum ItemKind : std::int32_t {
    kKindVariable = 0,
    kKindCommand = 1,
    kKindMenu = 2,
    kKindEditDisplay = 3,
    kKindMethod = 4,
    kKindRelation = 5,
    kKindArray = 8,
    kKindCollection = 9,
};

struct IDDItemRef : IUnknown {
    virtual HRESULT ZEB_CALL Init(Str name, std::int32_t kind) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Name(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Kind(std::int32_t* out) noexcept = 0;
};

// A list of item references. Add with position 0 appends; with position 1 it
// puts the entry in front of the first one.
struct IDDItemRefList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDItemRef* ref, std::int32_t* position, std::int32_t* position2) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(std::int32_t index, IDDItemRef** out) noexcept = 0;  // 0-based
};

struct IDDItem : IUnknown {
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_AsVariable(IDDVariable** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_AsMethod(IDDMethod** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_AsArray(IDDItemArray** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_AsCollection(IDDItemCollection** out) noexcept = 0;
};

struct IDDItemTable : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDItem* item) noexcept = 0;
    virtual HRESULT ZEB_CALL Lookup(IDDItemRef* ref, IDDItem** out) noexcept = 0;
};

struct IDDMessageList : IUnknown {
    virtual HRESULT ZEB_CALL Add(Str text) noexcept = 0;
};

struct IDDModelHost : IUnknown {
    virtual HRESULT ZEB_CALL get_Items(IDDItemTable** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Messages(IDDMessageList** out) noexcept = 0;
    virtual HRESULT ZEB_CALL MethodContext(IUnknown* obj, Str name, IDDMethodContext** out) noexcept = 0;
};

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

struct IDDVarClassFlags : IUnknown {
    virtual HRESULT ZEB_CALL put_Flag(std::int32_t index, Bool16 value) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Flag(std::int32_t index, Bool16* out) noexcept = 0;
};

struct IDDEnumValue : IUnknown {
    virtual HRESULT ZEB_CALL put_Value(std::int32_t value) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Value(std::int32_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Description(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Description(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
};

struct IDDOutputClass : IUnknown {
    virtual HRESULT ZEB_CALL put_Kind(std::int32_t kind) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Flag(std::int32_t index, Bool16 value) noexcept = 0;
};

struct IDDOutputClassList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDOutputClass* item) noexcept = 0;
};

struct IDDStatusClassSet : IUnknown {
    virtual HRESULT ZEB_CALL put_Flag(std::int32_t index, Bool16 value) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_OutputClasses(IDDOutputClassList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_OutputClasses(IDDOutputClassList** out) noexcept = 0;
};

struct IDDBitEnumValue : IUnknown {
    virtual HRESULT ZEB_CALL put_Mask(std::int32_t mask) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Description(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Action(IDDItemRef* method) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Classes(IDDVarClassFlags* classes) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_StatusClasses(IDDStatusClassSet* set) noexcept = 0;
    virtual HRESULT ZEB_CALL get_StatusClasses(IDDStatusClassSet** out) noexcept = 0;
};

struct IDDValueList : IUnknown {
    virtual HRESULT ZEB_CALL Add(const Variant& value) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept = 0;
};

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

struct IDDDataItem : IUnknown {
    virtual HRESULT ZEB_CALL put_ItemType(std::int32_t* type) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Constant(const Variant& value) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Mask(std::int32_t mask) noexcept = 0;
    virtual HRESULT ZEB_CALL put_IsIndex(Bool16 value) noexcept = 0;
    virtual HRESULT ZEB_CALL put_IsInfo(Bool16 value) noexcept = 0;
};

struct IDDDataItemList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDDataItem* item, std::int32_t* position, std::int32_t* position2) noexcept = 0;
};

struct IDDTransaction : IUnknown {
    virtual HRESULT ZEB_CALL put_Number(std::int16_t number) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Request(IDDDataItemList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Request(IDDDataItemList** out) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Reply(IDDDataItemList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Reply(IDDDataItemList** out) noexcept = 0;
};

struct IDDTransactionList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDTransaction* transaction) noexcept = 0;
};

struct IDDResponseCode : IUnknown {
    virtual HRESULT ZEB_CALL put_Code(std::int16_t code) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Type(std::int32_t type) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Description(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
};

struct IDDResponseCodeList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDResponseCode* code) noexcept = 0;
};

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

struct IDDMenuItem : IUnknown {
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Qualifier(std::int32_t* index, Bool16 value) noexcept = 0;
};

struct IDDMenuItemList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDMenuItem* item, std::int32_t* position, std::int32_t* position2) noexcept = 0;
};

struct IDDMenu : IUnknown {
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(IDDItem** out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Label(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Items(IDDMenuItemList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Items(IDDMenuItemList** out) noexcept = 0;
};

// ---- methods ---------------------------------------------------------------

struct IDDMethodClassFlags : IUnknown {
    virtual HRESULT ZEB_CALL put_Flag(std::int32_t* index, Bool16 value) noexcept = 0;
};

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

// A method-local character array.
struct IDDStringBuffer : IUnknown {
    virtual HRESULT ZEB_CALL Dimension(std::int32_t size) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Text(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Text(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL Element(std::int32_t index, std::uint8_t* value) noexcept = 0;
};

// The generic keyed collection (compiler attributes, method locals).
struct IKeyedCollection : IUnknown {
    virtual HRESULT ZEB_CALL Add(const Variant& item, Str key) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept = 0;
    // Fails with ZEB_E_NOTFOUND for a key that is not held.
    virtual HRESULT ZEB_CALL get_Item(Str key, Variant* out) noexcept = 0;
};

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
    virtual HRESULT ZEB_CALL PromptValue(Str prompt, const Variant& ids, Str variableName, std::int32_t* result) noexcept = 0;
    virtual HRESULT ZEB_CALL Send(std::int16_t commandNumber, IDDStringBuffer* status, std::int32_t* result) noexcept = 0;
    virtual HRESULT ZEB_CALL SendCommand(std::int16_t commandNumber, std::int32_t* result) noexcept = 0;
    virtual HRESULT ZEB_CALL SendTransaction(std::int16_t commandNumber, std::int16_t transaction, std::int32_t* result) noexcept = 0;
    virtual HRESULT ZEB_CALL DisplayResponseStatus(std::int16_t commandNumber, std::int16_t code) noexcept = 0;
    virtual HRESULT ZEB_CALL SaveValues(std::int32_t* result) noexcept = 0;
    virtual HRESULT ZEB_CALL LocalText(Str text, BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL BindLocals(IKeyedCollection** locals) noexcept = 0;
};

// The context's second interface; the bodies ask for it and never call it.
struct IDDMethodContextEx : IUnknown {
    virtual HRESULT ZEB_CALL get_Version(std::int32_t* out) noexcept = 0;
};

// ---- refresh relations -----------------------------------------------------

struct IDDRefList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDItemRef* ref) noexcept = 0;
};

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

struct IDDArrayElement : IUnknown {
    virtual HRESULT ZEB_CALL put_Index(std::int16_t index) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Index(std::int16_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Description(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
    // The kernel reads the element's item (nothing when none was set).
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
};

struct IDDArrayElementList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDArrayElement* element, std::int32_t* position, std::int32_t* position2) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(std::int32_t index, IDDArrayElement** out) noexcept = 0;  // 0-based
};

struct IDDItemArray : IUnknown {
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(IDDItem** out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Elements(IDDArrayElementList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Elements(IDDArrayElementList** out) noexcept = 0;
};

struct IDDMember : IUnknown {
    virtual HRESULT ZEB_CALL put_Name(Str name) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Description(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Help(Str text) noexcept = 0;
    // What the kernel reads to resolve a member (the component never does).
    virtual HRESULT ZEB_CALL get_Name(BStr* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
};

struct IDDMemberList : IUnknown {
    virtual HRESULT ZEB_CALL Add(IDDMember* member) noexcept = 0;
    // What the kernel reads to resolve a member (the component never does).
    virtual HRESULT ZEB_CALL get_Count(std::int32_t* out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(std::int32_t index, IDDMember** out) noexcept = 0;  // 0-based
};

struct IDDItemCollection : IUnknown {
    virtual HRESULT ZEB_CALL putref_Ref(IDDItemRef* ref) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Ref(IDDItemRef** out) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Item(IDDItem** out) noexcept = 0;
    virtual HRESULT ZEB_CALL put_Label(Str text) noexcept = 0;
    virtual HRESULT ZEB_CALL putref_Members(IDDMemberList* list) noexcept = 0;
    virtual HRESULT ZEB_CALL get_Members(IDDMemberList** out) noexcept = 0;
};

// ---- pictures --------------------------------------------------------------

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

struct IDDDataModel : IUnknown {
    virtual HRESULT ZEB_CALL GetCompilerAttrs(IKeyedCollection** out) noexcept = 0;
    virtual HRESULT ZEB_CALL InitVariables(IDDModelHost* model, IDDItemRefList* commands, IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitCommands(IDDModelHost* model, IDDItemRefList* commands, IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitCollections(IDDModelHost* model, IDDItemRefList* commands, IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitMenus(IDDModelHost* model, IDDItemRefList* commands, IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitEditDisplays(IDDModelHost* model, IDDItemRefList* commands, IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitMethods(IDDModelHost* model, IDDItemRefList* commands, IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitRelations(IDDModelHost* model, IDDItemRefList* commands, IDDItemRefList* relations) noexcept = 0;
    virtual HRESULT ZEB_CALL InitArrays(IDDModelHost* model, IDDItemRefList* commands, IDDItemRefList* relations) noexcept = 0;
    // Obj comes in holding the kernel's object and goes out holding the result
    // (the same object for every handler of this description).
    virtual HRESULT ZEB_CALL ComputeArrayAttrs(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeCmdAttrs(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeCollectionAttrs(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeEditDisplayAttrs(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeMenuAttrs(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeMethodAttrs(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeRefreshSpecifier(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeUnitSpecifier(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeVarAttrs(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeWriteAsOneSpecifier(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ExecuteMethodBody(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj, Bool16* inAbort) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeMethodValidity(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj, Bool16* valid) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeVarType(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) noexcept = 0;
    virtual HRESULT ZEB_CALL ComputeVarValidity(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj, Bool16* valid) noexcept = 0;
};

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
    virtual HRESULT ZEB_CALL GetExtMenuDescription(std::int32_t index, std::int32_t* applicationId, BStr* name, BStr* description) noexcept = 0;
    virtual HRESULT ZEB_CALL get_LocalVersion(BStr* out) noexcept = 0;
};

}  // namespace zeb
