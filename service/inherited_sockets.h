// Listening sockets the service was started with: opened by a service
// manager that listens in its place and starts the service at the first
// connection (socket activation). None were passed when the service is
// started by hand; then it listens by itself.
#pragma once

#include <string>
#include <vector>

namespace vt {

struct InheritedSocket {
    int descriptor = -1;
    bool ipv6 = false;
};

// The sockets passed to this process (none when none were), or why they
// cannot be served.
struct InheritedSockets {
    std::vector<InheritedSocket> sockets;
    std::string error;
};

// Takes them once, at start: they stay open but close on exec, and what
// passed them is cleared, so nothing this process starts takes them too.
InheritedSockets take_inherited_sockets();

}  // namespace vt
