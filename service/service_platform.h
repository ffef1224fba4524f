// What the service does differently on each platform, beside a picture's
// file (picture_files.h) and the sockets it is started with
// (inherited_sockets.h). One file of each platform's own implements it:
//
// - the limit on open descriptors, which every connection takes one of;
// - a write to a client that has gone ends that connection, not the process;
// - the signals that stop the service;
// - whether another process may listen on the service's port beside it;
// - running under the system's service manager, where it has a protocol.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <optional>

namespace vt {

using ServiceEntry = int (*)(int argc, char** argv);

// Where the system's service manager started the process and speaks a
// protocol with it (Windows' service control manager), runs `serve` under
// it, with the manager's stop coming as a stop signal does, and gives its
// status. Else nothing: the process runs `serve` by itself. (systemd needs no
// protocol: it starts the service as a program of its own.)
std::optional<int> serve_under_service_manager(ServiceEntry serve, int argc, char** argv);

// Tells that manager the service now listens: until then it reports itself
// starting, so whoever starts it and waits (an installer, a logon) finds it
// answering once it is reported running.
void report_listening();

// Raises the process's limit on open descriptors as far as it may go, so
// the connection caps, not the limit, decide. The limit, or 0 where the
// platform sets none.
std::uint64_t raise_descriptor_limit();

// Makes a write to a connection its client has closed fail with an error of
// that write alone.
void keep_broken_connections_local();

// Adds the signals that stop the service to `signals`.
void add_stop_signals(boost::asio::signal_set& signals, boost::system::error_code& error);

// Sets the options an opened acceptor needs before it binds: a restart may
// take the port of a service that has just ended, a second service beside
// a running one may not.
void set_bind_options(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& error);

}  // namespace vt
