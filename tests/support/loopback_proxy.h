// The refresh's proxy on a loopback server of the test's own: the program's
// path and query on 127.0.0.1 and a port the system picked, so that tests
// and benchmarks running side by side never meet on a fixed port.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "pictures/refresh_picture.h"

namespace vt {

// PROXY_PREFIX with its host replaced by 127.0.0.1:`port`.
inline std::string loopback_proxy_prefix(int port) {
    const std::string_view prefix = PROXY_PREFIX;
    const std::string_view path = prefix.substr(prefix.find('/', std::string_view("http://").size()));
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

// A loopback port that was free a moment ago, for a server that must be told
// its port (the picture service as a child process): the system picks it for
// a socket that is closed at once.
inline int free_loopback_port() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool picked = socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (socket >= 0) ::close(socket);
    if (!picked) throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

}  // namespace vt
