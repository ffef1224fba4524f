// What the transport holds for its handles: a session, a connection and a
// request, whose exchange runs over one libcurl transfer.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wininet/head_pump.h"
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

// libcurl's handles for one exchange. The send starts it and returns once
// the final response has begun; reads drive it on, so the body streams
// through a buffer of bounded size instead of being held whole.
class Transfer {
public:
    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }
    void add_header(const std::string& line) {
        if (curl_slist* grown = curl_slist_append(headers, line.c_str())) headers = grown;
    }

    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;  // must live as long as the easy handle
};

// What the current hop asks for, and where it goes: a redirect may change
// all of it.
struct Hop {
    std::string url;
    std::string verb;
    bool secure = false;
    bool sends_body = false;
    std::string body;             // the caller's bytes, kept for a redirect that sends them again
    int redirects = 0;            // followed so far
    bool redirecting = false;     // the head just read sends the request on to `redirect_target`
    std::string location;         // of the response being read, its first Location line
    std::string redirect_target;  // empty when the location is no URL
    long redirect_status = 0;
    bool past_redirect_limit = false;  // the last response is a redirect left unfollowed
};

// The final response's body on its way from libcurl to the reader. Guarded
// by the request's lock; `pending` and `read_offset` are also changed only
// with the handle table's visits excluded, since a reader takes bytes
// already waiting in a visit, without the request's lock.
struct BodyBuffer {
    bool started = false;
    bool paused = false;          // libcurl holds bytes until the reader catches up
    std::string pending;          // received and not yet read
    std::size_t read_offset = 0;  // into `pending`
    std::size_t delivered = 0;    // counted against the body cap
};

// When a byte last came in or went out: the transfer ends when the line has
// been quiet for the stall limit.
struct Traffic {
    std::chrono::steady_clock::time_point last{};
    curl_socket_t socket = CURL_SOCKET_BAD;  // the connection in use; outlives the transfer
    curl_off_t sent = 0;
    std::uint64_t received = 0;                          // by `socket`, the response head's bytes included
    std::chrono::steady_clock::time_point counted_at{};  // when `received` was read
};

// The sockets libcurl opens, and what bounds a plain connection's response
// head: a look at it before libcurl reads it, or the pump.
struct HeadPumpState {
    std::vector<curl_socket_t> open_sockets;  // every one, until libcurl closes it
    curl_socket_t look_at = CURL_SOCKET_BAD;  // its answer is looked at once the request is out
    std::unique_ptr<HeadPump> pump;
    std::size_t bytes_dropped = 0;  // from the final response's head
};

struct Request {
    std::shared_ptr<const Connection> connection;
    std::string verb;
    std::string object;
    std::uint32_t flags = 0;

    // Used by one call at a time; the handle table guards only its lifetime.
    std::mutex lock;
    bool finished = false;  // the transfer has ended, well or not
    CURLcode outcome = CURLE_OK;
    bool answered = false;     // the last response's status and headers arrived whole
    std::string header_lines;  // of the last response, each ended by CR LF
    // Set when the handle is closed, so a send running on another thread
    // stops instead of holding the connection for minutes.
    std::atomic<bool> closed{false};

    Hop hop;
    BodyBuffer body;
    Traffic traffic;
    HeadPumpState head;
    // Last, so it goes first: closing its sockets calls back into the above.
    std::unique_ptr<Transfer> transfer;
};

}  // namespace vt::transport
