// The kernel's command objects: data items and their lists, transactions,
// response codes, commands.
#include "refkernel/object_impl.h"

namespace zeb::ref {

using namespace detail;

ZEB_REF_ITEM_VIEW_IMPL(HartCommand)

// ---- commands -----------------------------------------------------------------

HRESULT DataItem::put_ItemType(std::int32_t* type) noexcept {
    // A refused null leaves the type as it was; an item whose type was never set is read as a
    // variable by fieldOf.
    if (!type) return E_POINTER;
    itemType_ = *type;
    return S_OK;
}
HRESULT DataItem::put_Constant(const Variant& value) noexcept {
    // The value is built into a Var of its own first, and fieldOf later takes only the number it
    // holds.
    return guarded([&] { constant_ = Var(value); });
}
ZEB_SET_OBJ(DataItem, putref_Ref, IDDItemRef, ref_)
ZEB_SET_VALUE(DataItem, put_Mask, std::int32_t, mask_)
ZEB_SET_BOOL(DataItem, put_IsIndex, isIndex_)
ZEB_SET_BOOL(DataItem, put_IsInfo, isInfo_)
HRESULT DataItemList::Add(IDDDataItem* item, std::int32_t* position, std::int32_t*) noexcept {
    // Order matters in this list: fieldsOf keeps it, and exchange matches reply values to fields
    // by their place. A missing position counts as 0, and the third parameter is ignored.
    return guarded([&] {
        std::int32_t pos = position ? *position : 0;
        list_.add(item, pos);
    });
}

ZEB_SET_VALUE(Transaction, put_Number, std::int16_t, number_)
HRESULT Transaction::putref_Request(IDDDataItemList* list) noexcept {
    // Replaces an earlier list. A transaction left without one simply has no request fields, since
    // fieldsOf turns a null list into an empty vector.
    return guarded([&] { request_ = Ptr<IDDDataItemList>(list); });
}
HRESULT Transaction::get_Request(IDDDataItemList** out) noexcept { return giveOut(request_, out); }
HRESULT Transaction::putref_Reply(IDDDataItemList* list) noexcept {
    return guarded([&] { reply_ = Ptr<IDDDataItemList>(list); });
}
HRESULT Transaction::get_Reply(IDDDataItemList** out) noexcept { return giveOut(reply_, out); }
HRESULT TransactionList::Add(IDDTransaction* transaction) noexcept {
    return guarded([&] { list_.add(transaction, 0); });
}

ZEB_SET_VALUE(ResponseCode, put_Code, std::int16_t, code_)
ZEB_SET_VALUE(ResponseCode, put_Type, std::int32_t, type_)
ZEB_SET_TEXT(ResponseCode, put_Description, description_)
ZEB_SET_TEXT(ResponseCode, put_Help, help_)
HRESULT ResponseCodeList::Add(IDDResponseCode* code) noexcept {
    return guarded([&] { list_.add(code, 0); });
}

// The transaction list is made together with the command, so commandLayout walks it without a
// test; the response codes are set from outside and are tested there first.
HartCommand::HartCommand(Context* ctx) : ItemBase(ctx, "Command"), transactions_(make<TransactionList>(ctx)) {}
ZEB_SET_VALUE(HartCommand, put_Number, std::int16_t, number_)
ZEB_SET_VALUE(HartCommand, put_Operation, std::int32_t, operation_)
HRESULT HartCommand::get_Transactions(IDDTransactionList** out) noexcept {
    // Hands out the command's own list and not a copy, so transactions added through it belong to
    // this command.
    return giveOut(Ptr<IDDTransactionList>(transactions_.get()), out);
}
ZEB_SET_OBJ(HartCommand, putref_ResponseCodes, IDDResponseCodeList, codes_)
ZEB_GET_OBJ(HartCommand, get_ResponseCodes, IDDResponseCodeList, codes_)
}  // namespace zeb::ref
