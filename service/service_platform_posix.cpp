#include <signal.h>
#include <sys/resource.h>

#include "service/service_platform.h"

namespace vt {

std::uint64_t raise_descriptor_limit() {
    // The soft limit is often 1,024; the hard one is ours to take.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur;
}

void keep_broken_connections_local() {
    // sendfile to a client that has gone raises SIGPIPE, which would end the
    // process; ignored, it is an error of that one call.
    ::signal(SIGPIPE, SIG_IGN);
}

void add_stop_signals(boost::asio::signal_set& signals, boost::system::error_code& error) {
    signals.add(SIGINT, error);
    if (!error) signals.add(SIGTERM, error);
}

void set_bind_options(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& error) {
    // SO_REUSEADDR takes a port whose last connections still wait out their
    // end (TIME_WAIT), never one a socket listens on (that would need
    // SO_REUSEPORT).
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
}

std::optional<int> serve_under_service_manager(ServiceEntry, int, char**) { return std::nullopt; }

void report_listening() {}

}  // namespace vt
