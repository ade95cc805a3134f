#include "refkernel/device_link.h"

#include "refkernel/edit.h"
#include "refkernel/user.h"

namespace zeb::ref {

namespace {

// The kernel reads its own command objects in their exported form.
device::Field fieldOf(const json& item) {
    device::Field f;
    if (item.value("item_type", 1) == 0) {
        f.constant = true;
        f.value = static_cast<std::int16_t>(item.value("constant", 0));
        return f;
    }
    if (item.contains("ref") && item["ref"].is_object()) f.name = item["ref"].value("name", "");
    f.mask = item.value("mask", 0);
    f.index = item.value("is_index", false);
    f.info = item.value("is_info", false);
    return f;
}

std::vector<device::Field> fieldsOf(const json& list) {
    std::vector<device::Field> out;
    if (list.is_array())
        for (const auto& item : list) out.push_back(fieldOf(item));
    return out;
}

json computed(ReferenceKernel& kernel, std::int32_t kind, const std::string& name) {
    Outcome o = kernel.computeAttrs(kind, name);
    if (failed(o.hr)) throw o.error;
    return jsonOf(o.object.get());
}

}  // namespace

device::CommandLayout commandLayout(ReferenceKernel& kernel, const std::string& command) {
    json c = computed(kernel, kKindCommand, command);
    device::CommandLayout out;
    out.name = command;
    out.number = static_cast<std::int16_t>(c.value("number", -1));
    out.operation = c.value("operation", 0);
    for (const auto& t : c.value("transactions", json::array())) {
        device::TransactionLayout tl;
        tl.number = static_cast<std::int16_t>(t.value("number", 0));
        tl.request = fieldsOf(t.value("request", json::array()));
        tl.reply = fieldsOf(t.value("reply", json::array()));
        out.transactions.push_back(std::move(tl));
    }
    for (const auto& rc : c.value("response_codes", json::array()))
        out.codes.push_back(
            {static_cast<std::int16_t>(rc.value("code", 0)), rc.value("type", 0), rc.value("description", "")});
    return out;
}

device::Description describeDevice(ReferenceKernel& kernel) {
    device::Description d;
    for (const auto& ref : kernel.commandList().items())
        d.commands.push_back(commandLayout(kernel, keyOf(ref.get()).name));

    // Parameter group 1 has four sub-indexes, group 2 one.
    const std::pair<device::TableKey, const char*> tables[] = {
        {{1, 1}, "arrVarParams1SubIdx1"}, {{1, 2}, "arrVarParams1SubIdx2"}, {{1, 3}, "arrVarParams1SubIdx3"},
        {{1, 4}, "arrVarParams1SubIdx4"}, {{2, 1}, "arrVarParams2SubIdx1"},
    };
    std::set<std::string> parameters;
    for (const auto& [key, array] : tables) {
        if (!kernel.items().find(RefKey{array, kKindArray})) continue;
        json a = computed(kernel, kKindArray, array);
        auto& table = d.parameters[key];
        for (const auto& e : a.value("elements", json::array())) {
            if (!e.contains("index") || !e.contains("ref") || !e["ref"].is_object()) continue;
            std::string name = e["ref"].value("name", "");
            table[e["index"].get<std::int32_t>()] = name;
            parameters.insert(name);
        }
    }
    // Limits of every parameter and of every variable that a universal
    // command writes.
    for (const auto& c : d.commands)
        if (c.operation == 1)
            for (const auto& t : c.transactions)
                for (const auto& f : t.request)
                    if (!f.constant && !f.name.empty()) parameters.insert(f.name);
    for (const std::string& name : parameters) {
        if (!kernel.items().find(RefKey{name, kKindVariable})) continue;
        json v = computed(kernel, kKindVariable, name);
        if (!v.contains("type")) continue;
        const json& type = v["type"];
        device::Limits l;
        int code = type.value("code", -1);
        if (code == 0) l.kind = device::ValueKind::Float;
        if (code == 7 || code == 8 || code == 11) l.kind = device::ValueKind::Text;
        if (type.contains("min") && type["min"].is_number()) l.min = type["min"].get<double>();
        if (type.contains("max") && type["max"].is_number()) l.max = type["max"].get<double>();
        // The rows offered depend on the kernel's values; the device knows
        // every code up to the largest one.
        if (code == 4 && type.contains("max_enum_value")) l.maxRow = type["max_enum_value"].get<std::int32_t>();
        if (code == -1) continue;
        d.limits[name] = l;
    }
    return d;
}

std::map<std::int16_t, std::string> commandNames(ReferenceKernel& kernel) {
    std::map<std::int16_t, std::string> names;
    for (const auto& ref : kernel.commandList().items()) {
        std::string name = keyOf(ref.get()).name;
        json c = computed(kernel, kKindCommand, name);
        if (c.contains("number")) names[static_cast<std::int16_t>(c["number"].get<int>())] = name;
    }
    return names;
}

std::string DeviceLink::commandName(std::int16_t number) {
    if (names_.empty()) names_ = commandNames(kernel_);
    auto it = names_.find(number);
    if (it == names_.end())
        throw ComError{E_INVALIDARG, "Kernel.Send", "the description has no command " + std::to_string(number)};
    return it->second;
}

device::CommandLayout DeviceLink::layout(std::int16_t number) { return commandLayout(kernel_, commandName(number)); }

device::Reply DeviceLink::exchange(std::int16_t number, std::int16_t transaction) {
    device::CommandLayout c = layout(number);
    const device::TransactionLayout* t = c.transaction(transaction);
    if (!t)
        throw ComError{E_INVALIDARG, "Kernel.Send",
                       "command " + std::to_string(number) + " has no transaction " + std::to_string(transaction)};
    device::Request request{number, transaction, {}, t};
    std::string shown = c.name + " " + std::to_string(number) + "/" + std::to_string(transaction) + " ->";
    for (const auto& f : t->request) {
        if (f.constant) {
            request.values.push_back(Var::i2(f.value));
            shown += " " + std::to_string(f.value);
        } else {
            Var v = f.name.empty() ? Var() : kernel_.values().get(f.name);
            shown += " " + (f.name.empty() ? std::string("(nothing)") : f.name) + "=" + showValue(f.name, v);
            request.values.push_back(std::move(v));
        }
    }
    if (transcript_) transcript_->line(shown);

    device::Reply reply = device_.handle(request);

    std::string back = "<-";
    std::vector<std::string> stored;
    for (std::size_t i = 0; i < reply.values.size() && i < t->reply.size(); ++i) {
        const device::Field& f = t->reply[i];
        if (f.constant || f.name.empty()) continue;
        kernel_.values().set(f.name, reply.values[i]);
        stored.push_back(f.name);
        back += " " + f.name + "=" + showValue(f.name, reply.values[i]);
        if (onStore_) onStore_(f.name);
    }
    const std::int16_t code = reply.code();
    back += "  response " + std::to_string(code);
    if (const device::ResponseCode* rc = c.code(code)) back += " " + localText(rc->description, language_);
    if (transcript_) transcript_->line(back);
    if (code == 0 && c.operation == 1)
        for (const auto& f : t->request)
            if (!f.constant && !f.name.empty()) written_.insert(f.name);
    // Every read value is followed by its post-read actions. An action that
    // itself talks to the device does not start further read actions.
    if (!inReadActions_) {
        inReadActions_ = true;
        try {
            for (const std::string& name : stored) runPostReadActions(kernel_, *this, name, user_);
        } catch (...) {
            inReadActions_ = false;
            throw;
        }
        inReadActions_ = false;
    }
    return reply;
}

}  // namespace zeb::ref
