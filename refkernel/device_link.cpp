/*
 * Turns the kernel's computed commands and variables into plain layouts for the device, and runs
 * single transactions against it. describeDevice builds the full description from command layouts,
 * array elements and variable types. DeviceLink keeps layouts and similar answers by name together
 * with the values they read, and reuses one while those values hold. exchange takes the request
 * values from the kernel, hands them to the device, stores the reply back in the kernel and then
 * runs post-read actions, which may themselves enter exchange again.
 */
#include "refkernel/device_link.h"

#include <algorithm>

#include "refkernel/edit.h"
#include "refkernel/user.h"

namespace zeb::ref {

namespace {

// The kernel's own object that a request filled; a foreign one ends it.
template <class T>
const T& ownOrFail(IUnknown* unk, const char* what) {
    const T* t = ownAs<T>(unk);
    if (!t) throw ComError{E_UNEXPECTED, "Kernel.Send", std::string("the ") + what + " is not the kernel's own"};
    // The reference only borrows the object, so the caller's pointer has to stay alive while it is
    // used.
    return *t;
}

// Computes an item and returns a reference into it. The object is owned by keep, so the caller
// must declare keep first and leave it alone while the reference is in use. A failed computation
// is thrown with the kernel's own error.
template <class T>
const T& computed(ReferenceKernel& kernel, std::int32_t kind, const std::string& name, Ptr<IUnknown>& keep) {
    Outcome o = kernel.computeAttrs(kind, name);
    if (failed(o.hr)) throw o.error;
    keep = std::move(o.object);
    return ownOrFail<T>(keep.get(), "computed item");
}

// Gives an empty name for a reference never written as well as for a null one; callers take the
// empty name to mean no variable.
std::string refName(const Written<Ptr<IDDItemRef>>& ref) { return ref && *ref ? keyOf(ref->get()).name : ""; }

device::Field fieldOf(IDDDataItem* item) {
    const auto& d = ownOrFail<DataItem>(item, "data item");
    device::Field f;
    // An item without a type counts as a variable.
    if (d.itemType().value_or(kDataItemVariable) == kDataItemConstant) {
        f.constant = true;
        std::optional<double> n = d.constant() ? d.constant()->numberHeld() : std::nullopt;
        // A constant that is unset or holds no number becomes 0, and a fraction is cut off: 2.7
        // gives 2.
        f.value = static_cast<std::int16_t>(n.value_or(0));
        return f;
    }
    f.name = refName(d.reference());
    f.mask = d.mask().value_or(0);
    f.index = d.isIndex().value_or(false);
    f.info = d.isInfo().value_or(false);
    return f;
}

std::vector<device::Field> fieldsOf(IDDDataItemList* list) {
    std::vector<device::Field> out;
    if (list)
        for (const auto& item : ownOrFail<DataItemList>(list, "data item list").items())
            out.push_back(fieldOf(item.get()));
    return out;
}

}  // namespace

std::string indexedArrayOf(ReferenceKernel& kernel, const std::string& variable) {
    Ptr<IUnknown> keep;
    const auto& v = computed<Variable>(kernel, kKindVariable, variable, keep);
    const TypeSpec* type = ownAs<TypeSpec>(v.type());
    // Three separate cases end here: a type that is absent or not the kernel's own, an array never
    // written, and an array written as null.
    if (!type || !type->indexedArray() || !*type->indexedArray()) return {};
    const auto* array = ownAs<ItemArray>(type->indexedArray()->get());
    return array ? array->key().name : std::string();
}

std::vector<ElementRef> elementsOf(ReferenceKernel& kernel, const std::string& array) {
    std::vector<ElementRef> out;
    const Ptr<IDDItemArray> held = kernel.arrayForRequest(array);
    const auto& a = ownOrFail<ItemArray>(held.get(), "computed item");
    if (!a.elements()) return out;
    for (const auto& e : ownOrFail<ArrayElementList>(a.elements(), "element list").items()) {
        const auto& element = ownOrFail<ArrayElement>(e.get(), "array element");
        // The index stays optional, so that an element without one is not mistaken for element 0.
        out.push_back({element.index(), refName(element.reference())});
    }
    return out;
}

device::CommandLayout commandLayout(ReferenceKernel& kernel, const std::string& command) {
    Ptr<IUnknown> keep;
    const auto& c = computed<HartCommand>(kernel, kKindCommand, command, keep);
    device::CommandLayout out;
    out.name = command;
    // An unset number becomes -1, and an unset operation counts as a read, which keeps such a
    // command out of the write handling in describeDevice and exchange.
    out.number = c.number().value_or(-1);
    out.operation = c.operation().value_or(kOperationRead);
    for (const auto& item : c.transactions().items()) {
        const auto& t = ownOrFail<Transaction>(item.get(), "transaction");
        device::TransactionLayout tl;
        tl.number = t.number().value_or(0);
        tl.request = fieldsOf(t.request());
        tl.reply = fieldsOf(t.reply());
        out.transactions.push_back(std::move(tl));
    }
    if (const auto& codes = c.responseCodes(); codes && *codes)
        for (const auto& item : ownOrFail<ResponseCodeList>(codes->get(), "response code list").items()) {
            const auto& rc = ownOrFail<ResponseCode>(item.get(), "response code");
            out.codes.push_back({rc.code().value_or(0), rc.type().value_or(0), rc.description().value_or("")});
        }
    return out;
}

device::Description describeDevice(ReferenceKernel& kernel) {
    device::Description d;
    for (const auto& ref : kernel.commandList().items())
        d.commands.push_back(commandLayout(kernel, keyOf(ref.get()).name));

    // The parameter tables of the array-member commands: each transaction's
    // index variable names the item array it selects from, and the request's
    // first constant is the sub-index.
    std::set<std::string> parameters;
    for (const auto& c : d.commands) {
        // Group 0 means that the command has no parameter table.
        const int group = device::parameterGroup(c.number);
        if (group == 0) continue;
        for (const auto& t : c.transactions) {
            std::string index;
            std::optional<int> sub;
            for (const auto& f : t.request) {
                if (f.index && !f.constant && index.empty()) index = f.name;
                if (f.constant && !sub) sub = f.value;
            }
            // The first transaction to fill a group and sub-index keeps it. If two transactions
            // both give group 1 with sub-index 2, the second is skipped even when its index
            // variable selects from another array.
            if (index.empty() || !sub || d.parameters.count({group, *sub})) continue;
            // Looked up before computing, because a failed computation throws and would end the
            // whole description.
            if (!kernel.items().find(RefKey{index, kKindVariable})) continue;
            const std::string array = indexedArrayOf(kernel, index);
            if (array.empty() || !kernel.items().find(RefKey{array, kKindArray})) continue;
            // The entry is created here even if no element below proves usable, so an empty table
            // still claims its pair.
            auto& table = d.parameters[{group, *sub}];
            for (const ElementRef& e : elementsOf(kernel, array)) {
                if (!e.index || e.name.empty()) continue;
                // If two elements share an index, the later name stands in the table, while both
                // names go on to get limits.
                table[*e.index] = e.name;
                parameters.insert(e.name);
            }
        }
    }
    // Limits of every parameter and of every variable that a universal
    // command writes.
    for (const auto& c : d.commands)
        if (c.operation == kOperationWrite)
            for (const auto& t : c.transactions)
                for (const auto& f : t.request)
                    if (!f.constant && !f.name.empty()) parameters.insert(f.name);
    for (const std::string& name : parameters) {
        if (!kernel.items().find(RefKey{name, kKindVariable})) continue;
        Ptr<IUnknown> keep;
        const auto& v = computed<Variable>(kernel, kKindVariable, name, keep);
        const TypeSpec* type = ownAs<TypeSpec>(v.type());
        // Without a type code no limits are entered at all, which differs from an entry whose
        // minimum and maximum are empty.
        if (!type || !type->code()) continue;
        const std::int32_t code = *type->code();
        device::Limits l;
        if (code == kFloat) l.kind = device::ValueKind::Float;
        if (isTextType(code)) l.kind = device::ValueKind::Text;
        if (const Var* min = type->min()) l.min = min->numberHeld();
        if (const Var* max = type->max()) l.max = max->numberHeld();
        // The rows offered depend on the kernel's values; the device knows
        // every code up to the largest one.
        if (code == kEnumerated && type->maxEnumValue()) l.maxRow = *type->maxEnumValue();
        d.limits[name] = l;
    }
    return d;
}

std::map<std::int16_t, std::string> commandNames(ReferenceKernel& kernel) {
    std::map<std::int16_t, std::string> names;
    for (const auto& ref : kernel.commandList().items()) {
        std::string name = keyOf(ref.get()).name;
        Ptr<IUnknown> keep;
        const auto& c = computed<HartCommand>(kernel, kKindCommand, name, keep);
        // Commands without a number are left out, and of two with the same number the later one in
        // the list wins.
        if (c.number()) names[*c.number()] = name;
    }
    return names;
}

std::string DeviceLink::commandName(std::int16_t number) {
    // Finding the names computes every command, so it is done on first use and the result is kept;
    // unlike the layouts, it is not checked against the kernel's values again.
    if (names_.empty()) names_ = commandNames(kernel_);
    auto it = names_.find(number);
    if (it == names_.end())
        throw ComError{E_INVALIDARG, "Kernel.Send", "the description has no command " + std::to_string(number)};
    return it->second;
}

device::CommandLayout DeviceLink::layout(std::int16_t number) { return layoutOf(commandName(number)); }

namespace {

// Computes an answer noting the values it read; an answer whose computation
// left a message is not kept, so that the message is given each time.
template <class T, class F>
auto keep(ReferenceKernel& kernel, std::map<std::string, T, std::less<>>& kept, const std::string& name, F&& compute) {
    // A kept answer is good only while the values it read are unchanged. The return type is a
    // plain auto, so callers get a copy that later changes to the map cannot disturb.
    if (auto it = kept.find(name); it != kept.end() && it->second.reads.hold(kernel.values())) return it->second.answer;
    T fresh;
    const std::size_t messages = kernel.messages().texts().size();
    {
        // The inner block ends the noting before fresh is moved into the map, since noting refers
        // to fresh.reads. If compute throws, nothing is stored.
        Values::Noting noting(kernel.values(), fresh.reads);
        fresh.answer = compute();
    }
    if (kernel.messages().texts().size() != messages) return fresh.answer;
    return (kept[name] = std::move(fresh)).answer;
}

}  // namespace

device::CommandLayout DeviceLink::layoutOf(const std::string& command) {
    return keep(kernel_, layouts_, command, [&] { return commandLayout(kernel_, command); });
}

std::string DeviceLink::indexedArray(const std::string& variable) {
    return keep(kernel_, indexed_, variable, [&] { return indexedArrayOf(kernel_, variable); });
}

std::vector<std::string> DeviceLink::postReadActions(const std::string& variable) {
    return keep(kernel_, postRead_, variable, [&] {
        // Holds the computed variable while its list is read; the names are copied out before it
        // is released.
        Ptr<IUnknown> held;
        const auto& list = computed<Variable>(kernel_, kKindVariable, variable, held).postReadList();
        return list ? namesOf(list->get()) : std::vector<std::string>();
    });
}

Exchange::Value DeviceLink::valueOf(const std::string& name, const Var& value) {
    Exchange::Value v{name, value, {}};
    // Words are made only when something will show them; otherwise they stay empty and the
    // computations behind them are spared.
    if (describe_ || (transcript_ && !transcript_->verbose()))
        v.words = variableInWords(kernel_, name, language_) + " = " + valueInWords(kernel_, name, value, language_);
    return v;
}

// send write_member_of_array (175): CURROUTPASSIGN (MASS/VOLUME) = 5 "VOLUME FLOW"
void DeviceLink::showStep(const Exchange& e) {
    if (!transcript_ || transcript_->verbose()) return;
    std::string shown = "send " + e.command + " (" + std::to_string(e.number) + ")";
    std::string sent;
    for (const auto& v : e.request) sent += (sent.empty() ? " " : ", ") + v.words;
    std::string back;
    for (const auto& v : e.reply) {
        // A reply value is dropped from the line only if the same variable was sent and both show
        // the same text: sent as 5 and returned as 5 it is left out, returned as 6 it is shown.
        const bool echoed = std::any_of(e.request.begin(), e.request.end(), [&](const Exchange::Value& r) {
            return r.variable == v.variable && showValue(r.variable, r.value) == showValue(v.variable, v.value);
        });
        if (!echoed) back += (back.empty() ? " " : ", ") + v.words;
    }
    if (!sent.empty()) shown += ":" + sent;
    if (!back.empty()) shown += " ->" + back;
    if (e.code != 0) shown += "; response " + std::to_string(e.code) + " " + showValue(Var::text(e.response));
    transcript_->line(shown, Shown::Step);
}

device::Reply DeviceLink::exchange(std::int16_t number, std::int16_t transaction) {
    // A local copy, because t points into it and nested exchanges may replace the kept layout
    // before this call ends.
    device::CommandLayout c = layout(number);
    const device::TransactionLayout* t = c.transaction(transaction);
    if (!t)
        throw ComError{E_INVALIDARG, "Kernel.Send",
                       "command " + std::to_string(number) + " has no transaction " + std::to_string(transaction)};
    device::Request request{number, transaction, {}, t};
    Exchange record{c.name, number, transaction, {}, {}, 0, {}};
    std::string shown = c.name + " " + std::to_string(number) + "/" + std::to_string(transaction) + " ->";
    for (const auto& f : t->request) {
        if (f.constant) {
            request.values.push_back(Var::i2(f.value));
            shown += " " + std::to_string(f.value);
        } else {
            // A field without a name still adds an empty value, so that values and fields keep the
            // same positions.
            Var v = f.name.empty() ? Var() : kernel_.values().get(f.name);
            shown += " " + (f.name.empty() ? std::string("(nothing)") : f.name) + "=" + showValue(f.name, v);
            // Index and info fields are sent like the rest but are left out of the record.
            if (!f.name.empty() && !f.index && !f.info) record.request.push_back(valueOf(f.name, v));
            request.values.push_back(std::move(v));
        }
    }
    if (transcript_) transcript_->line(shown);

    device::Reply reply = device_.handle(request);

    std::string back = "<-";
    std::vector<std::string> stored;
    // Stops at the shorter of the two lists, so a reply cut short stores just the values it
    // brought.
    for (std::size_t i = 0; i < reply.values.size() && i < t->reply.size(); ++i) {
        const device::Field& f = t->reply[i];
        if (f.constant || f.name.empty()) continue;
        // Each value is stored before onStore_ is told of it, so the callback sees this field and
        // the earlier ones, but not yet those that follow.
        kernel_.values().set(f.name, reply.values[i]);
        stored.push_back(f.name);
        // The first two are the status bytes: response code and device status.
        if (i >= 2 && !f.index && !f.info) record.reply.push_back(valueOf(f.name, reply.values[i]));
        back += " " + f.name + "=" + showValue(f.name, reply.values[i]);
        if (onStore_) onStore_(f.name);
    }
    const std::int16_t code = reply.code();
    back += "  response " + std::to_string(code);
    record.code = code;
    if (const device::ResponseCode* rc = c.code(code)) {
        record.response = localText(rc->description, language_);
        back += " " + record.response;
    }
    if (transcript_) transcript_->line(back);
    showStep(record);
    // Recorded before the post-read actions run, so exchanges they start come after this one in
    // the list.
    exchanges_.push_back(std::move(record));
    // Variables count as written only after a write answered with response 0; a refused write
    // leaves written_ as it was.
    if (code == 0 && c.operation == kOperationWrite)
        for (const auto& f : t->request)
            if (!f.constant && !f.name.empty()) written_.insert(f.name);
    // Every read value is followed by its post-read actions. An action that
    // itself talks to the device does not start further read actions.
    if (!inReadActions_) {
        inReadActions_ = true;
        try {
            // Runs once the whole reply is stored, so an action can rely on all of its values, and
            // runs whatever the response code was.
            for (const std::string& name : stored) runPostReadActions(kernel_, *this, name, user_);
        } catch (...) {
            // Without this reset a failed action would leave the flag set, and later exchanges
            // would skip their post-read actions.
            inReadActions_ = false;
            throw;
        }
        inReadActions_ = false;
    }
    return reply;
}

}  // namespace zeb::ref
