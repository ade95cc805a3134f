// ddhost ui: a local page in front of one kernel and one device: the menu
// tree with live values, edits checked before they are written, methods
// whose dialogs the page answers, why an entry is shown as it is, and the
// device's configuration saved to a file (docs/ui.md).
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ddhost/host.h"
#include "ddhost/methods.h"

namespace zeb::ddhost {

struct UiOptions {
    int port = 8321;  // 0: any free port
    std::string bind = "127.0.0.1";
    std::string language = "en";  // the page's first language
    int refreshMs = 2000;         // dynamic values are read this often
};

// The server: one kernel, one device, one access token. The kernel's
// objects belong to the thread that made them, so the server's own kernel
// thread loads the session and does all the kernel's work, one request at a
// time: two tabs' edits are serialised there. Listens from the constructor
// on (which throws as main's commands do when the component cannot be
// loaded); stop() (or the destructor) ends it.
class UiServer {
public:
    UiServer(const Source& source, const StateOptions& state, const DeviceOptions& device, const UiOptions& options);
    ~UiServer();
    UiServer(const UiServer&) = delete;
    UiServer& operator=(const UiServer&) = delete;

    int port() const;
    // What the session's load found (Session::warnings).
    const std::vector<std::string>& warnings() const;
    const std::string& token() const;
    // The page's address, token included.
    std::string url() const;
    // Ends the server: open dialogs count as aborted, streams end.
    void stop();
    // Writes the device's image to --save-device, when given.
    void saveDevice();

    struct State;  // ui_server.cpp

private:
    std::unique_ptr<State> state_;
};

// ddhost ui: prints the address, serves until SIGINT or SIGTERM.
void uiCommand(const Source& source, const StateOptions& state, const DeviceOptions& device, const UiOptions& options,
               std::ostream& out, std::ostream& err);

// A fresh access token: 128 random bits as 32 hex digits.
std::string newUiToken();
// Compares a given token with the server's in time independent of where
// they differ.
bool sameUiToken(const std::string& given, const std::string& token);

// The page's files, compiled in (ui_assets.cpp, generated from ddhost/ui/).
struct UiAsset {
    const char* path;  // "/index.html"
    const char* type;  // its content type
    const unsigned char* data;
    std::size_t size;
};
const UiAsset* uiAsset(const std::string& path);

}  // namespace zeb::ddhost
