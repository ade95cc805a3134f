// One engine for every command: number and operation, the transactions with
// their request and reply items (added last-first, so that the kernel's lists
// end in wire order), then the response codes.
#include <iterator>

#include "arrays/member_binding.h"
#include "commands/model.h"
#include "kernel/calls.h"
#include "shell/handlers.h"

namespace zeb::cmds {

namespace {

void setType(IDDDataItem* item, std::int32_t type) { ck(item->put_ItemType(&type)); }

// The element of an array that the index variable's current value selects;
// nothing (and the item's message) when there is none.
Ptr<IDDItemRef> bindElement(const shell::Call& call, const DataItemDef& d) {
    Ptr<IDDItem> array = resolveArrayItem(call.kernel, d.array);
    Var index = readValue(call.kernel, d.index_var);
    Ptr<IDDItem> element;
    ck(call.kernel->ResolveElement(asArray(array.get()).get(), index.raw(), element.put()));
    if (!element) {
        addMessage(call.model, d.nothing_text);
        return {};
    }
    return refOf(element.get());
}

// A member of the element that a constant index selects; a data item
// accepts variables only.
constexpr std::int32_t kVariablesOnly[] = {kKindVariable};

Ptr<IDDItemRef> bindMember(const shell::Call& call, const DataItemDef& d) {
    return arrays::bindElementMember(call.kernel, call.model,
                                     {d.array, d.element, d.member, d.nothing_text, d.kind_text}, kVariablesOnly);
}

Ptr<IDDDataItem> makeItem(const shell::Call& call, const DataItemDef& d) {
    Ptr<IDDDataItem> item = create<IDDDataItem>();
    switch (d.kind) {
        case ItemKind::Constant:
            setType(item.get(), kDataItemConstant);
            ck(item->put_Constant(Var::i2(d.constant).raw()));
            break;
        case ItemKind::Variable:
            setType(item.get(), kDataItemVariable);
            ck(item->putref_Ref(makeRef(d.name, kKindVariable).get()));
            ck(item->put_Mask(d.mask));
            if (d.is_info) ck(item->put_IsInfo(kTrue));
            if (d.is_index) ck(item->put_IsIndex(kTrue));
            break;
        case ItemKind::Element:
        case ItemKind::Member: {
            setType(item.get(), kDataItemVariable);
            Ptr<IDDItemRef> ref = d.kind == ItemKind::Element ? bindElement(call, d) : bindMember(call, d);
            ck(item->putref_Ref(ref.get()));
            ck(item->put_Mask(0));
            break;
        }
    }
    return item;
}

// Adds the items last-first, each in front of the ones added before.
void fill(const shell::Call& call, IDDDataItemList* list, std::initializer_list<DataItemDef> items) {
    for (auto it = std::rbegin(items); it != std::rend(items); ++it) {
        Ptr<IDDDataItem> item = makeItem(call, *it);
        addAt(list, item.get(), 1);
    }
}

void compute(const shell::Call& call, const void* def) {
    const auto& c = *static_cast<const CommandDef*>(def);
    Ptr<IDDHartCommand> cmd = Ptr<IUnknown>(call.obj).as<IDDHartCommand>();
    ck(cmd->put_Number(c.number));
    ck(cmd->put_Operation(c.operation));

    for (const auto& t : c.transactions) {
        Ptr<IDDTransaction> tr = create<IDDTransaction>();
        ck(tr->put_Number(t.number));
        Ptr<IDDDataItemList> list;
        ck(tr->putref_Request(create<IDDDataItemList>().get()));
        ck(tr->get_Request(list.put()));
        fill(call, list.get(), t.request);
        ck(tr->putref_Reply(create<IDDDataItemList>().get()));
        ck(tr->get_Reply(list.put()));
        fill(call, list.get(), t.reply);
        Ptr<IDDTransactionList> transactions;
        ck(cmd->get_Transactions(transactions.put()));
        ck(transactions->Add(tr.get()));
    }

    ck(cmd->putref_ResponseCodes(create<IDDResponseCodeList>().get()));
    for (const auto& rc : c.codes) {
        Ptr<IDDResponseCode> code = create<IDDResponseCode>();
        ck(code->put_Code(rc.code));
        ck(code->put_Type(rc.type));
        ck(code->put_Description(str(rc.description)));
        ck(code->put_Help(str("")));
        Ptr<IDDResponseCodeList> codes;
        ck(cmd->get_ResponseCodes(codes.put()));
        ck(codes->Add(code.get()));
    }
}

}  // namespace

shell::Entry attrsEntry(std::string_view name) {
    for (const auto& c : commandTable())
        if (name == c.name) return {compute, &c};
    return {};
}

}  // namespace zeb::cmds
