// The registry's entry points: its location, batches of changes, values and
// keys, identifiers (registry_file.cpp keeps the file itself).
#include "runtime/registry.h"

#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "runtime/guid.h"
#include "runtime/registry_file.h"

using namespace zeb;
using namespace zeb::rt;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSource = kRegistrySource;

using res::parseGuid;

}  // namespace

extern "C" {

// The result is cleared before location() runs, so a caller sees nullptr rather than a stale
// pointer when no location can be worked out. The other entry points that return text do the same.
HRESULT RtRegLocation(BStr* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtRegLocation: no place for the result");
        *out = nullptr;
        *out = allocOut(location().string());
        return S_OK;
    });
}

HRESULT RtRegSetLocation(Str path) {
    return guarded(kSource, [&] {
        auto text = textOf(path, "the registry path");
        // System calls take a path up to its first zero byte, so such a text would name a
        // different file from the one given.
        if (text.find('\0') != std::string_view::npos) fail(E_INVALIDARG, "the registry path contains a zero byte");
        // Made absolute now, so a later change of the current folder does not move the registry:
        // `reg.json` set while in `/srv` stays `/srv/reg.json`. An empty text stays empty, which
        // location() takes as leaving the choice to the environment.
        std::string chosen = text.empty() ? std::string() : fs::absolute(fs::path(text)).string();
        setLocation(std::move(chosen));
        return S_OK;
    });
}

// Works in two passes: the whole batch is checked and copied before changeRegistry takes the lock,
// so a malformed third operation leaves the first two unapplied as well.
HRESULT RtRegApply(const RtRegOp* ops, std::uint32_t count) {
    return guarded(kSource, [&] {
        // Comes before the pointer check, so an empty batch may pass a null `ops`.
        if (count == 0) return S_OK;
        if (!ops) fail(E_POINTER, "RtRegApply: no operations given");
        struct Op {
            RtRegOpKind kind;
            std::string key, name, value;
        };
        std::vector<Op> batch;
        batch.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const RtRegOp& op = ops[i];
            const std::string where = "registry operation " + std::to_string(i + 1) + " of " + std::to_string(count);
            if (op.kind != RT_REG_SET_VALUE && op.kind != RT_REG_DELETE_TREE)
                fail(E_INVALIDARG, where + ": unknown kind " + std::to_string(static_cast<std::uint32_t>(op.kind)));
            Op o{op.kind, std::string(textOf(op.key, where + ": key")), {}, {}};
            if (auto problem = keyProblem(o.key); !problem.empty()) fail(E_INVALIDARG, where + ": " + problem);
            // For a deletion the name and value are not even looked at, so whatever they hold
            // cannot fail the batch.
            if (op.kind == RT_REG_SET_VALUE) {
                o.name = textOf(op.name, where + ": value name");
                o.value = textOf(op.value, where + ": value");
                if (!validUtf8(o.name)) fail(E_INVALIDARG, where + ": the value name is not UTF-8");
                // JSON text has to be UTF-8; bad bytes are refused here, with the operation's
                // number, rather than when store() dumps the document.
                if (!validUtf8(o.value)) fail(E_INVALIDARG, where + ": the value is not UTF-8");
            }
            batch.push_back(std::move(o));
        }

        std::string writtenAs;
        // The operations run in the order given on a copy of the document, each seeing the result
        // of those before it: deleting `A` and then setting a value of `A\B` leaves `A` with `B`
        // alone below it. An equal result is not written.
        changeRegistry(place(), [&](Json& after) {
            for (const auto& o : batch) {
                if (o.kind == RT_REG_SET_VALUE)
                    setValue(after, o.key, o.name, o.value);
                else
                    deleteTree(after, o.key);
            }
            // tRegistering is per thread, so only writes made on the thread that runs the
            // registration are considered. The digest goes into the same document as the path, and
            // one rename publishes both.
            if (tRegistering)
                for (const auto& o : batch) {
                    if (o.kind != RT_REG_SET_VALUE || !o.name.empty() || !isServerKey(o.key)) continue;
                    std::error_code ec;
                    // Compared by canonical path, so a library registered through a symbolic link
                    // is still recognised, while writtenAs keeps the spelling that was written.
                    const fs::path named = fs::canonical(o.value, ec);
                    if (ec || named.string() != tRegistering->key) continue;
                    recordIn(keysOf(after)[o.key], tRegistering->digest, tRegistering->identity);
                    if (writtenAs.empty()) writtenAs = o.value;
                }
        });
        // Set only once changeRegistry has returned, so a failed write reports no path. The first
        // batch that named the library wins over later ones.
        if (tRegistering && tRegistering->writtenAs.empty()) tRegistering->writtenAs = writtenAs;
        return S_OK;
    });
}

HRESULT RtRegGetValue(Str key, Str name, BStr* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtRegGetValue: no place for the result");
        *out = nullptr;
        std::string k(textOf(key, "the key"));
        std::string n(textOf(name, "the value name"));
        // Without this check a malformed key would merely look absent and give S_FALSE.
        checkKey(k);
        auto value = readValue(k, n);
        // Only absence ends here; a value that exists but is empty returns S_OK.
        if (!value) return S_FALSE;
        *out = allocOut(*value);
        return S_OK;
    });
}

// Each call consults the registry afresh, so an index may shift if the registry changes between
// two calls of one enumeration.
HRESULT RtRegEnumSubKeys(Str key, std::uint32_t index, BStr* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtRegEnumSubKeys: no place for the result");
        *out = nullptr;
        std::string k(textOf(key, "the key"));
        if (!k.empty()) checkKey(k);
        // Holding the shared pointer keeps the document, and the references into it below, alive
        // even if another thread replaces the kept one.
        const auto doc = readRegistry().doc;
        // The trailing backslash keeps a sibling such as `AB` from being listed under `A`.
        const std::string prefix = k.empty() ? std::string() : k + '\\';
        const auto& keys = keysOf(*doc);
        // A set, because repeats need not be adjacent: `-` sorts before the backslash, so `A\B`,
        // `A\B-x`, `A\B\C` yield `B`, `B-x`, `B`. Index 0 is then `B`, 1 is `B-x`, and 2 gives
        // S_FALSE.
        std::set<std::string> children;
        for (auto it = keys.lower_bound(prefix); it != keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
             ++it) {
            std::string_view rest = std::string_view(it->first).substr(prefix.size());
            children.emplace(rest.substr(0, rest.find('\\')));
        }
        if (index >= children.size()) return S_FALSE;
        *out = allocOut(*std::next(children.begin(), index));
        return S_OK;
    });
}

HRESULT RtRegEnumValues(Str key, std::uint32_t index, BStr* name, BStr* value) {
    return guarded(kSource, [&] {
        if (!name || !value) fail(E_POINTER, "RtRegEnumValues: no place for the result");
        *name = nullptr;
        *value = nullptr;
        std::string k(textOf(key, "the key"));
        checkKey(k);
        const auto doc = readRegistry().doc;
        const auto& keys = keysOf(*doc);
        auto it = keys.find(k);
        if (it == keys.end() || index >= it->second.size()) return S_FALSE;
        // The underlying map is sorted by name, which gives the index its meaning; the default
        // value, named "", comes first where there is one.
        const auto& values = it->second.get_ref<const Json::object_t&>();
        auto v = std::next(values.begin(), index);
        // The name is held back until the value is allocated too; if that fails it is freed here,
        // so the caller gets both texts or neither.
        BStr n = allocOut(v->first);
        try {
            *value = allocOut(v->second.get<std::string>());
        } catch (...) {
            RtStrFree(n);
            throw;
        }
        *name = n;
        return S_OK;
    });
}

HRESULT RtGuidToString(const Guid& guid, BStr* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtGuidToString: no place for the result");
        *out = nullptr;
        *out = allocOut(guidText(guid));
        return S_OK;
    });
}

HRESULT RtGuidFromString(Str text, Guid* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtGuidFromString: no place for the result");
        auto s = textOf(text, "the identifier text");
        auto g = parseGuid(s);
        // `*out` is left as it was when the text does not parse.
        if (!g)
            fail(E_INVALIDARG,
                 "malformed identifier " + inQuotes(s) + ": expected {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
        *out = *g;
        return S_OK;
    });
}

HRESULT RtCLSIDFromProgID(Str progId, Guid* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtCLSIDFromProgID: no place for the result");
        std::string id(textOf(progId, "the programmatic identifier"));
        // Checked before the key is built: a backslash would let the identifier reach into a
        // deeper key, and an empty one would make a key with an empty part.
        if (id.empty() || id.find('\\') != std::string::npos || !validUtf8(id))
            fail(E_INVALIDARG, "malformed programmatic identifier " + inQuotes(id));
        fs::path shown;
        // `shown` receives the path this very look-up used, even when the value is absent, so the
        // messages below name the right file.
        auto value = readValue(id + "\\CLSID", "", &shown);
        if (!value)
            fail(REGDB_E_CLASSNOTREG,
                 "programmatic identifier " + inQuotes(id) + " is not registered in " + shown.string());
        auto g = parseGuid(*value);
        // The caller's argument was well formed and the registry's text is not, hence the class
        // counts as not registered instead of E_INVALIDARG.
        if (!g)
            fail(REGDB_E_CLASSNOTREG, "programmatic identifier " + inQuotes(id) + " is registered in " +
                                          shown.string() + " with a malformed class identifier " + inQuotes(*value));
        *out = *g;
        return S_OK;
    });
}

}  // extern "C"
