/*
 * Answers requests as a device would, from a value image and a description of its commands.
 * handle() finds the command and applies a forced response code, carryOut() picks the transaction
 * and checks the request's length, and then arrayMember() or universal() does the work. Writes
 * pass check() before they reach image_, and changed() then marks the status before the reply is
 * built, so a reply shows the state after the write. Values are read through valueOf(), which
 * supplies a default for whatever the image lacks.
 */
#include "device/device.h"

#include <algorithm>
#include <cmath>

namespace zeb::device {

// The result is the first half of the key into description_.parameters, and 0 sends a command to
// universal() instead. Command 175, for example, gives 1 and command 176 gives 2.
int parameterGroup(std::int16_t command) {
    if (command == 174 || command == 175) return 1;
    if (command == 176 || command == 177) return 2;
    return 0;
}

namespace {

// Response codes, sent as the first value of a reply. Success must stay 0: the callers of check()
// test its result as a condition and take anything else as a rejection.
constexpr std::int16_t kCodeSuccess = 0;
constexpr std::int16_t kInvalidSelection = 2;
constexpr std::int16_t kTooHigh = 3;
constexpr std::int16_t kTooLow = 4;
constexpr std::int16_t kTooFewBytes = 5;
constexpr std::int16_t kDeviceSpecific = 6;
constexpr std::int16_t kWriteProtected = 7;
constexpr std::int16_t kNotImplemented = 64;
// A command number, unlike the response codes above it.
constexpr std::int16_t kResetConfigurationChanged = 38;
// The unit byte of a parameter reply: "Not used".
constexpr std::uint8_t kNoUnit = 250;

int groupOf(std::int16_t command) { return parameterGroup(command); }

// Gives the number when it is whole and fits 32 bits: 3.0 becomes 3, 3.5 gives nothing. NaN fails
// the comparison with its own floor and infinity fails the range test, so the cast never sees
// either.
std::optional<std::int32_t> whole(const Var& v) {
    auto n = v.number();
    if (!n || std::floor(*n) != *n || *n < INT32_MIN || *n > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

}  // namespace

// The pointer leads into the layout's own list and is valid as long as that list is left alone.
// Null means that the command has no such transaction.
const TransactionLayout* CommandLayout::transaction(std::int16_t n) const {
    for (const auto& t : transactions)
        if (t.number == n) return &t;
    return nullptr;
}

bool CommandLayout::declares(std::int16_t c) const { return code(c) != nullptr; }

const ResponseCode* CommandLayout::code(std::int16_t c) const {
    for (const auto& rc : codes)
        if (rc.code == c) return &rc;
    return nullptr;
}

// An empty reply and a first value that is not a number both read as 0, the same as success. A
// caller that must tell them apart has to look at values itself, as handle() does.
std::uint8_t Reply::code() const {
    if (values.empty()) return 0;
    auto n = values.front().number();
    return n ? static_cast<std::uint8_t>(*n) : 0;
}

std::map<std::string, UnitRange> measuringRanges() {
    // The device's mass-flow unit codes are 4 x mass unit + time base.
    constexpr double kKilograms[] = {0.001, 1, 1000, 0.028349523125, 0.45359237, 907.18474};  // g kg t oz lb ton
    constexpr double kSeconds[] = {1, 60, 3600, 86400};                                       // s m h d
    // 2000 x 1000 kg in 3600 s, about 555.6 kg/s. The limit applies in both flow directions.
    constexpr double kLargestFlow = 2000.0 * 1000 / 3600;                                     // kg/s
    UnitRange flow{"SYSUNITMASSFLOW", {}, -kLargestFlow, kLargestFlow};
    // The loop bounds must match the lengths of the two arrays. Mass 1 (kg) with time 2 (h) gives
    // code 4 x 1 + 2 = 6 and the factor 1 / 3600; the codes run from 0 to 23.
    for (std::int32_t mass = 0; mass < 6; ++mass)
        for (std::int32_t time = 0; time < 4; ++time) flow.toBase[4 * mass + time] = kKilograms[mass] / kSeconds[time];
    return {{"HMIHUNDREDPERCENTMASSFLOW", flow}};
}

Device::Device(Description description, Image image) : description_(std::move(description)), image_(std::move(image)) {
    // try_emplace leaves a range that the description already carries under the same name as it
    // is; the built-in one just fills the gap.
    for (auto& [name, range] : measuringRanges()) description_.unitRanges.try_emplace(name, range);
}

const CommandLayout* Device::command(std::int16_t number) const {
    for (const auto& c : description_.commands)
        if (c.number == number) return &c;
    return nullptr;
}

Var Device::valueOf(const std::string& name) const {
    // A name that is present but holds an empty value is treated like a missing one and gets the
    // default below.
    if (auto it = image_.find(name); it != image_.end() && !it->second.isEmpty()) return it->second;
    auto lim = description_.limits.find(name);
    // A name without limits counts as an integer, so its default is the number 0.
    ValueKind kind = lim == description_.limits.end() ? ValueKind::Integer : lim->second.kind;
    switch (kind) {
        case ValueKind::Float:
            return Var::r4(0);
        case ValueKind::Text:
            return Var::text("");
        case ValueKind::Integer:
            break;
    }
    return Var::i2(0);
}

// Just the low eight bits fit the reply's status byte: 0x141 would be sent as 0x41. A status that
// is not a number reads as 0.
std::uint8_t Device::status() const {
    auto n = valueOf("device_status").number();
    return n ? static_cast<std::uint8_t>(wrappedWhole(*n) & 0xFF) : 0;
}

// The bit is added to the current status, so the others survive. universal() takes it away again
// for command 38.
void Device::changed() { image_["device_status"] = Var::ui1(static_cast<std::uint8_t>(status() | kConfigChanged)); }

// With no value in the image the default is 0, which means not protected.
bool Device::writeProtected() const {
    auto n = valueOf("write_protect").number();
    return n && *n != 0;
}

Reply Device::error(const CommandLayout& c, std::int16_t code) const {
    // A code the command does not declare falls back to the device-specific
    // error, which every command of the description declares.
    if (!c.declares(code)) code = kDeviceSpecific;
    // An error reply ends after code and status; no data fields follow.
    return Reply{{Var::ui1(static_cast<std::uint8_t>(code)), Var::ui1(status())}};
}

// Returns the first rule that the value breaks, or 0. The kind is tested before the limits, so the
// comparisons further down work on a finite number.
std::int16_t Device::check(const CommandLayout& c, const std::string& name, const Var& value) const {
    auto it = description_.limits.find(name);
    // A name without limits is accepted here, before a unit range is looked up.
    if (it == description_.limits.end()) return kCodeSuccess;
    const Limits& l = it->second;
    // The array commands report an unsuitable value as device-specific, the others as an invalid
    // selection.
    const bool arrayCommand = groupOf(c.number) != 0;
    if (l.kind == ValueKind::Text) return value.isText() ? kCodeSuccess : kInvalidSelection;
    auto n = value.number();
    if (!n || !std::isfinite(*n)) return arrayCommand ? kDeviceSpecific : kInvalidSelection;
    // A list of permitted rows settles the matter alone: min, max and the unit range are not
    // consulted after it. The same holds for maxRow below.
    if (l.rows) {
        auto w = whole(value);
        if (!w || std::find(l.rows->begin(), l.rows->end(), *w) == l.rows->end())
            return arrayCommand ? kDeviceSpecific : kInvalidSelection;
        return kCodeSuccess;
    }
    if (l.maxRow) {
        auto w = whole(value);
        // Rows count from 0 and maxRow itself is permitted: with maxRow 5, row 5 passes and row 6
        // is rejected.
        if (!w || *w < 0 || *w > *l.maxRow) return arrayCommand ? kDeviceSpecific : kInvalidSelection;
        return kCodeSuccess;
    }
    if (l.kind == ValueKind::Integer && !whole(value)) return arrayCommand ? kDeviceSpecific : kInvalidSelection;
    // The limits themselves are permitted values. A command that does not declare "too high" or
    // "too low" answers with an invalid selection.
    if (l.max && *n > *l.max) return c.declares(kTooHigh) ? kTooHigh : kInvalidSelection;
    if (l.min && *n < *l.min) return c.declares(kTooLow) ? kTooLow : kInvalidSelection;
    // In the unit selected now: a value written before its unit is read in the old one.
    if (auto u = description_.unitRanges.find(name); u != description_.unitRanges.end()) {
        const UnitRange& r = u->second;
        auto code = whole(valueOf(r.selector));
        // A unit code without a factor skips the range test, since the value cannot be converted.
        auto factor = code ? r.toBase.find(*code) : r.toBase.end();
        if (factor != r.toBase.end()) {
            // With code 6 (kg/h) from measuringRanges(), 1800000 becomes 500 kg/s and passes,
            // while 3600000 becomes 1000 kg/s, above 555.6, and is too high.
            const double base = *n * factor->second;
            if (r.max && base > *r.max) return c.declares(kTooHigh) ? kTooHigh : kInvalidSelection;
            if (r.min && base < *r.min) return c.declares(kTooLow) ? kTooLow : kInvalidSelection;
        }
    }
    return kCodeSuccess;
}

Reply Device::handle(const Request& r) {
    const CommandLayout* c = command(r.command);
    // error() needs a command layout to look up declared codes, and here there is none, so the
    // reply is built by hand.
    if (!c) return Reply{{Var::ui1(kNotImplemented), Var::ui1(status())}};
    auto forced = forced_.find(r.command);
    // A forced code of 0 is the way back to normal answers, since respond() overwrites entries but
    // does not remove them.
    if (forced == forced_.end() || forced->second == kCodeSuccess) return carryOut(*c, r);
    const std::uint8_t code = forced->second;
    const ResponseCode* declared = c->code(code);
    if (!declared || declared->type != kResponseWarning) return Reply{{Var::ui1(code), Var::ui1(status())}};
    Reply out = carryOut(*c, r);
    // The warning replaces success alone: when the command itself failed, its own error code
    // stays. The test for empty values is needed because code() reads an empty reply as 0 and
    // front() needs an element.
    if (!out.values.empty() && out.code() == kCodeSuccess) out.values.front() = Var::ui1(code);
    return out;
}

Reply Device::carryOut(const CommandLayout& c0, const Request& r) {
    const CommandLayout* c = &c0;
    const TransactionLayout* t = c->transaction(r.transaction);
    if (!t) return error(*c, kInvalidSelection);
    // Guards the indexing of r.values by the request layout in both handlers. A longer request is
    // accepted and its surplus values are not stored.
    if (r.values.size() < t->request.size()) return error(*c, kTooFewBytes);
    if (groupOf(c->number) != 0) return arrayMember(*c, *t, r);
    return universal(*c, *t, r);
}

// Commands 174 to 177: the request names a parameter by number and
// sub-index; the reply echoes them, then the unit byte and the value.
Reply Device::arrayMember(const CommandLayout& c, const TransactionLayout& t, const Request& r) {
    std::optional<std::int32_t> number, sub;
    for (std::size_t i = 0; i < t.request.size(); ++i) {
        // The parameter number comes from the field marked as index, the sub-index from the first
        // constant field that carries a whole number. Both are read from the request's values, not
        // from the layout.
        if (t.request[i].index)
            number = whole(r.values[i]);
        else if (t.request[i].constant && !sub)
            sub = whole(r.values[i]);
    }
    // The key is the command group with the sub-index; a missing sub-index is looked up as -1.
    auto table = description_.parameters.find({groupOf(c.number), sub.value_or(-1)});
    if (!number || table == description_.parameters.end()) return error(c, kInvalidSelection);
    auto param = table->second.find(*number);
    if (param == table->second.end()) return error(c, kInvalidSelection);
    const std::string& name = param->second;

    if (c.operation == kOperationWrite) {
        if (writeProtected()) return error(c, kWriteProtected);
        // The value is the last field of the layout, which in a longer request is not the last
        // value sent.
        const Var& value = r.values[t.request.size() - 1];
        if (std::int16_t code = check(c, name, value)) return error(c, code);
        image_[name] = value;
        // Must come before the reply is built, so that its status byte already shows the change.
        changed();
    }

    Reply out;
    // With six reply fields the order is code, status, number, sub-index, unit, value. The last
    // field is tested before the echo, so in a shorter layout the value takes precedence.
    for (std::size_t j = 0; j < t.reply.size(); ++j) {
        if (j == 0)
            out.values.push_back(Var::ui1(kCodeSuccess));
        else if (j == 1)
            out.values.push_back(Var::ui1(status()));
        else if (j + 1 == t.reply.size())
            out.values.push_back(valueOf(name));
        else if (j < 4 && j - 2 < r.values.size())  // the index and sub-index, echoed
            out.values.push_back(r.values[j - 2]);
        else  // the unit byte is the device's own, whatever the request carried
            out.values.push_back(Var::ui1(kNoUnit));
    }
    return out;
}

// The universal and common-practice commands: fields by variable name.
Reply Device::universal(const CommandLayout& c, const TransactionLayout& t, const Request& r) {
    if (c.operation == kOperationWrite || c.number == kResetConfigurationChanged) {
        // Write protection stops a command that declares the matching code; one that does not
        // declare it goes on.
        if (writeProtected() && c.declares(kWriteProtected)) return error(c, kWriteProtected);
    }
    if (c.operation == kOperationWrite) {
        // Checks the whole request before anything is stored, so a rejected field leaves the image
        // as it was. Merging the two loops would let the fields before it through.
        for (std::size_t i = 0; i < t.request.size(); ++i) {
            const Field& f = t.request[i];
            // Constant and unnamed fields take up a place in the request but have no variable
            // behind them.
            if (f.constant || f.name.empty()) continue;
            if (std::int16_t code = check(c, f.name, r.values[i])) return error(c, code);
        }
        for (std::size_t i = 0; i < t.request.size(); ++i) {
            const Field& f = t.request[i];
            if (!f.constant && !f.name.empty()) image_[f.name] = r.values[i];
        }
        // Comes after the storing, so the bit is set even if the request itself wrote
        // device_status.
        changed();
    }
    // Clears this one bit and keeps the others, before the reply reads the status.
    if (c.number == kResetConfigurationChanged)
        image_["device_status"] = Var::ui1(static_cast<std::uint8_t>(status() & ~kConfigChanged));

    Reply out;
    for (std::size_t j = 0; j < t.reply.size(); ++j) {
        const Field& f = t.reply[j];
        if (j == 0)
            out.values.push_back(Var::ui1(kCodeSuccess));
        else if (j == 1)
            out.values.push_back(Var::ui1(status()));
        else if (f.constant)
            out.values.push_back(Var::i2(f.value));
        else
            out.values.push_back(f.name.empty() ? Var() : valueOf(f.name));
    }
    return out;
}

}  // namespace zeb::device
