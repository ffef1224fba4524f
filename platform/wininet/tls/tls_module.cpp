// The https module: OpenSSL sessions over the transport's socket, with the
// certificate chain, the host name and SNI checked and set as a browser
// does. Loaded by the transport at its first https hop.
#include "platform/wininet/tls_module.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace {

using vt::transport::Step;

bool is_address(const std::string& host) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// OpenSSL's own socket reads and writes would raise SIGPIPE on a server
// that has gone, ending the process: these send without it.
int socket_of(BIO* bio) { return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio))); }

int io_result(BIO* bio, ssize_t result, int retry_flag) {
    BIO_clear_retry_flags(bio);
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_flags(bio, retry_flag | BIO_FLAGS_SHOULD_RETRY);
    return static_cast<int>(result);
}

BIO_METHOD* socket_method() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket");
        if (!made) return made;
        BIO_meth_set_write(made, [](BIO* bio, const char* bytes, int size) {
            return io_result(bio, ::send(socket_of(bio), bytes, size, MSG_NOSIGNAL), BIO_FLAGS_WRITE);
        });
        BIO_meth_set_read(made, [](BIO* bio, char* into, int size) {
            return io_result(bio, ::recv(socket_of(bio), into, size, 0), BIO_FLAGS_READ);
        });
        BIO_meth_set_ctrl(made, [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });
        return made;
    }();
    return method;
}

class OpenSslSession final : public vt::transport::TlsSession {
public:
    bool open(int socket, std::string host, const char* ca_file);
    Step handshake() override { return step_of(SSL_do_handshake(session_.get())); }
    Step write(const char* bytes, std::size_t size, std::size_t& count) override {
        return step_of(SSL_write_ex(session_.get(), bytes, size, &count));
    }
    Step read(char* into, std::size_t size, std::size_t& count) override {
        return step_of(SSL_read_ex(session_.get(), into, size, &count));
    }

private:
    Step step_of(int result) {
        if (result > 0) return Step::done;
        switch (SSL_get_error(session_.get(), result)) {
            case SSL_ERROR_WANT_READ: return Step::want_read;
            case SSL_ERROR_WANT_WRITE: return Step::want_write;
            case SSL_ERROR_ZERO_RETURN: return Step::ended;
            default: ERR_clear_error(); return Step::failed;
        }
    }

    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_{nullptr, SSL_CTX_free};
    std::unique_ptr<SSL, decltype(&SSL_free)> session_{nullptr, SSL_free};
};

bool OpenSslSession::open(int socket, std::string host, const char* ca_file) {
    context_.reset(SSL_CTX_new(TLS_client_method()));
    SSL_CTX* context = context_.get();
    if (!context || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) return false;
    const int trusted =
        ca_file ? SSL_CTX_load_verify_locations(context, ca_file, nullptr) : SSL_CTX_set_default_verify_paths(context);
    if (trusted != 1) return false;
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // A server that drops the connection without ending the session ends
    // it all the same: the framing of the body tells whether anything is
    // missing.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Only HTTP/1.1 is spoken, and said so.
    static const unsigned char alpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    if (SSL_CTX_set_alpn_protos(context, alpn, sizeof alpn) != 0) return false;
    session_.reset(SSL_new(context));
    SSL* session = session_.get();
    if (!session) return false;
    if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    X509_VERIFY_PARAM* checks = SSL_get0_param(session);
    if (is_address(host)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(checks, host.c_str()) != 1) return false;
    } else {
        X509_VERIFY_PARAM_set_hostflags(checks, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (X509_VERIFY_PARAM_set1_host(checks, host.c_str(), 0) != 1 ||
            SSL_set_tlsext_host_name(session, host.c_str()) != 1)
            return false;
    }
    BIO_METHOD* method = socket_method();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio) return false;
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(socket)));
    BIO_set_init(bio, 1);
    SSL_set_bio(session, bio, bio);  // the session owns it
    SSL_set_connect_state(session);
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) vt::transport::TlsSession* vt_tls_open(int socket, const char* host,
                                                                                         const char* ca_file) {
    auto session = std::make_unique<OpenSslSession>();
    return session->open(socket, host, ca_file) ? session.release() : nullptr;
}

// The exported function is the very type the transport binds it as.
static_assert(std::is_same_v<decltype(vt_tls_open), VtTlsOpen>);
