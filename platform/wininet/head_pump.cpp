#include "platform/wininet/head_pump.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/wininet/request_state.h"

namespace vt::transport {

namespace {

curl_socket_t socket_on_local_port(const Request& request, int local_port) {
    // With one socket open, the connection that stands is on it.
    if (request.head.open_sockets.size() == 1) return request.head.open_sockets.front();
    for (const curl_socket_t socket : request.head.open_sockets) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            (address.ss_family != AF_INET && address.ss_family != AF_INET6))
            continue;
        const int port = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
                                                       : ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
        if (port == local_port) return socket;
    }
    return CURL_SOCKET_BAD;
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

std::size_t unread_bytes(int socket) {
    int count = 0;
    return ioctl(socket, FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 1;
}

// Bytes waiting in the pump beyond this stop reading from the server until
// libcurl takes them.
constexpr std::size_t PUMP_BUFFER_BYTES = std::size_t{64} * 1024;

// Whether the pump reads more from the server: not past the head, which
// libcurl reads directly once it has taken what the pump holds.
bool pump_reads_network(const HeadPump& pump) {
    return !pump.network_ended && !pump.filter.done() && pump.to_client.size() < PUMP_BUFFER_BYTES;
}

// Puts a pump between libcurl and the server on `client`.
void install_pump(Request& request, curl_socket_t client) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return;
    const OwnedFd client_end(pair[0]);
    OwnedFd near(pair[1]);
    OwnedFd network(fcntl(client, F_DUPFD_CLOEXEC, 0));
    if (network.get() < 0 || dup3(client_end.get(), client, O_CLOEXEC) < 0) return;
    request.head.pump = std::make_unique<HeadPump>(client, network.release(), near.release());
}

// Whether `bytes`, the first the server sent, begin with a whole final head
// that passes the limits untouched. Only the head is looked at, a line at a
// time, whatever follows it.
bool whole_head_within_limits(std::string_view bytes) {
    HeadFilter filter(VT_TRANSPORT_MAX_HEAD_BYTES, VT_TRANSPORT_MAX_HEADER_LINE_BYTES);
    std::string passed;
    std::size_t taken = 0;
    while (taken < bytes.size() && !filter.done()) {
        const std::size_t line_end = bytes.find('\n', taken);
        const std::size_t next = line_end == std::string_view::npos ? bytes.size() : line_end + 1;
        filter.take(bytes.substr(taken, next - taken), passed);
        taken = next;
    }
    return filter.done() && passed.size() == taken;
}

// A look at the first bytes of the answer, left where they are: a head the
// filter would pass whole goes to libcurl unseen by any pump. A head cut
// off by the look's size, a head that trickles in, or one the filter would
// change goes through the pump, which reads it afresh. The first look is
// small, as most heads are; only a head that fills it gets a second, larger
// one.
constexpr std::size_t FIRST_LOOK_BYTES = std::size_t{2} * 1024;
constexpr std::size_t LOOK_BYTES = std::size_t{16} * 1024;

// False when nothing was there after all.
bool look_at_head(Request& request, curl_socket_t socket) {
    char buffer[LOOK_BYTES];
    ssize_t got = recv(socket, buffer, FIRST_LOOK_BYTES, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && would_block()) return false;
    const auto seen = [&] { return std::string_view(buffer, static_cast<std::size_t>(got)); };
    if (static_cast<std::size_t>(got) == FIRST_LOOK_BYTES && !whole_head_within_limits(seen()))
        got = recv(socket, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
    // An ended or broken connection is libcurl's to find out.
    if (got > 0 && !whole_head_within_limits(seen())) {
        install_pump(request, socket);
        if (request.head.pump) request.head.pump->network_readable = true;
    }
    request.traffic.last = std::chrono::steady_clock::now();
    return true;
}

// The wait for the answer's first bytes ends at the stall limit at the
// latest, and so never outlasts the whole exchange's.
static_assert(VT_TRANSPORT_STALL_TIMEOUT_S < VT_TRANSPORT_EXCHANGE_TIMEOUT_S);

// Waits until the answer's first bytes are there. False once the handle is
// closed or the line has been quiet for the stall limit: libcurl's own
// checks then end the transfer. A second at a time at the most, as the
// transfer's other waits, so a close is seen as soon.
bool wait_for_answer(const Request& request, curl_socket_t socket) {
    pollfd answer{socket, POLLIN, 0};
    while (!request.closed) {
        const auto left = request.traffic.last + std::chrono::seconds(VT_TRANSPORT_STALL_TIMEOUT_S) -
                          std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        const auto slice = std::chrono::ceil<std::chrono::milliseconds>(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::seconds(1)));
        const int ready = poll(&answer, 1, static_cast<int>(slice.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

}  // namespace

int on_connected(void* user, char*, char*, int, int local_port) {
    auto* request = static_cast<Request*>(user);
    if (request->hop.secure) return CURL_PREREQFUNC_OK;
    const curl_socket_t client = socket_on_local_port(*request, local_port);
    if (client == CURL_SOCKET_BAD || (request->head.pump && request->head.pump->client == client))
        return CURL_PREREQFUNC_OK;
    if (!request->hop.sends_body) {
        request->head.look_at = client;
        return CURL_PREREQFUNC_OK;
    }
    install_pump(*request, client);
    return CURL_PREREQFUNC_OK;
}

int on_libcurl_trace(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    auto* request = static_cast<Request*>(user);
    if (type != CURLINFO_HEADER_OUT || request->head.look_at == CURL_SOCKET_BAD) return 0;
    const curl_socket_t socket = std::exchange(request->head.look_at, CURL_SOCKET_BAD);
    // Only a request gone out whole has an answer to wait for; the rest of
    // one goes out through the pump.
    if (!std::string_view(data, size).ends_with("\r\n\r\n")) {
        install_pump(*request, socket);
        return 0;
    }
    // A wake-up with nothing to read after all waits again.
    while (wait_for_answer(*request, socket)) {
        if (look_at_head(*request, socket)) break;
    }
    return 0;
}

bool run_head_bound(Request& request) {
    if (!request.head.pump) return false;
    HeadPump& pump = *request.head.pump;
    bool moved = false;
    char buffer[16 * 1024];
    // A read that fills less than the buffer took all there was: asking
    // again would only be told to wait.
    while (true) {
        if (pump.to_network.empty()) {
            if (!pump.near_readable) break;
            const ssize_t got = recv(pump.near.get(), buffer, sizeof buffer, 0);
            if (got <= 0) {
                pump.near_readable = false;
                break;
            }
            pump.to_network.assign(buffer, static_cast<std::size_t>(got));
            if (static_cast<std::size_t>(got) < sizeof buffer) pump.near_readable = false;
        }
        const ssize_t sent = send(pump.network.get(), pump.to_network.data(), pump.to_network.size(), MSG_NOSIGNAL);
        if (sent < 0 && would_block()) break;
        // A send that failed outright loses the bytes, as it would have for libcurl.
        const std::size_t taken = sent < 0 ? pump.to_network.size() : static_cast<std::size_t>(sent);
        const bool drained = taken == pump.to_network.size() && pump.to_network.size() < sizeof buffer;
        pump.to_network.erase(0, taken);
        moved = true;
        if (drained) break;
    }
    while (pump.network_readable && pump_reads_network(pump)) {
        const ssize_t got = recv(pump.network.get(), buffer, sizeof buffer, 0);
        if (got < 0 && would_block()) {
            pump.network_readable = false;
            break;
        }
        moved = true;
        if (got <= 0) {
            pump.network_ended = true;  // closed or reset: libcurl sees the end
            pump.filter.end(pump.to_client);
            break;
        }
        pump.filter.take(std::string_view(buffer, static_cast<std::size_t>(got)), pump.to_client);
        if (static_cast<std::size_t>(got) < sizeof buffer) pump.network_readable = false;
    }
    bool handed_to_client = false;
    while (!pump.to_client.empty()) {
        const ssize_t sent = send(pump.near.get(), pump.to_client.data(), pump.to_client.size(), MSG_NOSIGNAL);
        if (sent <= 0) break;
        pump.to_client.erase(0, static_cast<std::size_t>(sent));
        handed_to_client = true;
    }
    if (moved) request.traffic.last = std::chrono::steady_clock::now();
    if (pump.filter.done()) request.head.bytes_dropped = pump.filter.dropped_bytes();
    if (pump.network_ended && pump.to_client.empty() && !pump.near_shut) {
        shutdown(pump.near.get(), SHUT_WR);
        pump.near_shut = true;
    }
    // The socket pair is asked for what it holds only once nothing else
    // keeps the pump, and not while libcurl has yet to read what it was
    // just given.
    const bool may_hand_back = pump.filter.done() && !pump.network_ended && pump.to_client.empty() &&
                               pump.to_network.empty() && !handed_to_client;
    if (may_hand_back && unread_bytes(pump.near.get()) == 0 && unread_bytes(pump.client) == 0 &&
        dup3(pump.network.get(), pump.client, O_CLOEXEC) >= 0) {
        request.head.pump.reset();
        return true;
    }
    return handed_to_client;
}

int head_bound_waits(const Request& request, curl_waitfd (&waits)[2]) {
    const auto events = [](bool in, bool out) {
        return static_cast<short>((in ? CURL_WAIT_POLLIN : 0) | (out ? CURL_WAIT_POLLOUT : 0));
    };
    if (!request.head.pump) return 0;
    const HeadPump& pump = *request.head.pump;
    const bool request_waits = !pump.to_network.empty();
    waits[0] = {pump.network.get(), events(pump_reads_network(pump), request_waits), 0};
    waits[1] = {pump.near.get(), events(!request_waits, !pump.to_client.empty()), 0};
    return 2;
}

void note_head_bound_wait(Request& request, const curl_waitfd (&waits)[2]) {
    constexpr short readable = CURL_WAIT_POLLIN | CURL_WAIT_POLLPRI;
    if (!request.head.pump) return;
    if ((waits[0].revents & readable) != 0) request.head.pump->network_readable = true;
    if ((waits[1].revents & readable) != 0) request.head.pump->near_readable = true;
}

void head_bound_socket_closed(Request& request, curl_socket_t socket) {
    if (request.head.look_at == socket) request.head.look_at = CURL_SOCKET_BAD;
    if (request.head.pump && request.head.pump->client == socket) request.head.pump.reset();
}

}  // namespace vt::transport
