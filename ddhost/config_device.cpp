// ddhost upload and download: a configuration read from the device and put
// into it through the description's read and write commands.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>

#include "ddhost/config.h"
#include "ddhost/config_view.h"
#include "refkernel/edit.h"
#include "refkernel/language.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

// The device's identity, as command 0 (and the tag, command 13) report it.
constexpr const char* kIdentity[] = {
    "manufacturer_id",      "device_type",       "device_id",         "universal_revision",
    "transmitter_revision", "software_revision", "hardware_revision", "tag"};
constexpr std::int16_t kReadUniqueIdentifier = 0;
constexpr std::int16_t kReadTagDescriptorDate = 13;

// The response code of the last reply, which every reply stores.
std::optional<std::int32_t> lastResponse(ref::ReferenceKernel& kernel) {
    // Gives nothing when the variable holds no number. Callers set it to an empty Var before an
    // exchange, so an answer left from an earlier command is not taken for this one. Compared with
    // 0, an empty result counts as unequal, so a missing code is handled like a refusal.
    auto n = kernel.values().get("response_code").number();
    if (!n) return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

// The text of a response code of the command that carries `variable`.
std::string responseText(DeviceConnection& device, std::int32_t code, const std::string& variable) {
    // Asked only when a write was refused: the layouts of this moment.
    const device::Description d = ref::describeDevice(device.link().kernel());
    // A variable listed in a parameter table fixes the command to look in: 175 when the first part
    // of the table's key is 1, else 177. While it stays -1, the loop below searches the commands
    // by their request contents.
    std::int16_t command = -1;
    for (const auto& [key, table] : d.parameters)
        for (const auto& [number, name] : table)
            if (name == variable) command = key.first == 1 ? 175 : 177;
    for (const auto& c : d.commands) {
        // With a fixed number just that command passes, and it counts as carrying the variable
        // without a look at its requests. Otherwise commands with operation 1 pass, and one of
        // their transactions must name the variable in its request.
        if (command >= 0 ? c.number != command : c.operation != 1) continue;
        bool carries = command >= 0;
        for (const auto& t : c.transactions)
            for (const auto& f : t.request) carries = carries || f.name == variable;
        if (!carries) continue;
        // A command that carries the variable but does not define this code is passed over, and
        // the search goes on with the next one. When none defines it, the bare number is returned.
        if (const device::ResponseCode* rc = c.code(static_cast<std::int16_t>(code)))
            return std::to_string(code) + " (" + ref::localText(rc->description, "en") + ")";
    }
    return std::to_string(code);
}

// Runs one command and throws Failure unless the reply stores response code 0. The code is emptied
// first, so an exchange that stores none fails too instead of passing on an old 0.
void exchangeChecked(Session& session, DeviceConnection& device, std::int16_t command) {
    session.kernel().values().set("response_code", Var());
    device.link().exchange(command, 0);
    if (lastResponse(session.kernel()) != 0)
        throw Failure("the device answered command " + std::to_string(command) + " with response " +
                      ref::showValue(session.kernel().values().get("response_code")));
}

// Reads one variable from the device into the kernel. False when no command
// reads it; Failure when the device refuses.
bool readVariable(Session& session, DeviceConnection& device, const std::string& name) {
    ref::ReferenceKernel& kernel = session.kernel();
    kernel.values().set("response_code", Var());
    // The last argument selects the direction: false reads, and downloadConfig passes true to
    // write. The return comes before the code is tested, because without a command there is no
    // reply to judge.
    if (!ref::transferVariable(kernel, device.link(), name, false)) return false;
    if (auto code = lastResponse(kernel); code != 0)
        throw Failure("the device refused to read " + name + ": response " +
                      (code ? responseText(device, *code, name) : std::string("none")));
    return true;
}

// The variables that the component read for a variable's attributes and
// validity, in the order it read them.
std::vector<std::string> dependencies(ref::ReferenceKernel& kernel, const std::string& name) {
    // The names are taken from the kernel's own call record: recording is switched on,
    // viewVariable evaluates the attributes, and the lines are searched for resolved variables.
    // Lines recorded before the call are lost, while the recorder's on or off state is put back.
    // The result holds for the values in the kernel at this moment, since conditional attributes
    // can read different variables under other values.
    ref::Recorder& rec = kernel.recorder();
    const bool was = rec.enabled();
    rec.clear();
    rec.enable(true);
    viewVariable(kernel, name);
    rec.enable(was);
    std::vector<std::string> out;
    const std::string mark = ".ResolveVariable(ItemRef(";
    for (const std::string& line : rec.lines()) {
        auto at = line.find(mark);
        if (at == std::string::npos) continue;
        at += mark.size();
        // The name runs from the end of the mark to the next comma: from
        // "ResolveVariable(ItemRef(abc,0" it takes "abc". The variable itself and names already
        // found are skipped, so the order of first reading is kept.
        const std::string dep = line.substr(at, line.find(',', at) - at);
        if (dep != name && std::find(out.begin(), out.end(), dep) == out.end()) out.push_back(dep);
    }
    rec.clear();
    return out;
}

// Reads the variables and then whatever their attributes depend on that a
// command can read, so that units, rows and writability follow the device.
void readWithDependencies(Session& session, DeviceConnection& device, const std::vector<std::string>& names) {
    // Starting with the requested names keeps a dependency that is also in the list from being
    // read a second time.
    std::set<std::string> done(names.begin(), names.end());
    // A requested variable that no command reads is a failure here, whereas the same result is
    // ignored for the dependencies at the end. A refusal by the device throws in both cases.
    for (const std::string& n : names)
        if (!readVariable(session, device, n)) throw Failure("no command of the description reads " + n);
    // The dependencies are collected after the whole list has been read, so that the attributes
    // are evaluated with the device's values and not with what the kernel held before.
    std::vector<std::string> more;
    for (const std::string& n : names)
        for (const std::string& d : dependencies(session.kernel(), n))
            if (done.insert(d).second) more.push_back(d);
    for (const std::string& d : more) readVariable(session, device, d);
}

// A value as the file holds it: reals for Float variables, whole numbers
// for whole types, texts as texts.
json fileValue(const VariableView& view, const Var& value) {
    json j = fromValue(value);
    // Keeps the decimal point of a real in the file: 5 in a Float variable is written as 5.0. The
    // next test does the reverse for whole types, where 3.0 becomes 3 and a value with a fraction
    // stays as it is.
    if (view.type == 0 && j.is_number()) return json(j.get<double>());
    if (view.isWhole() && j.is_number_float() && std::floor(j.get<double>()) == j.get<double>())
        return json(static_cast<std::int64_t>(j.get<double>()));
    return j;
}

// The getter is passed as a member pointer so that one function serves the four texts. A failed
// call gives an empty text. Leading spaces are removed; when there is nothing but spaces the
// search finds no position and the erase empties the text.
std::string componentText(IKernelInformation* info, HRESULT (ZEB_CALL IKernelInformation::*get)(BStr*) noexcept) {
    Text t;
    if (failed((info->*get)(t.put()))) return "";
    std::string s = t.str();
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

// Two numbers are compared by amount whatever their types, so a whole 5 equals a real 5.0, with no
// tolerance. Anything else is compared in its JSON form.
bool sameValue(const Var& a, const Var& b) {
    auto x = a.number(), y = b.number();
    if (x && y) return *x == *y;
    return fromValue(a) == fromValue(b);
}

}  // namespace

ConfigFile uploadConfig(Session& session, DeviceConnection& device) {
    ref::ReferenceKernel& kernel = session.kernel();
    ConfigFile config;
    // Both commands must have run before the identity is copied, because the loop below takes the
    // values from the kernel and sends nothing itself.
    exchangeChecked(session, device, kReadUniqueIdentifier);
    exchangeChecked(session, device, kReadTagDescriptorDate);
    for (const char* name : kIdentity) config.device[name] = fromValue(kernel.values().get(name));

    Ptr<IKernelInformation> info = identity(session.source());
    config.component["name"] = componentText(info.get(), &IKernelInformation::get_ServerName);
    config.component["version"] = componentText(info.get(), &IKernelInformation::get_LocalVersion);
    config.component["device"] = componentText(info.get(), &IKernelInformation::get_DeviceName);
    config.component["description"] = componentText(info.get(), &IKernelInformation::get_DeviceDescription);

    std::vector<std::string> names;
    // downloadConfig builds its list with the same menu and the same filter. The two must stay
    // alike, or an uploaded file would be refused for missing or foreign variables.
    for (const std::string& n : menuVariables(kernel, kUploadMenu))
        if (!ref::isSecret(n)) names.push_back(n);
    readWithDependencies(session, device, names);
    for (const std::string& n : names) {
        // Viewed after everything has been read, so that unit and label are those that apply under
        // the device's present values.
        VariableView view = viewVariable(kernel, n);
        config.variables.push_back({n, fileValue(view, kernel.values().get(n)), view.unit, view.label});
    }
    return config;
}

namespace {

struct Planned {
    std::string name;
    Var value;    // as the variable holds it
    Var current;  // on the device before the download
};

// Orders the writes so that every variable comes after those of the file
// that its attributes read (assignments and units before the values in
// them); otherwise in the file's order.
std::vector<Planned> ordered(ref::ReferenceKernel& kernel, std::vector<Planned> writes) {
    // A depth-first walk: a write is appended after the writes it depends on. If A reads B,
    // visiting A visits B first and gives B, A. Dependencies that are not among the writes are
    // ignored. The names must be unique, as the map keeps one position per name.
    std::map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < writes.size(); ++i) at[writes[i].name] = i;
    std::vector<int> state(writes.size(), 0);
    std::vector<Planned> out;
    std::function<void(std::size_t)> visit = [&](std::size_t i) {
        if (state[i]) return;
        // Marked on entry and not on leaving, so that variables which read each other end the
        // recursion. For A and B in a circle, starting at A, the result is B, A.
        state[i] = 1;
        for (const std::string& d : dependencies(kernel, writes[i].name))
            if (auto it = at.find(d); it != at.end()) visit(it->second);
        out.push_back(writes[i]);
    };
    for (std::size_t i = 0; i < writes.size(); ++i) visit(i);
    return out;
}

std::string accessState(ref::ReferenceKernel& kernel) {
    return "HMISTATELOCKING = " + ref::showValue(kernel.values().get("HMISTATELOCKING"));
}

// The problems of one entry's value under the configuration as it will
// stand (the kernel holds the file's values).
std::vector<std::string> valueProblems(ref::ReferenceKernel& kernel, const Planned& p) {
    // Returns an empty list when the value is acceptable, and may return several problems for one
    // value. The row and range tests apply to numbers; a text goes on to the last test.
    std::vector<std::string> out;
    VariableView view = viewVariable(kernel, p.name);
    auto n = p.value.number();
    if (view.enumerated && n && !view.row(static_cast<std::int32_t>(*n))) {
        std::string offered;
        for (const auto& [v, d] : view.rows) offered += (offered.empty() ? "" : ", ") + std::to_string(v);
        out.push_back("not an offered row (offered: " + offered + ")");
    }
    // The limits themselves are allowed: with a minimum of 0 and a maximum of 100, both 0 and 100
    // pass.
    if (n && view.min && *n < *view.min) out.push_back("below the minimum " + json(*view.min).dump());
    if (n && view.max && *n > *view.max) out.push_back("above the maximum " + json(*view.max).dump());
    // Writability matters just for a value that would change, since an equal one is never sent.
    // This lets a file be loaded that contains read-only values the device already has.
    if (!sameValue(p.value, p.current) && !view.writable) out.push_back("not writable with " + accessState(kernel));
    return out;
}

}  // namespace

void downloadCommand(Session& session, const DeviceOptions& deviceOptions, const std::filesystem::path& file,
                     const DownloadOptions& options, std::ostream& out) {
    // Read before the connection object is created, so a malformed file is reported without the
    // device being involved.
    ConfigFile config = readConfig(file);
    DeviceConnection device(session, deviceOptions);
    downloadConfig(session, device, config, file.string(), options, out, std::cerr);
}

void downloadConfig(Session& session, DeviceConnection& device, const ConfigFile& config, const std::string& where,
                    const DownloadOptions& options, std::ostream& out, std::ostream& err) {
    ref::ReferenceKernel& kernel = session.kernel();

    // Problems are collected and not thrown one by one, so a single run reports all that the
    // checks find.
    std::vector<std::string> problems;
    auto problem = [&](const std::string& name, const json& value, const std::string& why) {
        problems.push_back(name + (value.is_discarded() ? std::string() : " = " + value.dump()) + ": " + why);
    };
    // Passed in place of a value when the message should show none, either because there is none
    // or because it must not be printed, as with access codes.
    const json none(json::value_t::discarded);

    exchangeChecked(session, device, kReadUniqueIdentifier);
    // Just these two must match. The device id, the tag and the revisions are not compared, so a
    // configuration can be put into another device of the same type.
    for (const char* key : {"manufacturer_id", "device_type"}) {
        const json have = fromValue(kernel.values().get(key));
        if (!config.device.contains(key))
            problem(key, none, "missing from the file's device");
        else if (config.device[key] != have)
            problem(key, config.device[key], "the device has " + have.dump());
    }

    std::vector<std::string> list;
    for (const std::string& n : menuVariables(kernel, kUploadMenu))
        if (!ref::isSecret(n)) list.push_back(n);
    // Fills the kernel with the device's values. They become the current value of each entry below
    // and the basis for deciding what has to be written.
    readWithDependencies(session, device, list);

    // A name is entered before its other checks, so an entry refused for a bad value is not
    // reported again as missing from the file.
    std::set<std::string> seen;
    std::vector<Planned> entries;
    for (const ConfigEntry& e : config.variables) {
        if (!seen.insert(e.name).second) {
            problem(e.name, e.value, "given more than once");
            continue;
        }
        if (ref::isSecret(e.name)) {
            problem(e.name, none, "access codes are never part of a configuration");
            continue;
        }
        if (std::find(list.begin(), list.end(), e.name) == list.end()) {
            const bool known = kernel.items().find(ref::RefKey{e.name, kKindVariable});
            problem(e.name, e.value,
                    known ? "not a variable of the configuration (" + std::string(kUploadMenu) + ")"
                          : "no variable of that name");
            continue;
        }
        // Leaves numbers and texts. Arrays, objects, null, true and false are refused before the
        // conversion to the variable's type.
        if (!e.value.is_primitive() || e.value.is_null() || e.value.is_boolean()) {
            problem(e.name, e.value, "expected a number or a text");
            continue;
        }
        try {
            // The current value is taken now, while the kernel still holds what was read from the
            // device; further down it is overwritten with the file's values.
            entries.push_back({e.name, ref::typedValue(kernel, e.name, e.value.dump()), kernel.values().get(e.name)});
        } catch (const ComError& err) {
            const std::string& d = err.description;
            // Drops the part up to the first ": ", as the problem line begins with the name
            // itself. A description without that mark is used whole.
            problem(e.name, e.value, d.substr(d.find(": ") == std::string::npos ? 0 : d.find(": ") + 2));
        }
    }
    for (const std::string& n : list)
        if (!seen.count(n)) problem(n, none, "missing from the file");

    // The configuration as it will stand: every value of the file in place.
    // A value the device holds already is not written; it is a problem only
    // where the download makes it one (a row no longer offered).
    std::map<std::string, std::vector<std::string>> already;
    // Must run before the file's values are put in place: it records which problems an unchanged
    // value has under the device's own settings. The check below leaves out those with the same
    // wording.
    for (const Planned& p : entries)
        if (sameValue(p.value, p.current)) already[p.name] = valueProblems(kernel, p);
    // A copy of the whole kernel with the device's values, from which the writing starts again
    // after the checks.
    const auto before = kernel.values().all();
    // All values are set before the first is checked, because the limits or rows of one can depend
    // on another that stands later in the file.
    for (const Planned& p : entries) kernel.values().set(p.name, p.value);
    for (const Planned& p : entries) {
        const auto known = already.find(p.name);
        for (const std::string& why : valueProblems(kernel, p))
            if (known == already.end() ||
                std::find(known->second.begin(), known->second.end(), why) == known->second.end())
                problem(p.name, fromValue(p.value), why);
    }

    // A refused file or a plan leaves nothing of itself behind in a kernel
    // that lives on: the device's values again.
    const auto restore = [&] {
        for (const Planned& p : entries) kernel.values().set(p.name, p.current);
    };
    // The last point at which a refusal is free of effects: up to here the device has been read
    // but not written.
    if (!problems.empty()) {
        restore();
        for (const std::string& p : problems) err << "ddhost: " << p << '\n';
        throw Failure(where + ": refused, " + std::to_string(problems.size()) +
                      (problems.size() == 1 ? " problem" : " problems") + "; nothing was written");
    }

    std::vector<Planned> writes;
    for (const Planned& p : entries)
        if (!sameValue(p.value, p.current)) writes.push_back(p);
    // Has to run while the kernel holds the file's values, as the dependencies are found by
    // evaluating the attributes in that state.
    writes = ordered(kernel, std::move(writes));
    const std::size_t unchanged = entries.size() - writes.size();

    // The plan lists the writes in the order in which a real download would send them.
    if (options.dryRun) {
        restore();
        out << "plan: " << writes.size() << (writes.size() == 1 ? " value" : " values") << " to write, " << unchanged
            << " already as in the file\n";
        for (const Planned& p : writes)
            out << "write " << p.name << ": " << ref::showValue(p.current) << " -> " << ref::showValue(p.value) << '\n';
        return;
    }

    // The device's values again, then each write in order.
    for (const auto& [name, value] : before) kernel.values().set(name, value);
    std::vector<std::string> written;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const Planned& p = writes[i];
        kernel.values().set(p.name, p.value);
        // Emptied before each write; otherwise the 0 of the previous write could pass for the
        // answer to this one.
        kernel.values().set("response_code", Var());
        std::string failure;
        try {
            // Three outcomes end up in the same text: no command for the variable, a response
            // other than 0 or none, and an error thrown by the kernel. An empty text means
            // success.
            if (!ref::transferVariable(kernel, device.link(), p.name, true))
                failure = "no command of the description writes it";
            else if (auto code = lastResponse(kernel); code != 0)
                failure = "the device refused it: response " +
                          (code ? responseText(device, *code, p.name) : std::string("none"));
        } catch (const ComError& e) {
            failure = describe(e);
        }
        if (!failure.empty()) {
            // Saved on this path too, since earlier writes may already have changed the device.
            // With writes A, B, C and a failure at B, the messages name A as written and B, C as
            // not written.
            device.save();
            std::string left;
            for (std::size_t j = i; j < writes.size(); ++j) left += (left.empty() ? "" : ", ") + writes[j].name;
            std::string done;
            for (const std::string& w : written) done += (done.empty() ? "" : ", ") + w;
            err << "ddhost: written: " << (done.empty() ? "nothing" : done) << '\n';
            err << "ddhost: not written: " << left << '\n';
            throw Failure(p.name + " = " + ref::showValue(p.value) + ": " + failure + "; the download stopped");
        }
        written.push_back(p.name);
        out << "written " << p.name << ": " << ref::showValue(p.current) << " -> " << ref::showValue(p.value) << '\n';
    }

    // Everything read back: what the device holds now.
    std::size_t differs = 0;
    // Unchanged entries are read back as well, because writing one variable may alter another. A
    // difference is printed and counted but does not make the download fail; a refused read does.
    for (const Planned& p : entries) {
        readVariable(session, device, p.name);
        const Var now = kernel.values().get(p.name);
        if (sameValue(now, p.value)) continue;
        ++differs;
        out << "the device holds " << p.name << " = " << ref::showValue(now)
            << " (the file: " << ref::showValue(p.value) << ")\n";
    }
    device.save();
    out << written.size() << (written.size() == 1 ? " value" : " values") << " written, " << unchanged
        << " already as in the file; read back: "
        << (differs ? std::to_string(differs) + " differ from the file" : std::string("every value as in the file"))
        << '\n';
}

}  // namespace zeb::ddhost
