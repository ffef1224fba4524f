#include <winsock2.h>

#include <csignal>

#include "service/service_platform.h"

namespace vt {

// Winsock sockets are kernel handles, not C runtime descriptors: no limit
// of the runtime's (_setmaxstdio) bounds them.
std::uint64_t raise_descriptor_limit() { return 0; }

// Windows has no SIGPIPE: a send to a closed connection fails on its own.
void keep_broken_connections_local() {}

void add_stop_signals(boost::asio::signal_set& signals, boost::system::error_code& error) {
    // The C runtime raises these for the console's Ctrl+C and Ctrl+Break.
    signals.add(SIGINT, error);
    if (!error) signals.add(SIGBREAK, error);
}

void set_bind_options(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& error) {
    // Windows lets SO_REUSEADDR take a port another socket listens on, and
    // without either option a process may still bind a port that a socket
    // bound to the wildcard address holds: exclusive use refuses both. A
    // restart then waits for the connections the last service accepted.
    using exclusive_address_use = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    acceptor.set_option(exclusive_address_use(true), error);
}

}  // namespace vt
