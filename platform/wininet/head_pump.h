// A plain connection's response head, bounded before libcurl reads it. The
// first bytes of the answer are looked at where they wait; a head that
// needs bounding goes through a pump: libcurl's socket number then stands
// for one end of a socket pair, and the bytes between it and the server
// pass through a HeadFilter. Once the head has passed, the server's socket
// takes that number back and libcurl reads the body from it directly.
#pragma once

#include <curl/curl.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/wininet/head_filter.h"
#include "platform/wininet/transport_limits.h"

namespace vt::transport {

class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

struct HeadPump {
    HeadPump(curl_socket_t client, int network, int near)
        : client(client), network(network), near(near),
          filter(VT_TRANSPORT_MAX_HEAD_BYTES, VT_TRANSPORT_MAX_HEADER_LINE_BYTES) {}
    curl_socket_t client;  // as libcurl knows it
    OwnedFd network;       // the connection to the server
    OwnedFd near;          // the pair's other end
    HeadFilter filter;
    std::string to_network;  // request bytes on their way
    std::string to_client;   // response bytes on their way
    // What there may be to read, as the last wait or read saw it: libcurl's
    // request is written before the pump first runs.
    bool network_readable = false;
    bool near_readable = true;
    bool network_ended = false;
    bool near_shut = false;
};

struct Request;

// libcurl's call once the connection stands, before the request goes out
// (CURLOPT_PREREQFUNCTION, with the request as its data). On a plain
// connection, a request without a body goes out directly and its answer's
// head is looked at before libcurl reads it: a whole head within the limits
// is libcurl's to read, anything else goes through a pump. Any other
// request gets a pump at once. Inside TLS the head is out of reach.
int on_connected(void* user, char*, char*, int, int local_port);

// libcurl's trace of the transfer (CURLOPT_DEBUGFUNCTION, with the request
// as its data). Once the request's head has gone out whole, it waits for
// the answer and looks at its head, before libcurl's first read. A request
// only partly out goes on through a pump.
int on_libcurl_trace(CURL*, curl_infotype type, char* data, std::size_t size, void* user);

// Moves what the pump can move without waiting, both ways, and hands the
// connection back to libcurl once the head has passed and no byte is
// between the two. True when libcurl has something to read at once: bytes
// just handed to it, or its connection.
bool run_head_bound(Request& request);

// What the head bound waits for, in the form libcurl's wait takes.
int head_bound_waits(const Request& request, curl_waitfd (&waits)[2]);

// Notes what the wait saw coming, from the server and from libcurl.
void note_head_bound_wait(Request& request, const curl_waitfd (&waits)[2]);

// libcurl has closed `socket`: nothing of the head bound stays on it.
void head_bound_socket_closed(Request& request, curl_socket_t socket);

}  // namespace vt::transport
