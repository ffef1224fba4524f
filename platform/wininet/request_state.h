// What the transport holds for its handles: a session, a connection and a
// request, whose exchange runs over connections of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/wininet/response.h"
#include "platform/wininet/url.h"
#include "platform/wininet/wire.h"
#include "shell/binding/inet_flags.h"
#include "shell/binding/inet_functions.h"

namespace vt::transport {

struct Session {
    std::string agent;
    std::uint32_t access_type = INTERNET_OPEN_TYPE_DIRECT;
    std::string proxy;
};

struct Connection {
    std::shared_ptr<const Session> session;
    std::string host;
    std::uint16_t port = 0;
};

// What the current hop asks for, and where it goes: a redirect may change
// all of it.
struct Hop {
    Url url;
    std::string verb;
    bool sends_body = false;
    std::string body;                  // the caller's bytes, kept for a redirect that sends them again
    int redirects = 0;                 // followed so far
    bool past_redirect_limit = false;  // the last response is a redirect left unfollowed
};

// The connection and response of the hop in progress; the connection goes
// with it.
struct Exchange {
    Exchange(const std::atomic<bool>& closed, Clock::time_point end, bool bodiless)
        : wire(closed, end), response(wire, bodiless) {}
    Wire wire;
    Response response;
};

struct Request {
    std::shared_ptr<const Connection> connection;
    std::string object;
    std::uint32_t flags = 0;

    // Used by one call at a time; the handle table guards only its lifetime.
    std::mutex lock;
    bool sent = false;         // a request is sent once
    bool answered = false;     // the last response's status and headers arrived whole
    bool failed = false;       // the exchange ended otherwise than its framing says
    std::string header_lines;  // of the last response, each ended by CR LF
    std::size_t head_bytes_dropped = 0;
    // Set when the handle is closed, so a call running on another thread
    // stops instead of holding the connection for minutes.
    std::atomic<bool> closed{false};

    Hop hop;
    std::unique_ptr<Exchange> exchange;  // while the body is being read
    // Guarded by the handle table's lock: the exchange is between reads, and
    // a reader may take its body bytes already received without `lock`.
    bool between_reads = false;
};

}  // namespace vt::transport
