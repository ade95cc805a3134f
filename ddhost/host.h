// ddhost's work, apart from its command line: building the kernel's state,
// loading the component and exporting the description.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "refkernel/kernel.h"

namespace zeb::ddhost {

// Bad input or a failure that ends the command: one line for the user.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string_view defaultDeviceJson();

// The values to load, in the order they were given.
struct StateOptions {
    bool empty = false;
    std::optional<std::filesystem::path> state_file;
    std::vector<std::string> sets;    // NAME=VALUE, VALUE a JSON scalar
    std::vector<std::string> unsets;  // NAME
};

// A JSON scalar as the kernel holds it: an integer that fits 16 bits as a
// 16-bit integer, else 32-bit; a real as a double; a text; null. Anything
// else is a Failure naming `what`.
Var toValue(const nlohmann::json& v, const std::string& what);
nlohmann::json fromValue(const Var& v);

// Where the component comes from: a library named directly, or (when the
// path is empty) the classes registered under their programmatic identifiers.
struct Source {
    std::filesystem::path library;
};

inline constexpr const char* kDataModelProgId = "ZEBTVS_H7E2A0401.DDDataModel";
inline constexpr const char* kKernelInformationProgId = "ZEBTVS_H7E2A0401.KernelInformation";

// The class factory of a component class.
Ptr<IClassFactory> classFactory(const Source& source, const Guid& clsid, const char* progId);
// The library a source stands for: the named one, or the one registered for
// the data model.
std::filesystem::path libraryOf(const Source& source);
// The component's identity class.
Ptr<IKernelInformation> identity(const Source& source);

// Runs DllRegisterServer or DllUnregisterServer of a library.
void callRegistrationEntry(const std::filesystem::path& library, const char* entry);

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

private:
    Source source_;
    ref::ReferenceKernel kernel_;
    Ptr<IClassFactory> factory_;
};

// The component beside this program (the build tree), else the one in the
// installed folder of in-process servers.
std::filesystem::path defaultComponentPath();
std::string describe(const ComError& e);
std::string hexCode(HRESULT hr);  // "0x80070057"

// The whole description in the export format.
nlohmann::json exportAll(Session& session);

}  // namespace zeb::ddhost
