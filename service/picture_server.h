// The picture service on the network: event-driven, so an idle or slow
// client holds only its socket, never a thread; bounded, so no client and
// no crowd of them can take the service from the others.
//
// - one access-log line per request on standard output, with its outcome;
// - a request head must arrive whole within a time limit, counted from its
//   first moment, however slowly its bytes trickle in;
// - a cap on open connections, and one per client address: a connection
//   past either is answered 503 and closed at once;
// - keep-alive, HEAD, If-None-Match (see request_answer.h);
// - on sockets of its own or on ones passed to it, and, if asked, it ends
//   once idle.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "service/picture_catalogue.h"
#include "service/service_metrics.h"

namespace vt {

struct ServerLimits {
    std::chrono::milliseconds head_time_limit{10'000};
    std::size_t max_connections = 4096;
    std::size_t max_connections_per_address = 256;
    std::chrono::milliseconds answer_delay{0};  // holds every answer back, for tests of slow networks
};

class PictureServer {
public:
    PictureServer(const PictureCatalogue& catalogue, const ServerLimits& limits);
    ~PictureServer();
    PictureServer(const PictureServer&) = delete;
    PictureServer& operator=(const PictureServer&) = delete;

    // Binds and listens on host:port (port 0 picks a free one). Empty on
    // success, else what went wrong.
    std::string listen(const std::string& host, int port);
    // Serves a socket that listens already, one the service manager passed.
    // Empty on success, else what went wrong.
    std::string adopt(int descriptor, bool ipv6);

    struct Address {
        std::string host;
        int port = 0;
    };
    std::vector<Address> addresses() const;  // where it listens, in the order given

    enum class Ended { by_signal, idle };
    // Serves on `threads` threads until a signal stops it (SIGINT or SIGTERM;
    // Ctrl+C or Ctrl+Break on Windows) or, with an `idle_limit`, until no
    // connection has been open for that long. A connection waiting to be
    // accepted then stays on the listening socket: with a socket from the
    // service manager, the next instance serves it.
    Ended run(unsigned threads, std::chrono::milliseconds idle_limit = {});

    struct State;  // shared by the connections, which live in the source

private:
    std::unique_ptr<State> state_;
};

}  // namespace vt
