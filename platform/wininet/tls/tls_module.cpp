// The https module: OpenSSL sessions over memory buffers, with the
// certificate chain, the host name and SNI checked and set as a browser
// does. Loaded by the transport at its first https hop.
#include "platform/wininet/tls_module.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

struct VtTls {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context{nullptr, SSL_CTX_free};
    std::unique_ptr<SSL, decltype(&SSL_free)> session{nullptr, SSL_free};
    BIO* from_server = nullptr;  // owned by the session
    BIO* to_server = nullptr;    // owned by the session
};

namespace {

bool is_address(const std::string& host) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

int step_of(VtTls* tls, int result) {
    if (result > 0) return VT_TLS_OK;
    switch (SSL_get_error(tls->session.get(), result)) {
        case SSL_ERROR_WANT_READ: return VT_TLS_WANT_READ;
        case SSL_ERROR_ZERO_RETURN: return VT_TLS_ENDED;
        default: ERR_clear_error(); return VT_TLS_FAILED;
    }
}

}  // namespace

#define VT_EXPORT extern "C" __attribute__((visibility("default")))

VT_EXPORT VtTls* vt_tls_open(const char* host_text, const char* ca_file) {
    auto tls = std::make_unique<VtTls>();
    tls->context.reset(SSL_CTX_new(TLS_client_method()));
    SSL_CTX* context = tls->context.get();
    if (!context || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) return nullptr;
    const int trusted =
        ca_file ? SSL_CTX_load_verify_locations(context, ca_file, nullptr) : SSL_CTX_set_default_verify_paths(context);
    if (trusted != 1) return nullptr;
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Only HTTP/1.1 is spoken, and said so.
    static const unsigned char alpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    if (SSL_CTX_set_alpn_protos(context, alpn, sizeof alpn) != 0) return nullptr;
    tls->session.reset(SSL_new(context));
    SSL* session = tls->session.get();
    if (!session) return nullptr;
    std::string host(host_text);
    if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    X509_VERIFY_PARAM* checks = SSL_get0_param(session);
    if (is_address(host)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(checks, host.c_str()) != 1) return nullptr;
    } else {
        X509_VERIFY_PARAM_set_hostflags(checks, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (X509_VERIFY_PARAM_set1_host(checks, host.c_str(), 0) != 1 ||
            SSL_set_tlsext_host_name(session, host.c_str()) != 1)
            return nullptr;
    }
    tls->from_server = BIO_new(BIO_s_mem());
    tls->to_server = BIO_new(BIO_s_mem());
    if (!tls->from_server || !tls->to_server) {
        BIO_free(tls->from_server);
        BIO_free(tls->to_server);
        return nullptr;
    }
    BIO_set_mem_eof_return(tls->from_server, -1);  // no records yet: wait for more
    SSL_set_bio(session, tls->from_server, tls->to_server);
    SSL_set_connect_state(session);
    return tls.release();
}

VT_EXPORT void vt_tls_close(VtTls* tls) { delete tls; }

VT_EXPORT int vt_tls_handshake(VtTls* tls) { return step_of(tls, SSL_do_handshake(tls->session.get())); }

VT_EXPORT int vt_tls_write(VtTls* tls, const void* bytes, std::size_t size) {
    if (size == 0) return VT_TLS_OK;
    std::size_t written = 0;
    const int result = SSL_write_ex(tls->session.get(), bytes, size, &written);
    return result == 1 && written == size ? VT_TLS_OK : step_of(tls, result == 1 ? -1 : result);
}

VT_EXPORT int vt_tls_read(VtTls* tls, void* into, std::size_t size, std::size_t* got) {
    *got = 0;
    const int result = SSL_read_ex(tls->session.get(), into, size, got);
    return result == 1 ? VT_TLS_OK : step_of(tls, result);
}

VT_EXPORT std::size_t vt_tls_take_records(VtTls* tls, void* into, std::size_t size) {
    const int taken = BIO_read(tls->to_server, into, static_cast<int>(std::min<std::size_t>(size, INT32_MAX)));
    return taken > 0 ? static_cast<std::size_t>(taken) : 0;
}

VT_EXPORT void vt_tls_give_records(VtTls* tls, const void* bytes, std::size_t size) {
    if (size == 0) {
        BIO_set_mem_eof_return(tls->from_server, 0);  // the end: reads now see it
        return;
    }
    BIO_write(tls->from_server, bytes, static_cast<int>(size));
}

// The exported functions are the very types the transport binds them as.
static_assert(std::is_same_v<decltype(vt_tls_open), VtTlsOpen>);
static_assert(std::is_same_v<decltype(vt_tls_close), VtTlsClose>);
static_assert(std::is_same_v<decltype(vt_tls_handshake), VtTlsHandshake>);
static_assert(std::is_same_v<decltype(vt_tls_write), VtTlsWrite>);
static_assert(std::is_same_v<decltype(vt_tls_read), VtTlsRead>);
static_assert(std::is_same_v<decltype(vt_tls_take_records), VtTlsTakeRecords>);
static_assert(std::is_same_v<decltype(vt_tls_give_records), VtTlsGiveRecords>);
