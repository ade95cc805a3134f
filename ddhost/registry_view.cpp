/*
 * Reads which library the component's classes are registered to and sets it against the library in
 * use, as a report, as a check before unregistering, or as a warning. The report and the check
 * both walk kClasses and get each path from registeredLibrary; the warning takes its path from the
 * caller and reads no registry. Paths are compared by file identity, not by spelling. The one
 * state kept between calls is the set of libraries already warned about.
 */
#include "ddhost/registry_view.h"

#include <cstdlib>
#include <iostream>
#include <set>

#include "runtime/registry.h"

namespace zeb::ddhost {

namespace {

// An unset variable and one set to nothing both give "", so the callers treat them alike.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Why the registry file is the one it is: the same order as the runtime's.
std::string registryReason(const std::string& option) {
    // The order of these tests is the precedence: the first source that is set wins, and the later
    // ones are not looked at. It must stay in step with the runtime, or the report gives a wrong
    // reason.
    if (!option.empty()) return "given by --registry";
    if (!env("ZEB_REGISTRY").empty()) return "from $ZEB_REGISTRY";
    std::string xdg = env("XDG_CONFIG_HOME");
    if (!xdg.empty() && std::filesystem::path(xdg).is_absolute())
        return "from $XDG_CONFIG_HOME ($XDG_CONFIG_HOME/zeb/registry.json)";
    std::string why =
        "the default in the home folder (~/.config/zeb/registry.json): neither --registry, "
        "$ZEB_REGISTRY nor $XDG_CONFIG_HOME is set";
    // Reached with a non-empty value only when the path is relative: XDG_CONFIG_HOME=conf fails
    // the test above and ends here, while an unset one keeps the first wording.
    if (!xdg.empty())
        why =
            "the default in the home folder (~/.config/zeb/registry.json): $XDG_CONFIG_HOME is "
            "ignored, it is not an absolute path";
    return why;
}

std::string guidText(const Guid& g) {
    Text t;
    ck(RtGuidToString(g, t.put()));
    return t.str();
}

struct ComponentClass {
    const char* progId;
    Guid clsid;
};
// The check and the report both loop over this table, so a class added here is covered by both.
const ComponentClass kClasses[] = {
    {kDataModelProgId, CLSID_DDDataModel},
    {kKernelInformationProgId, CLSID_KernelInformation},
};

std::string fileState(const std::filesystem::path& p) {
    std::error_code ec;
    // The error_code overloads do not throw; a path that cannot be examined reads as "missing"
    // here.
    if (!std::filesystem::exists(p, ec)) return "missing";
    if (!std::filesystem::is_regular_file(p, ec)) return "not a file";
    return "exists";
}

}  // namespace

std::optional<std::string> registeredLibrary(const Guid& clsid) {
    std::string key = "CLSID\\" + guidText(clsid) + "\\InprocServer32";
    Text path;
    // Cleared first, so that takeError below does not pick up a description left by an earlier
    // call.
    RtClearErrorInfo();
    HRESULT hr = RtRegGetValue(str(key), str(""), path.put());
    if (failed(hr)) throw Failure("cannot read the registry: " + describe(takeError(hr)));
    // A success code other than S_OK means no value was found, which is an answer and not an
    // error.
    if (hr != S_OK) return std::nullopt;
    return path.str();
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    // False as well when either path cannot be resolved, so a library that is missing never
    // matches, even against its own path.
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

void warnIfNotBeside(const char* progId, const std::string& library) {
    static std::set<std::string> warned;
    std::filesystem::path beside;
    try {
        beside = defaultComponentPath();
    } catch (const Failure&) {
        // With no library beside the program there is nothing to compare with, so the load goes on
        // without a warning.
        return;
    }
    // The insert runs only for a library that differs, and its result is false the second time, so
    // two classes loaded from one library give one warning.
    if (sameFile(library, beside) || !warned.insert(library).second) return;
    std::cerr << "ddhost: warning: " << progId << " is loaded from " << library
              << ", not from the library beside ddhost (" << beside.string()
              << "); see 'ddhost registry', or pass --component PATH\n";
}

void checkRegisteredTo(const std::filesystem::path& library) {
    std::optional<std::string> other;
    bool any = false;
    for (const ComponentClass& c : kClasses) {
        std::optional<std::string> registered = registeredLibrary(c.clsid);
        if (!registered) continue;
        any = true;
        // A registration whose file is gone does not stand in the way, though it still counts as
        // registered. If several classes point elsewhere, the last one is named in the message.
        if (fileState(*registered) == "exists" && !sameFile(*registered, library)) other = registered;
    }
    Text where;
    RtRegLocation(where.put());
    if (!any)
        throw Failure(library.string() + " is not registered: " + where.str() + " holds no class of the component");
    if (other)
        throw Failure(library.string() + " is not registered: " + where.str() +
                      " registers the component's classes to " + *other + " ('ddhost unregister " + *other +
                      "' removes that)");
}

void printRegistry(const std::string& option, const Source& source, std::ostream& out) {
    Text where;
    RtClearErrorInfo();
    HRESULT hr = RtRegLocation(where.put());
    if (failed(hr)) throw Failure("no registry file: " + describe(takeError(hr)));
    std::filesystem::path file = where.str();
    out << "registry file: " << file.string() << '\n';
    out << "  chosen: " << registryReason(option) << '\n';
    out << "  file: " << (fileState(file) == "missing" ? "missing (nothing is registered)" : fileState(file)) << '\n';

    std::filesystem::path beside = defaultComponentPath();
    out << "library beside ddhost: " << beside.string() << " (" << fileState(beside) << ")\n";
    if (!source.library.empty())
        out << "--component: " << source.library.string() << " (" << fileState(source.library)
            << "; host commands load it directly and do not use the registry)\n";

    for (const ComponentClass& c : kClasses) {
        out << c.progId << '\n';
        Guid clsid{};
        RtClearErrorInfo();
        hr = RtCLSIDFromProgID(str(c.progId), &clsid);
        // Not being registered is an ordinary result to report, so the error is cleared and the
        // loop goes on to the next class; other failures end the report.
        if (hr == REGDB_E_CLASSNOTREG) {
            RtClearErrorInfo();
            out << "  not registered (run 'ddhost register')\n";
            continue;
        }
        if (failed(hr)) throw Failure("cannot read the registry: " + describe(takeError(hr)));
        out << "  class: " << guidText(clsid);
        if (clsid != c.clsid) out << " (not this component's class " << guidText(c.clsid) << ")";
        out << '\n';
        // Looks up the class id that the registry gave, not the one in kClasses, because that is
        // the one a host starting from the ProgID would follow.
        std::optional<std::string> library = registeredLibrary(clsid);
        if (!library) {
            out << "  library: none registered\n";
            continue;
        }
        out << "  library: " << *library << '\n';
        std::string state = fileState(*library);
        if (state == "exists")
            state += sameFile(*library, beside) ? ", the library beside ddhost" : ", NOT the library beside ddhost";
        out << "  " << state << '\n';
    }
}

}  // namespace zeb::ddhost
