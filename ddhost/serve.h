// ddhost serve: the simulated device as a HART-IP server, over TCP, UDP or
// both, on one thread: every client is served from one poll loop.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "ddhost/methods.h"

namespace zeb::ddhost {

struct ServeOptions {
    std::string bind = "127.0.0.1";
    int port = 5094;  // 0: any free port (the same for both transports)
    bool tcp = true, udp = true;
    int maxSessions = 8;
    DeviceOptions device;  // the image to start from and where to save it
};

// Serves until SIGINT or SIGTERM, then saves the image when asked. `log`
// gets the listening line and nothing else.
void serveCommand(Session& session, const ServeOptions& options, std::ostream& log);

}  // namespace zeb::ddhost
