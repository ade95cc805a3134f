// ddhost's work, apart from its command line: building the kernel's state,
// loading the component and exporting the description.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ddhost/state.h"
#include "refkernel/kernel.h"
#include "refkernel/object_json.h"

namespace zeb::ddhost {

// Bad input or a failure that ends the command: one line for the user.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A mistake on the command line found after parsing it (a name that is not a
// variable or item, a malformed NAME=VALUE).
struct UsageError : Failure {
    using Failure::Failure;
};
// The component could not be found or loaded.
struct LoadFailure : Failure {
    using Failure::Failure;
};

std::string_view defaultDeviceJson();

// Where the component comes from: a library named directly, or (when the
// path is empty) the classes registered under their programmatic identifiers.
struct Source {
    std::filesystem::path library;
};

inline constexpr const char* kDataModelProgId = "ZEBTVS_H7E2A0401.DDDataModel";
inline constexpr const char* kKernelInformationProgId = "ZEBTVS_H7E2A0401.KernelInformation";

// Loading the component, one file per platform: ddhost/load_posix.cpp
// through the runtime, ddhost/load_win.cpp through the system's component
// services (there the source is always the registered classes).
//
// The component's data model and identity class.
Ptr<IDDDataModel> dataModel(const Source& source);
Ptr<IKernelInformation> identity(const Source& source);
// The library a source stands for: the named one, or the one registered for
// the data model.
std::filesystem::path libraryOf(const Source& source);

// The library's canonical path; LoadFailure when it is missing or unreadable.
std::filesystem::path checkedLibrary(const std::filesystem::path& library);

// A picture object's size in pixels and its colour depth: the kernel's own
// picture interface on Linux, the system's icon behind it on Windows.
struct PictureSize {
    std::int32_t width = 0, height = 0, bitsPerPixel = 0;
};
PictureSize pictureSize(IPicture* picture);

// Linux only (the runtime's): the class factory of a component class, and
// the registration of a library.
Ptr<IClassFactory> classFactory(const Source& source, const Guid& clsid, const char* progId);

// Runs DllRegisterServer or DllUnregisterServer of a library.
void callRegistrationEntry(const std::filesystem::path& library, const char* entry);

// Registers a library and gives the name its registration wrote (the soname
// link, which hosts load), from that write itself: another process that
// changes the registry afterwards does not change the answer. The library's
// canonical path when the registration wrote none for it.
std::filesystem::path registerLibrary(const std::filesystem::path& library);

// The component a host talks to: loaded, its data model created and
// attached to a kernel, its items registered.
class Session {
public:
    explicit Session(const Source& source);
    ~Session();
    ref::ReferenceKernel& kernel() { return kernel_; }
    const Source& source() const { return source_; }

    // Applies the state (after registration, so that names are checked) and
    // computes the registered variables.
    void load(const StateOptions& state);
    // What the user should know before the output: values that do not fit
    // their variable's type.
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    Source source_;
    ref::ReferenceKernel kernel_;
    std::vector<std::string> warnings_;
};

// The component beside this program (the build tree), else the one in the
// installed folder of in-process servers (Linux).
std::filesystem::path defaultComponentPath();
std::string describe(const ComError& e);
std::string hexCode(HRESULT hr);  // "0x80070057"

// Which items an export holds: every kind and item when empty. Values of
// secret variables (ref::isSecret) are masked unless showSecrets is set.
struct ExportFilter {
    std::set<std::int32_t> kinds;
    std::set<std::string> items;
    bool showSecrets = false;
};

// JSON text of a document: a text that is not valid UTF-8 (which can only
// reach a document from outside ddhost's checked inputs) is written with
// U+FFFD in place of each invalid byte, never refused half-way.
std::string jsonText(const nlohmann::json& doc, int indent = -1);

// A name or value given by the user, as a message echoes it: control
// characters and invalid bytes escaped (\n, \x1b), so that it stays on one
// line and cannot forge another.
std::string printable(std::string_view text);

// "no <what> named '<name>'" with the registered names of the kind closest
// to it ("; did you mean ..."), the name escaped (printable).
std::string noItemNamed(ref::ReferenceKernel& kernel, std::int32_t kind, const std::string& what,
                        const std::string& name);

// A variable's value as outputs show it: masked (ref::kMasked) for a
// secret variable.
nlohmann::json valueShown(std::string_view variable, const Var& value);

// One item's attributes as the export shows them: what the request wrote,
// its messages, and its error if it failed (each on a fresh object).
nlohmann::json itemEntry(ref::ReferenceKernel& kernel, std::int32_t kind, const std::string& name);

// The item kinds of --only and --kind: KIND[,KIND]; UsageError names a
// kind that is not one.
std::set<std::int32_t> kindsOf(const std::string& list);
// UsageError unless every name is an item of the description (--item).
void checkItems(Session& session, const std::vector<std::string>& names);

// The description in the export format, cut to the filter.
nlohmann::json exportAll(Session& session, const ExportFilter& filter = {});

}  // namespace zeb::ddhost
