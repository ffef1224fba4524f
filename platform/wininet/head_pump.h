// A plain connection while its response head comes in: libcurl's socket
// number then stands for one end of a socket pair, and the bytes between it
// and the server pass through a HeadFilter. Once the head has passed, the
// server's socket takes that number back and libcurl reads the body from it
// directly.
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
// (CURLOPT_PREREQFUNCTION, with the request as its data): a plain
// connection gets a pump; inside TLS the head is out of reach.
int on_connected(void* user, char*, char*, int, int local_port);

// Moves what can move without waiting, both ways, and hands the connection
// back to libcurl once the head has passed and no byte is between the two.
// True when libcurl has something to read at once: bytes just handed to it,
// or its connection back.
bool run_head_pump(Request& request);

// Notes what the wait saw coming, from the server and from libcurl.
void note_head_pump_wait(Request& request, const curl_waitfd (&waits)[2]);

// What the head pump waits for, in the form libcurl's wait takes.
int head_pump_waits(const Request& request, curl_waitfd (&waits)[2]);

}  // namespace vt::transport
