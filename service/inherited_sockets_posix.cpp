// systemd's socket activation, as sd_listen_fds(3) documents it: LISTEN_PID
// names the process the sockets are for, LISTEN_FDS how many there are,
// from descriptor 3 on. The protocol is read here directly rather than
// through libsystemd: it is three variables and a fixed first descriptor,
// any manager may speak it (the tests' own activator does), and the
// library's sd_listen_fds takes LISTEN_FDS=0 for an error where it means
// that nothing was passed.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "service/inherited_sockets.h"

namespace vt {

namespace {

constexpr int FIRST_PASSED_DESCRIPTOR = 3;  // SD_LISTEN_FDS_START

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

// A whole decimal number from `low` up, or -1.
long long whole_number(std::string_view text, long long low) {
    long long value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low) return -1;
    return value;
}

// Empty when the descriptor is a TCP socket that listens; else what it is.
std::string what_is_wrong(int descriptor, bool& ipv6) {
    if (::fcntl(descriptor, F_GETFD) < 0) return "it is not open";
    int type = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return "it is not a socket";
    if (type != SOCK_STREAM) return "it is not a stream socket";
    int listening = 0;
    size = sizeof listening;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0)
        return "it is a socket that does not listen";
    sockaddr_storage address{};
    size = sizeof address;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        (address.ss_family != AF_INET && address.ss_family != AF_INET6))
        return "it is not an IPv4 or IPv6 socket";
    ipv6 = address.ss_family == AF_INET6;
    return {};
}

InheritedSockets read_passed_sockets() {
    // Meant for another process (the one that started us, say): not ours.
    if (whole_number(variable("LISTEN_PID"), 1) != ::getpid()) return {};
    const std::string_view count_text = variable("LISTEN_FDS");
    if (count_text.empty()) return {};
    const long long count = whole_number(count_text, 0);
    if (count < 0 || count > std::numeric_limits<int>::max() - FIRST_PASSED_DESCRIPTOR)
        return {{}, "LISTEN_FDS is '" + std::string(count_text) + "', not a count of sockets"};
    InheritedSockets taken;
    for (int descriptor = FIRST_PASSED_DESCRIPTOR; descriptor < FIRST_PASSED_DESCRIPTOR + count; ++descriptor) {
        InheritedSocket socket{descriptor, false};
        if (const std::string wrong = what_is_wrong(descriptor, socket.ipv6); !wrong.empty()) {
            return {{},
                    "descriptor " + std::to_string(descriptor) + " of the " + std::to_string(count) +
                        " passed (LISTEN_FDS) is not a listening TCP socket: " + wrong};
        }
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        taken.sockets.push_back(socket);
    }
    return taken;
}

}  // namespace

InheritedSockets take_inherited_sockets() {
    InheritedSockets taken = read_passed_sockets();
    for (const char* name : {"LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"}) ::unsetenv(name);
    return taken;
}

}  // namespace vt
