// The https module's functions, bound by name when the first https hop is
// made: OpenSSL stays out of a process that only speaks plain HTTP. The
// module turns plain bytes into records and back in memory; the transport
// moves the records over its own socket.
#pragma once

#include <cstddef>

extern "C" {

struct VtTls;

// What a step of the session asks for next.
enum VtTlsStep : int {
    VT_TLS_OK = 0,         // done
    VT_TLS_WANT_READ = 1,  // records from the server are needed first
    VT_TLS_ENDED = 2,      // the server closed the session
    VT_TLS_FAILED = -1,    // refused (a certificate, a host name) or broken
};

// A client session for `host` (its name is checked against the certificate
// and sent as SNI unless it is an address); `ca_file`, when not null, is the
// only certificate trusted. Null when it cannot be made.
using VtTlsOpen = VtTls*(const char* host, const char* ca_file);
using VtTlsClose = void(VtTls* tls);
using VtTlsHandshake = int(VtTls* tls);
// Takes plain bytes to send; all of them, or fails.
using VtTlsWrite = int(VtTls* tls, const void* bytes, std::size_t size);
// Gives plain bytes received, `*got` of them.
using VtTlsRead = int(VtTls* tls, void* into, std::size_t size, std::size_t* got);
// Records to send: up to `size` of them are moved into `into`.
using VtTlsTakeRecords = std::size_t(VtTls* tls, void* into, std::size_t size);
// Records from the server; `size` 0 tells that the connection has ended.
using VtTlsGiveRecords = void(VtTls* tls, const void* bytes, std::size_t size);
}

// The module's file, found beside the transport's own.
inline constexpr const char* TLS_MODULE_FILE = "libwininet_tls.so";
