/*
 * Sets the kernel's variables from up to three sources in a fixed order: the built-in default
 * device, a JSON state file or standard input, and the changes given on the command line, where a
 * later source overrides an earlier one. File text passes through a size limit, a streaming JSON
 * reader that keeps order and literals, and a conversion into kernel values. Command-line changes
 * are collected while the options are parsed and replayed in that order by applyState. Bad content
 * raises Failure and a bad option UsageError, and a refused value of a secret variable appears
 * only as "the value".
 */
#include "ddhost/state.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>

#include <CLI/CLI.hpp>

#include "ddhost/host.h"
#include "ddhost/suggest.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

// Starts with a space because it is appended directly to the refused value.
const char* const kRange32 =
    " does not fit a 32-bit integer (-2147483648 to 2147483647); write it with a "
    "decimal point to hold a real";

// A JSON number written without a fraction or exponent.
bool integerLiteral(std::string_view s) {
    // Only one leading minus is dropped, and a lone "-" is no integer. Leading zeros are accepted,
    // so "007" passes here but not in numberLiteral.
    if (s.starts_with('-')) s.remove_prefix(1);
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool numberLiteral(const std::string& s) {
    // The JSON number grammar, matched against the whole string: "01", ".5" and "1." are refused.
    // It is static so that the pattern is compiled once.
    static const std::regex number(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
    return std::regex_match(s, number);
}

// Reads a state file as a JSON object of scalars, keeping each literal's
// own form so that an integer too large for 64 bits is not taken for a real.
class StateReader {
public:
    explicit StateReader(std::string where) : where_(std::move(where)) {}

    // In file order, without conversion; parseState moves the list out after check() has passed.
    std::vector<std::pair<std::string, json>> values;

    bool null() { return scalar(nullptr); }
    bool boolean(bool) {
        return fail(printable(key_) + ": the kernel holds integers, reals, texts and null, not true or false");
    }
    // Integers within 64 bits are taken here as they are; toValue applies the 32-bit range later.
    bool number_integer(json::number_integer_t v) { return scalar(v); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(v); }
    bool number_float(json::number_float_t v, const std::string& literal) {
        // The parser also delivers integers beyond 64 bits here, already rounded to a double. The
        // literal tells them apart: 99999999999999999999 is refused, while 1e20 was written as a
        // real and is kept.
        if (integerLiteral(literal)) return fail(printable(key_) + ": " + echoed(literal) + kRange32);
        return scalar(v);
    }
    bool string(std::string& s) { return scalar(s); }
    bool binary(json::binary_t&) { return fail(printable(key_) + ": not a value the kernel holds"); }
    bool start_object(std::size_t) {
        // Exactly one object is allowed, at the top level; depth_ is only ever 0 or 1. Anything
        // nested is refused here or in start_array.
        if (depth_ == 0 && !done_) {
            depth_ = 1;
            return true;
        }
        return depth_ == 0
                   ? notObject()
                   : fail(printable(key_) + ": the kernel holds integers, reals, texts and null, not an object");
    }
    bool key(std::string& k) {
        key_ = k;
        // A repeated name is an error, because otherwise the later value would silently replace
        // the earlier one.
        if (!seen_.insert(k).second) return fail(printable(k) + ": the name appears twice");
        return true;
    }
    bool end_object() {
        depth_ = 0;
        done_ = true;
        return true;
    }
    bool start_array(std::size_t) {
        return depth_ == 0 ? notObject()
                           : fail(printable(key_) + ": the kernel holds integers, reals, texts and null, not an array");
    }
    bool end_array() { return true; }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& ex) {
        if (!error_.empty()) return false;
        if (ex.id == 406)  // a number beyond the range of a double
            return fail((depth_ ? printable(key_) + ": " : std::string()) + echoed(token) +
                        " is beyond the range of a real number");
        // Cuts the library's own tag, "[json.exception...] ", from the front of the message, so
        // that only the explanation remains.
        std::string what = ex.what();
        if (auto close = what.find("] "); what.starts_with("[json.exception.") && close != std::string::npos)
            what.erase(0, close + 2);
        return fail("malformed JSON at byte " + std::to_string(position) + ": " + what);
    }

    // The callbacks can only stop the parser by returning false, so the error waits here. Call
    // this after the parse and before using the values.
    void check() const {
        if (!error_.empty()) throw Failure(where_ + ": " + error_);
    }

private:
    // A refused value as messages show it: never the value of a secret.
    std::string echoed(const std::string& literal) const {
        // key_ means something only inside the object, hence the test of depth_ before the name is
        // checked.
        return depth_ && ref::isSecret(key_) ? std::string("the value") : literal;
    }
    bool scalar(json v) {
        if (depth_ == 0) return notObject();
        values.emplace_back(key_, std::move(v));
        return true;
    }
    bool notObject() { return fail("expected a JSON object of variable names and values"); }
    bool fail(std::string message) {
        // The first error is kept; a later one would only be a consequence of it.
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    std::string where_, key_, error_;
    std::set<std::string> seen_;
    int depth_ = 0;
    bool done_ = false;
};

// The content of a state file (what) or of standard input, refused beyond the limit.
std::string readState(const std::filesystem::path& file, const std::string& what) {
    const bool stdinput = file == "-";
    const std::string where = stdinput ? "standard input" : file.string();
    // The shift by 20 turns bytes into MiB for the message.
    const std::string tooLarge =
        where + ": larger than the limit of " + std::to_string(kMaxStateBytes >> 20) + " MiB for a state";
    std::error_code ec;
    if (!stdinput) {
        if (!std::filesystem::is_regular_file(file, ec))
            throw Failure("cannot read " + what + " " + where + ": not a readable file");
        auto size = std::filesystem::file_size(file, ec);
        // Refuses a large file before reading it. If the size cannot be had, the read loop below
        // still enforces the limit.
        if (!ec && size > kMaxStateBytes) throw Failure(tooLarge);
    }
    std::ifstream fileIn;
    std::istream* in = &std::cin;
    if (!stdinput) {
        fileIn.open(file, std::ios::binary);
        if (!fileIn) throw Failure("cannot read " + what + " " + where + ": " + std::strerror(errno));
        in = &fileIn;
    }
    std::string content;
    char buffer[65536];
    while (*in) {
        in->read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the stream's fail bit, but gcount() still
        // tells how many bytes arrived, so they are appended before the loop ends.
        content.append(buffer, static_cast<std::size_t>(in->gcount()));
        // Checked after every block, since standard input has no size to ask for and a file may
        // grow. At most one buffer beyond the limit is held.
        if (content.size() > kMaxStateBytes) throw Failure(tooLarge);
    }
    // End of input also sets the fail bit, so only bad() marks a real read error.
    if (in->bad()) throw Failure("cannot read " + what + " " + where);
    return content;
}

std::vector<std::pair<std::string, json>> parseState(const std::string& text, const std::string& where) {
    StateReader reader(where);
    // The returned flag can be ignored, because check() throws for any error that the reader
    // recorded.
    json::sax_parse(text, &reader);
    reader.check();
    return std::move(reader.values);
}

}  // namespace

// Returns the pairs as written: names are not compared with the kernel's variables, and integers
// are not yet held to 32 bits.
std::vector<std::pair<std::string, json>> readValues(const std::filesystem::path& file, const std::string& what) {
    return parseState(readState(file, what), file == "-" ? "standard input" : file.string());
}

// The callbacks capture the state by reference, so it must live until the command line has been
// parsed.
void addStateOptions(CLI::App* cmd, StateOptions& state) {
    cmd->add_flag("--empty", state.empty, "start from a kernel where every variable holds the empty value");
    cmd->add_option("--state", state.state_file,
                    "JSON object of NAME: value (FILE, or - for standard input), applied after the default or --empty");
    // One value per occurrence, so that a name after them stays a name; each
    // one recorded as it is parsed, so that --set and --unset keep their order.
    cmd->add_option_function<std::string>(
           "--set", [&state](const std::string& v) { state.set(v); },
           "NAME=VALUE: VALUE as JSON (a number, \"text\" or null), else as text; a row's text names "
           "an enumeration's row (repeatable)")
        ->allow_extra_args(false)
        ->trigger_on_parse();
    cmd->add_option_function<std::string>(
           "--unset", [&state](const std::string& v) { state.unset(v); }, "make NAME hold the empty value (repeatable)")
        ->allow_extra_args(false)
        ->trigger_on_parse();
}

Var toValue(const json& v, const std::string& what, bool secret) {
    const auto shown = [&] { return secret ? std::string("the value") : v.dump(); };
    switch (v.type()) {
        case json::value_t::null:
            return Var::null();
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: {
            // Tested while still unsigned, because a number above the signed 64-bit maximum would
            // turn negative in the conversion below.
            if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX))
                throw Failure(what + ": " + shown() + kRange32);
            auto n = v.get<std::int64_t>();
            if (n < INT32_MIN || n > INT32_MAX) throw Failure(what + ": " + shown() + kRange32);
            // The smallest integer type that fits is used: 100 becomes an i2, 40000 an i4. A
            // number written as 5.0 is a real and stays an r8.
            if (n >= INT16_MIN && n <= INT16_MAX) return Var::i2(static_cast<std::int16_t>(n));
            return Var::i4(static_cast<std::int32_t>(n));
        }
        case json::value_t::number_float:
            return Var::r8(v.get<double>());
        case json::value_t::string:
            return Var::text(v.get<std::string>());
        default:
            throw Failure(what + ": the kernel holds integers, reals, texts and null, not " +
                          std::string(v.type_name()));
    }
}

json fromValue(const Var& v) { return ref::valueJson(v); }

Var setValue(const std::string& value, const std::string& what, bool secret) {
    const std::string shown = secret ? "the value" : value;
    if (!ref::isUtf8(value)) throw UsageError(what + ": the value is not valid UTF-8 text");
    // Parsed without exceptions; text that is not JSON comes back as discarded and is sorted out
    // below.
    json j = json::parse(value, nullptr, false);
    // Beyond 64 bits the parser makes an integer a real: one rule for all.
    if (numberLiteral(value) && integerLiteral(value) && (j.is_discarded() || j.is_number_float()))
        throw UsageError(what + ": " + shown + kRange32);
    if (j.is_discarded()) {
        // 1e999 is a well-formed number that no double can hold. Without this test it would be
        // stored as text. In contrast, 007 is no JSON number and does become the text "007".
        if (numberLiteral(value)) throw UsageError(what + ": " + shown + " is beyond the range of a real number");
        return Var::text(value);  // not JSON: the text as written
    }
    if (j.is_structured())
        throw UsageError(what + ": VALUE must be a single value: a number, a text or null, not " +
                         std::string(j.type_name()));
    if (j.is_boolean())
        throw UsageError(
            what + ": the kernel holds integers, reals, texts and null, not " +
            (secret ? std::string("true or false") : j.dump() + " (write '\"" + j.dump() + "\"' for the text)"));
    // toValue reports Failure, as suits a file; here the value came from the command line, so the
    // same message goes on as a UsageError.
    try {
        return toValue(j, what, secret);
    } catch (const Failure& e) {
        throw UsageError(e.what());
    }
}

std::vector<std::string> applyState(ref::ReferenceKernel& kernel, const StateOptions& state) {
    // The set answers whether a name exists, the list feeds the suggestions. Only variables count;
    // other items cannot hold a value.
    std::set<std::string> known;
    std::vector<std::string> names;
    for (auto& [key, item] : kernel.items().items())
        if (key.kind == kKindVariable) {
            known.insert(key.name);
            names.push_back(key.name);
        }
    auto checkName = [&](const std::string& name, const std::string& where, bool usage) {
        if (known.count(name)) return;
        std::string message = where + ": no variable named '" + printable(name) + "'" + didYouMean(name, names);
        if (usage) throw UsageError(message);
        throw Failure(message);
    };

    std::vector<std::string> given;
    auto record = [&](const std::string& name) {
        // Keeps each name once, at the place where it was first given.
        if (std::find(given.begin(), given.end(), name) == given.end()) given.push_back(name);
    };
    ref::Values& values = kernel.values();
    // Everything starts from the empty value, so nothing from an earlier state survives. With
    // --empty the defaults are then skipped, but the file and the changes still apply.
    values.clear();
    if (!state.empty)
        for (auto& [name, value] : parseState(std::string(defaultDeviceJson()), "built-in default device")) {
            checkName(name, "built-in default device", false);
            values.set(name, toValue(value, "built-in default device: " + name));
        }
    if (state.state_file) {
        std::string where = *state.state_file == "-" ? "standard input" : state.state_file->string();
        // The whole text is parsed before the first value is set, so malformed JSON changes
        // nothing beyond the defaults already in place.
        for (auto& [name, value] : parseState(readState(*state.state_file, "state file"), where)) {
            checkName(name, where, false);
            values.set(name, toValue(value, where + ": " + printable(name), ref::isSecret(name)));
            record(name);
        }
    }
    // Order matters: --set A=1 followed by --unset A leaves A empty, and the reverse leaves 1.
    for (const StateChange& c : state.changes) {
        if (c.kind == StateChange::Unset) {
            checkName(c.text, "--unset", true);
            values.unset(c.text);
            // An unset name is not recorded, yet one recorded earlier stays in the returned list.
            continue;
        }
        auto eq = c.text.find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError("--set " + c.text + ": expected NAME=VALUE");
        // Split at the first equals sign, so the value may contain others: N=a=b sets N to the
        // text "a=b".
        std::string name = c.text.substr(0, eq);
        checkName(name, "--set", true);
        values.set(name, setValue(c.text.substr(eq + 1), "--set " + name, ref::isSecret(name)));
        record(name);
    }
    // Names given by the state file or by --set; those that only have a default value are not
    // among them.
    return given;
}

}  // namespace zeb::ddhost
