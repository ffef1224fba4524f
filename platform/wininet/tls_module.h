// The https module, bound by name when the first https hop is made: OpenSSL
// stays out of a process that only speaks plain HTTP. A session speaks TLS
// over the transport's own non-blocking socket; whenever a step cannot go
// on, the transport waits for the socket as the step asks, within its time
// limits, and tries again.
#pragma once

#include <cstddef>

namespace vt::transport {

// How a step of the session ended, or what it waits for.
enum class Step { done, want_read, want_write, ended, failed };

class TlsSession {
public:
    virtual ~TlsSession() = default;
    virtual Step handshake() = 0;
    // On `done`, `count` bytes were written (all of them) or read.
    virtual Step write(const char* bytes, std::size_t size, std::size_t& count) = 0;
    virtual Step read(char* into, std::size_t size, std::size_t& count) = 0;
};

}  // namespace vt::transport

// A client session for `host` over the connected `socket`: its name is
// checked against the certificate and sent as SNI unless it is an address;
// `ca_file`, when not null, is the only certificate trusted. Null when it
// cannot be made; the caller owns the session.
extern "C" {
using VtTlsOpen = vt::transport::TlsSession*(int socket, const char* host, const char* ca_file);
}

// The module's file, found beside the transport's own.
inline constexpr const char* TLS_MODULE_FILE = "libwininet_tls.so";
