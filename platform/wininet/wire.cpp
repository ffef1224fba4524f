#include "platform/wininet/wire.h"

#include <dlfcn.h>
#include <netdb.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/wininet/tls_module.h"
#include "platform/wininet/transport_limits.h"

namespace vt::transport {

namespace {

namespace asio = boost::asio;
using boost::system::error_code;

// How soon a wait notices that its handle was closed.
constexpr auto CLOSE_CHECK = std::chrono::milliseconds(200);

// Room for TLS records: a few of the largest at once.
constexpr std::size_t RECORD_BUFFER_BYTES = std::size_t{64} * 1024;

// The https module's functions, bound once, at the first https hop.
struct TlsModule {
    VtTlsOpen* open = nullptr;
    VtTlsClose* close = nullptr;
    VtTlsHandshake* handshake = nullptr;
    VtTlsWrite* write = nullptr;
    VtTlsRead* read = nullptr;
    VtTlsTakeRecords* take_records = nullptr;
    VtTlsGiveRecords* give_records = nullptr;
};

// The module beside this library's own file.
std::string tls_module_path() {
    Dl_info info{};
    static const int here = 0;
    if (dladdr(&here, &info) == 0 || info.dli_fname == nullptr) return TLS_MODULE_FILE;
    const std::string own(info.dli_fname);
    const std::size_t slash = own.rfind('/');
    return slash == std::string::npos ? TLS_MODULE_FILE : own.substr(0, slash + 1) + TLS_MODULE_FILE;
}

template <class Function>
bool bind(void* library, const char* name, Function*& function) {
    function = reinterpret_cast<Function*>(dlsym(library, name));
    return function != nullptr;
}

// Null when the module is missing or lacks a function: https then fails.
const TlsModule* tls_module() {
    static const TlsModule* const module = []() -> const TlsModule* {
        void* library = dlopen(tls_module_path().c_str(), RTLD_NOW | RTLD_LOCAL);  // kept for the process
        if (!library) return nullptr;
        static TlsModule bound;
        const bool whole = bind(library, "vt_tls_open", bound.open) && bind(library, "vt_tls_close", bound.close) &&
                           bind(library, "vt_tls_handshake", bound.handshake) &&
                           bind(library, "vt_tls_write", bound.write) && bind(library, "vt_tls_read", bound.read) &&
                           bind(library, "vt_tls_take_records", bound.take_records) &&
                           bind(library, "vt_tls_give_records", bound.give_records);
        return whole ? &bound : nullptr;
    }();
    return module;
}

// A name lookup's outcome, shared by its thread and the one waiting on it.
struct Lookup {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::vector<asio::ip::tcp::endpoint> found;
};

}  // namespace

Wire::Wire(const std::atomic<bool>& closed, Clock::time_point exchange_end)
    : closed_(closed), exchange_end_(exchange_end) {}

Wire::~Wire() {
    if (tls_) tls_module()->close(tls_);
}

template <class Cancel>
bool Wire::run_until(const bool& done, Clock::time_point deadline, Cancel cancel) {
    io_.restart();
    while (!done) {
        const auto now = Clock::now();
        if (closed_ || now >= deadline) {
            cancel();
            io_.restart();
            while (!done && io_.run_one() > 0) {
            }
            return false;
        }
        io_.run_one_for(std::min<Clock::duration>(deadline - now, CLOSE_CHECK));
    }
    return true;
}

bool Wire::look_up(const std::string& name, std::uint16_t port, Clock::time_point deadline,
                   std::vector<asio::ip::tcp::endpoint>& addresses) {
    // getaddrinfo cannot be stopped, so it runs on a thread of its own that
    // a closed handle or the connect limit leaves behind to finish alone.
    const auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, name, service = std::to_string(port)] {
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_protocol = IPPROTO_TCP;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* list = nullptr;
            std::vector<asio::ip::tcp::endpoint> found;
            if (::getaddrinfo(name.c_str(), service.c_str(), &hints, &list) == 0) {
                for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
                    asio::ip::tcp::endpoint endpoint;
                    if (entry->ai_addrlen > endpoint.capacity()) continue;
                    std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
                    endpoint.resize(entry->ai_addrlen);
                    found.push_back(endpoint);
                }
                ::freeaddrinfo(list);
            }
            const std::lock_guard guard(lookup->lock);
            lookup->found = std::move(found);
            lookup->done = true;
            lookup->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false;  // no thread to be had
    }
    std::unique_lock guard(lookup->lock);
    while (!lookup->done) {
        const auto now = Clock::now();
        if (closed_ || now >= deadline) return false;
        lookup->ended.wait_for(guard, std::min<Clock::duration>(deadline - now, CLOSE_CHECK));
    }
    addresses = std::move(lookup->found);
    return !addresses.empty();
}

bool Wire::connect(const std::string& host, std::uint16_t port) {
    const auto deadline = std::min(exchange_end_, Clock::now() + std::chrono::seconds(VT_TRANSPORT_CONNECT_TIMEOUT_S));
    std::string name = host;
    if (name.starts_with('[')) name = name.substr(1, name.size() - 2);  // an IPv6 literal
    std::vector<asio::ip::tcp::endpoint> addresses;
    error_code not_an_address;
    const asio::ip::address address = asio::ip::make_address(name, not_an_address);
    if (!not_an_address) {
        addresses.emplace_back(address, port);  // an address needs no lookup
    } else if (!look_up(name, port, deadline, addresses)) {
        return false;
    }
    bool done = false;
    error_code outcome;
    asio::async_connect(socket_, addresses, [&](const error_code& error, const asio::ip::tcp::endpoint&) {
        outcome = error;
        done = true;
    });
    if (!run_until(done, deadline, [this] { cancel_socket(); }) || outcome) return false;
    error_code error;
    socket_.non_blocking(true, error);
    return !error;
}

void Wire::cancel_socket() {
    error_code ignored;
    socket_.cancel(ignored);
}

bool Wire::wait(asio::ip::tcp::socket::wait_type type) {
    const auto deadline = std::min(exchange_end_, Clock::now() + std::chrono::seconds(VT_TRANSPORT_STALL_TIMEOUT_S));
    bool done = false;
    error_code outcome;
    socket_.async_wait(type, [&](const error_code& error) {
        outcome = error;
        done = true;
    });
    return run_until(done, deadline, [this] { cancel_socket(); }) && !outcome;
}

std::optional<std::size_t> Wire::receive(char* into, std::size_t size) {
    for (;;) {
        if (closed_ || Clock::now() >= exchange_end_) return std::nullopt;
        error_code error;
        const std::size_t got = socket_.read_some(asio::buffer(into, size), error);
        if (!error) return got;
        if (error == asio::error::eof) return 0;
        if (error != asio::error::would_block && error != asio::error::interrupted) return std::nullopt;
        if (!wait(asio::ip::tcp::socket::wait_read)) return std::nullopt;
    }
}

bool Wire::send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (closed_ || Clock::now() >= exchange_end_) return false;
        error_code error;
        const std::size_t sent = socket_.write_some(asio::buffer(bytes.data(), bytes.size()), error);
        bytes.remove_prefix(sent);
        if (!error) continue;
        if (error != asio::error::would_block && error != asio::error::interrupted) return false;
        if (!wait(asio::ip::tcp::socket::wait_write)) return false;
    }
    return true;
}

bool Wire::send_records() {
    const TlsModule& module = *tls_module();
    while (const std::size_t taken = module.take_records(tls_, records_.data(), records_.size())) {
        if (!send(std::string_view(records_.data(), taken))) return false;
    }
    return true;
}

bool Wire::receive_records() {
    if (tls_ended_) return false;
    const std::optional<std::size_t> got = receive(records_.data(), records_.size());
    if (!got) return false;
    tls_ended_ = *got == 0;
    tls_module()->give_records(tls_, records_.data(), *got);
    return true;
}

bool Wire::start_tls(const std::string& host) {
    const TlsModule* module = tls_module();
    if (!module) return false;
#ifdef VT_TRANSPORT_CA_FILE
    const char* ca_file = VT_TRANSPORT_CA_FILE;  // a test build trusting its own fixture
#else
    const char* ca_file = nullptr;
#endif
    tls_ = module->open(host.c_str(), ca_file);
    if (!tls_) return false;
    records_.resize(RECORD_BUFFER_BYTES);
    for (;;) {
        // cppcheck-suppress AssignmentAddressToInteger ; the module's function returns an int, read as a pointer
        const int step = module->handshake(tls_);
        if (!send_records()) return false;
        if (step == VT_TLS_OK) return true;
        if (step != VT_TLS_WANT_READ || !receive_records()) return false;
    }
}

bool Wire::write_all(std::string_view bytes) {
    if (!tls_) return send(bytes);
    return tls_module()->write(tls_, bytes.data(), bytes.size()) == VT_TLS_OK && send_records();
}

std::optional<std::size_t> Wire::read_some(char* into, std::size_t size) {
    if (!tls_) return receive(into, size);
    const TlsModule& module = *tls_module();
    for (;;) {
        std::size_t got = 0;
        // cppcheck-suppress AssignmentAddressToInteger ; the module's function returns an int, read as a pointer
        const int step = module.read(tls_, into, size, &got);
        if (step == VT_TLS_OK) return got;
        if (step == VT_TLS_ENDED) return 0;
        // A server that drops the connection without ending the session
        // ends it all the same: the framing of the body tells whether
        // anything is missing.
        if (step == VT_TLS_FAILED) return tls_ended_ ? std::optional<std::size_t>(0) : std::nullopt;
        if (!send_records() || !receive_records()) return tls_ended_ ? std::optional<std::size_t>(0) : std::nullopt;
    }
}

}  // namespace vt::transport
