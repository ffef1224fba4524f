/*
 * Carries one exchange's bytes over a TCP socket, either plain or through a session from the TLS
 * module. connect looks up and connects to the host and then makes the socket non-blocking, which
 * the later steps rely on. start_tls binds the module once, opens a session over the socket's
 * descriptor and drives the handshake. write_all and read_some then go through the session when
 * there is one, or through the socket otherwise. Every step retries through until_done, which
 * turns a want step into a socket wait driven by run, so each wait is bounded by the stall limit,
 * exchange_end_ and the closed flag.
 */
#include "platform/wininet/wire.h"

#include <dlfcn.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/wininet/transport_limits.h"

namespace vt::transport {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

// How soon a wait notices that its handle was closed.
constexpr auto CLOSE_CHECK = std::chrono::milliseconds(200);

// The module beside this library's own file.
std::string tls_module_path() {
    // dladdr on a static object of this library gives this library's own path. Without one, the
    // bare file name is left to dlopen's own search.
    Dl_info info{};
    static const int here = 0;
    if (dladdr(&here, &info) == 0 || info.dli_fname == nullptr) return TLS_MODULE_FILE;
    const std::string own(info.dli_fname);
    const std::size_t slash = own.rfind('/');
    return slash == std::string::npos ? TLS_MODULE_FILE : own.substr(0, slash + 1) + TLS_MODULE_FILE;
}

// Bound once, at the first https hop; null when the module is missing:
// https then fails.
VtTlsOpen* tls_open() {
    // The local static is set up once even when threads race. Its result, null included, is kept,
    // so a missing module or symbol is not looked for again.
    static VtTlsOpen* const open = []() -> VtTlsOpen* {
        void* library = dlopen(tls_module_path().c_str(), RTLD_NOW | RTLD_LOCAL);  // kept for the process
        return library ? reinterpret_cast<VtTlsOpen*>(dlsym(library, "vt_tls_open")) : nullptr;
    }();
    return open;
}

// A plain socket's read or write as a step.
Step step_of(const error_code& error, Step want) {
    if (!error) return Step::done;
    if (error == asio::error::eof) return Step::ended;
    // would_block and interrupted become the wait the caller names; any other error fails.
    if (error == asio::error::would_block || error == asio::error::interrupted) return want;
    return Step::failed;
}

// The addresses of `name`, or none once the deadline passes or the handle
// is closed, whether the lookup has ended or not: getaddrinfo cannot be
// stopped, so it runs on a thread of its own, left behind to finish alone.
std::optional<std::vector<tcp::endpoint>> looked_up(const std::string& name, std::uint16_t port,
                                                    Clock::time_point deadline, const std::atomic<bool>& closed) {
    // The task captures the name by value, because the detached thread may outlive this call. A
    // failed lookup is ignored and yields an empty list, which connect refuses.
    std::packaged_task<std::vector<tcp::endpoint>()> lookup([name, port] {
        asio::io_context io;
        error_code ignored;
        const auto found =
            tcp::resolver(io).resolve(name, std::to_string(port), tcp::resolver::numeric_service, ignored);
        return std::vector<tcp::endpoint>(found.begin(), found.end());
    });
    std::future<std::vector<tcp::endpoint>> addresses = lookup.get_future();
    try {
        std::thread(std::move(lookup)).detach();
    } catch (const std::system_error&) {
        return std::nullopt;  // no thread to be had
    }
    // Each wait lasts the shorter of the remaining time and CLOSE_CHECK. Once the deadline has
    // passed, the wait returns at once and the check below ends the loop.
    while (addresses.wait_for(std::min<Clock::duration>(deadline - Clock::now(), CLOSE_CHECK)) !=
           std::future_status::ready) {
        if (closed || Clock::now() >= deadline) return std::nullopt;
    }
    return addresses.get();
}

}  // namespace

template <class Start>
bool Wire::run(Clock::time_point deadline, Start start) {
    // The handler records the outcome in these locals. restart is needed because the io_context
    // stops once a previous run runs out of work.
    bool done = false;
    error_code outcome;
    start([&](const error_code& error, auto&&...) {
        outcome = error;
        done = true;
    });
    io_.restart();
    while (!done) {
        const auto now = Clock::now();
        // On a close or a deadline, the operation is cancelled and the context is run until its
        // handler has fired. The handler refers to this frame's locals, so it must not run after
        // return.
        if (closed_ || now >= deadline) {
            error_code ignored;
            socket_.cancel(ignored);
            io_.restart();
            while (!done && io_.run_one() > 0) {
            }
            return false;
        }
        io_.run_one_for(std::min<Clock::duration>(deadline - now, CLOSE_CHECK));
    }
    return !outcome;
}

template <class Attempt>
std::optional<std::size_t> Wire::until_done(Attempt attempt) {
    for (;;) {
        // A done step gives its count, an ended step gives 0, and a close, a failure or the end of
        // the exchange gives none.
        if (closed_ || Clock::now() >= exchange_end_) return std::nullopt;
        std::size_t count = 0;
        const Step step = attempt(count);
        if (step == Step::done) return count;
        if (step == Step::ended) return 0;
        if (step == Step::failed) return std::nullopt;
        // Each wait gets a fresh stall deadline capped by exchange_end_, so any progress resets
        // the stall limit. For example, with limits of 60 s and 600 s, a byte every 50 s goes on
        // until 600 s have passed.
        const auto stall_end =
            std::min(exchange_end_, Clock::now() + std::chrono::seconds(VT_TRANSPORT_STALL_TIMEOUT_S));
        const auto type = step == Step::want_read ? tcp::socket::wait_read : tcp::socket::wait_write;
        if (!run(stall_end, [&](auto handler) { socket_.async_wait(type, handler); })) return std::nullopt;
    }
}

bool Wire::connect(const std::string& host, std::uint16_t port) {
    // The connect gets the sooner of its own limit and the end of the exchange, and the lookup
    // shares that deadline.
    const auto deadline = std::min(exchange_end_, Clock::now() + std::chrono::seconds(VT_TRANSPORT_CONNECT_TIMEOUT_S));
    std::string name = host;
    if (name.starts_with('[')) name = name.substr(1, name.size() - 2);  // an IPv6 literal
    error_code not_an_address;
    const asio::ip::address address = asio::ip::make_address(name, not_an_address);
    // An address needs no lookup.
    const auto addresses = not_an_address ? looked_up(name, port, deadline, closed_)
                                          : std::vector<tcp::endpoint>{tcp::endpoint(address, port)};
    if (!addresses || addresses->empty()) return false;
    // async_connect tries the addresses in order. Only after it succeeds is the socket made
    // non-blocking, so reads and writes give would_block and until_done waits.
    if (!run(deadline, [&](auto handler) { asio::async_connect(socket_, *addresses, handler); })) return false;
    error_code error;
    socket_.non_blocking(true, error);
    return !error;
}

bool Wire::start_tls(const std::string& host) {
    VtTlsOpen* open = tls_open();
#ifdef VT_TRANSPORT_CA_FILE
    const char* ca_file = VT_TRANSPORT_CA_FILE;  // a test build trusting its own fixture
#else
    const char* ca_file = nullptr;
#endif
    tls_.reset(open ? open(socket_.native_handle(), host.c_str(), ca_file) : nullptr);
    return tls_ && until_done([&](std::size_t&) {
               const Step step = tls_->handshake();
               // Without this mapping, an ended handshake would come back from until_done as a
               // count of 0 and look like success.
               return step == Step::ended ? Step::failed : step;  // a session ended before it began
           });
}

bool Wire::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::optional<std::size_t> sent = until_done([&](std::size_t& count) {
            if (tls_) return tls_->write(bytes.data(), bytes.size(), count);
            error_code error;
            count = socket_.write_some(asio::buffer(bytes.data(), bytes.size()), error);
            return step_of(error, Step::want_write);
        });
        // A send may take only part of the bytes, so the loop goes on; a step that ended with 0
        // bytes sent fails instead of looping forever.
        if (!sent || *sent == 0) return false;
        bytes.remove_prefix(*sent);
    }
    return true;
}

std::optional<std::size_t> Wire::read_some(char* into, std::size_t size) {
    // Gives 0 at the end of the stream and none on a failure, a timeout or a close.
    return until_done([&](std::size_t& count) {
        if (tls_) return tls_->read(into, size, count);
        error_code error;
        count = socket_.read_some(asio::buffer(into, size), error);
        return step_of(error, Step::want_read);
    });
}

}  // namespace vt::transport
