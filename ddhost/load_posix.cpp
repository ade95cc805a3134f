// Loading the component on Linux: through the runtime, from a library named
// directly or from the classes registered under their programmatic
// identifiers; and registering a library (ddhost/load_win.cpp is the Windows
// side, over the system's component services).
#include "ddhost/host.h"
#include "ddhost/registry_view.h"
#include "runtime/registry.h"

namespace zeb::ddhost {

#ifndef ZEB_SERVERS_FROM_BINDIR
// With this default the installed path, once normalized, is the same as the one beside the
// program.
#define ZEB_SERVERS_FROM_BINDIR "."
#endif

std::filesystem::path defaultComponentPath() {
    std::error_code ec;
    // The link leads to the program's own file, whatever the working directory or the way it was
    // started.
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw Failure("cannot find this program's folder: " + ec.message());
    // In the build tree the component lies beside ddhost; installed, in the
    // folder of in-process servers, at the same place relative to ddhost's.
    const char* name = "libZEBTVS_H7E2A0401.so";
    auto beside = self.parent_path() / name;
    // With ../lib as the setting, a program in /opt/x/bin looks in /opt/x/lib. The dots are
    // resolved in the text alone, without following links.
    auto installed = (self.parent_path() / ZEB_SERVERS_FROM_BINDIR / name).lexically_normal();
    // The copy beside the program wins when both exist. It is also the answer when neither does,
    // so the returned path need not exist.
    if (std::filesystem::exists(beside, ec) || !std::filesystem::exists(installed, ec)) return beside;
    return installed;
}

namespace {

// Looks up the class identifier registered under progId. Not being registered is a LoadFailure
// that tells the user what to do; other errors keep their own reason.
Guid registeredClass(const char* progId) {
    Guid clsid{};
    // Clears what an earlier call left, so that the reason described below belongs to this lookup.
    RtClearErrorInfo();
    HRESULT hr = RtCLSIDFromProgID(str(progId), &clsid);
    if (hr == REGDB_E_CLASSNOTREG) {
        takeError(hr);
        Text where;
        RtRegLocation(where.put());
        throw LoadFailure(std::string(progId) + " is not registered in " + where.str() +
                          " (run 'ddhost register', or pass --component PATH)");
    }
    // The registry itself failed (unreadable, corrupt, not a file, refused):
    // its own reason, not the advice to register.
    if (failed(hr)) throw Failure(std::string("cannot look up ") + progId + ": " + describe(takeError(hr)));
    return clsid;
}

}  // namespace

// With a library in source, clsid chooses the class and the registry is not asked. Without one,
// progId is looked up and the identifier found there is used instead of clsid.
Ptr<IClassFactory> classFactory(const Source& source, const Guid& clsid, const char* progId) {
    Ptr<IClassFactory> factory;
    RtClearErrorInfo();
    HRESULT hr;
    if (!source.library.empty()) {
        std::string path = checkedLibrary(source.library).string();
        hr = RtGetClassObjectFromLibrary(str(path), clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.put()));
    } else {
        Guid registered = registeredClass(progId);
        // This step is just for the warning: when no library path is found, loading is still tried
        // below.
        if (auto library = registeredLibrary(registered)) warnIfNotBeside(progId, *library);
        hr = RtGetClassObject(registered, IID_IClassFactory, reinterpret_cast<void**>(factory.put()));
    }
    if (failed(hr)) throw LoadFailure(std::string("cannot load ") + progId + ": " + describe(takeError(hr)));
    return factory;
}

// Gives the path of the library file without loading it. Without a path in source, it is the one
// registered for the data model, even when the caller works with the identity class.
std::filesystem::path libraryOf(const Source& source) {
    if (!source.library.empty()) return checkedLibrary(source.library);
    Guid clsid = registeredClass(kDataModelProgId);
    Text key, path;
    ck(RtGuidToString(clsid, key.put()));
    // The path of an in-process server is stored under its class, as in
    // CLSID\{...}\InprocServer32.
    std::string k = "CLSID\\" + key.str() + "\\InprocServer32";
    HRESULT hr = RtRegGetValue(str(k), str(""), path.put());
    if (failed(hr)) throw Failure(std::string("cannot look up ") + kDataModelProgId + ": " + describe(takeError(hr)));
    // A success code other than S_OK passes the test above, but is taken to mean that no path is
    // registered.
    if (hr != S_OK) throw Failure(std::string(kDataModelProgId) + " has no library registered");
    return path.str();
}

Ptr<IKernelInformation> identity(const Source& source) {
    Ptr<IClassFactory> factory = classFactory(source, CLSID_KernelInformation, kKernelInformationProgId);
    Ptr<IKernelInformation> info;
    // The null first argument means that the object is not made as part of an outer one.
    HRESULT hr = factory->CreateInstance(nullptr, IID_IKernelInformation, reinterpret_cast<void**>(info.put()));
    if (failed(hr)) throw Failure("cannot create the identity class: " + describe(takeError(hr)));
    return info;
}

// Two results are kept apart: hr tells whether the entry point could be reached and called, result
// what it returned. The first gives a LoadFailure, the second a Failure.
void callRegistrationEntry(const std::filesystem::path& library, const char* entry) {
    std::string path = checkedLibrary(library).string();
    HRESULT result = S_OK;
    RtClearErrorInfo();
    HRESULT hr = RtCallLibraryEntry(str(path), str(entry), &result);
    // The library could not be loaded or has no such entry point.
    if (failed(hr))
        throw LoadFailure(std::string("cannot call ") + entry + " of " + path + ": " + describe(takeError(hr)));
    if (failed(result)) throw Failure(std::string(entry) + " failed: " + describe(takeError(result)));
}

// Returns the path that the registration reports as written, or the checked library path when it
// reports none. As in callRegistrationEntry, failing to make the call and failing inside it are
// different errors.
std::filesystem::path registerLibrary(const std::filesystem::path& library) {
    const std::filesystem::path path = checkedLibrary(library);
    HRESULT result = S_OK;
    Text written;
    RtClearErrorInfo();
    HRESULT hr = RtRegisterLibrary(str(path.string()), &result, written.put());
    if (failed(hr))
        throw LoadFailure("cannot call DllRegisterServer of " + path.string() + ": " + describe(takeError(hr)));
    if (failed(result)) throw Failure("DllRegisterServer failed: " + describe(takeError(result)));
    return written.str().empty() ? path : std::filesystem::path(written.str());
}

// Goes the same way as identity: a class factory first, whose failure is a LoadFailure, then the
// object, whose failure is a plain Failure.
Ptr<IDDDataModel> dataModel(const Source& source) {
    Ptr<IClassFactory> factory = classFactory(source, CLSID_DDDataModel, kDataModelProgId);
    Ptr<IDDDataModel> model;
    HRESULT hr = factory->CreateInstance(nullptr, IID_IDDDataModel, reinterpret_cast<void**>(model.put()));
    if (failed(hr)) throw Failure("cannot create the data model: " + describe(takeError(hr)));
    return model;
}

PictureSize pictureSize(IPicture* picture) {
    PictureSize s;
    picture->get_Width(&s.width);
    picture->get_Height(&s.height);
    picture->get_BitsPerPixel(&s.bitsPerPixel);
    return s;
}

}  // namespace zeb::ddhost
