// One engine for every command: number and operation, the transactions with
// their request and reply items (added last-first, so that the kernel's lists
// end in wire order), then the response codes.
#include "arrays/member_binding.h"
#include "commands/model.h"
#include "kernel/calls.h"
#include "shell/handlers.h"

namespace zeb::cmds {

namespace {

void setType(IDDDataItem* item, std::int32_t type) { ck(item->put_ItemType(&type)); }

// The element of an array that the index variable's current value selects;
// nothing (and the item's message) when there is none.
Ptr<IDDItemRef> bindElement(const shell::Call& call, const CommandTable& t, const PackedItem& d) {
    Ptr<IDDItem> array = resolveArrayItem(call.kernel, t.text(d.array));
    Var index = readValue(call.kernel, t.text(d.index_var));
    Ptr<IDDItem> element;
    ck(call.kernel->ResolveElement(asArray(array.get()).get(), index.raw(), element.put()));
    if (!element) {
        addMessage(call.model, t.text(d.nothing_text));
        return {};
    }
    return refOf(element.get());
}

// A member of the element that a constant index selects; a data item
// accepts variables only.
constexpr std::int32_t kVariablesOnly[] = {kKindVariable};

Ptr<IDDItemRef> bindMember(const shell::Call& call, const CommandTable& t, const PackedItem& d) {
    return arrays::bindElementMember(
        call.kernel, call.model,
        {t.text(d.array), d.element, t.text(d.member), t.text(d.nothing_text), t.text(d.kind_text)}, kVariablesOnly);
}

Ptr<IDDDataItem> makeItem(const shell::Call& call, const CommandTable& t, const PackedItem& d) {
    Ptr<IDDDataItem> item = create<IDDDataItem>();
    switch (d.kind) {
        case ItemKind::Constant:
            setType(item.get(), kDataItemConstant);
            ck(item->put_Constant(Var::i2(d.constant).raw()));
            break;
        case ItemKind::Variable:
            setType(item.get(), kDataItemVariable);
            ck(item->putref_Ref(makeRef(t.text(d.name), kKindVariable).get()));
            ck(item->put_Mask(d.mask));
            if (d.is_info) ck(item->put_IsInfo(kTrue));
            if (d.is_index) ck(item->put_IsIndex(kTrue));
            break;
        case ItemKind::Element:
        case ItemKind::Member: {
            setType(item.get(), kDataItemVariable);
            Ptr<IDDItemRef> ref = d.kind == ItemKind::Element ? bindElement(call, t, d) : bindMember(call, t, d);
            ck(item->putref_Ref(ref.get()));
            ck(item->put_Mask(0));
            break;
        }
    }
    return item;
}

// Adds the items last-first, each in front of the ones added before.
void fill(const shell::Call& call, const CommandTable& t, IDDDataItemList* list, packing::Range range) {
    const auto items = packing::of(t.items, range);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        Ptr<IDDDataItem> item = makeItem(call, t, *it);
        addAt(list, item.get(), 1);
    }
}

void compute(const shell::Call& call, const shell::Entry& entry) {
    const auto& c = *static_cast<const PackedCommand*>(entry.def);
    const CommandTable table = commandTable();
    Ptr<IDDHartCommand> cmd = Ptr<IUnknown>(call.obj).as<IDDHartCommand>();
    ck(cmd->put_Number(c.number));
    ck(cmd->put_Operation(c.operation));

    for (const PackedTransaction& t : packing::of(table.transactions, c.transactions)) {
        Ptr<IDDTransaction> tr = create<IDDTransaction>();
        ck(tr->put_Number(t.number));
        Ptr<IDDDataItemList> list;
        ck(tr->putref_Request(create<IDDDataItemList>().get()));
        ckObj(tr->get_Request(list.put()), list, "Request");
        fill(call, table, list.get(), t.request);
        ck(tr->putref_Reply(create<IDDDataItemList>().get()));
        ckObj(tr->get_Reply(list.put()), list, "Reply");
        fill(call, table, list.get(), t.reply);
        Ptr<IDDTransactionList> transactions;
        ckObj(cmd->get_Transactions(transactions.put()), transactions, "Transactions");
        ck(transactions->Add(tr.get()));
    }

    ck(cmd->putref_ResponseCodes(create<IDDResponseCodeList>().get()));
    for (const PackedResponseCode& rc : packing::of(table.codes, c.codes)) {
        Ptr<IDDResponseCode> code = create<IDDResponseCode>();
        ck(code->put_Code(rc.code));
        ck(code->put_Type(rc.type));
        ck(code->put_Description(str(table.text(rc.description))));
        ck(code->put_Help(str("")));
        Ptr<IDDResponseCodeList> codes;
        ckObj(cmd->get_ResponseCodes(codes.put()), codes, "ResponseCodes");
        ck(codes->Add(code.get()));
    }
}

}  // namespace

shell::Entry attrsEntry(std::size_t position) { return {compute, &commandTable().commands[position]}; }

}  // namespace zeb::cmds
