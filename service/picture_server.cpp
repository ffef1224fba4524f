#include "service/picture_server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include <optional>
#include <thread>
#include <vector>

#include "service/connection.h"
#include "service/connection_admission.h"
#include "service/idle_watch.h"
#include "service/picture_files.h"
#include "service/service_platform.h"

namespace vt {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// After a failed accept (out of descriptors, say) the next try waits a
// little, or the loop would spin on the same error.
constexpr auto ACCEPT_RETRY_DELAY = std::chrono::milliseconds(50);

// A socket the service accepts on. Each has one accept or one wait to
// retry under way, but when it has stopped for an idle end.
struct Listener {
    explicit Listener(net::io_context& io) : acceptor(io), accept_retry(io) {}
    tcp::acceptor acceptor;
    net::steady_timer accept_retry;
    bool stopped = false;
};

// Why a socket cannot listen, in words the same on every platform (the
// system's own text for these is "Unknown error" under Wine, say).
std::string listen_failure(const error_code& error) {
    using boost::system::errc::errc_t;
    if (error == errc_t::address_in_use) return "the port is taken (another program listens there)";
    if (error == errc_t::address_not_available) return "the address is not this machine's";
    if (error == errc_t::permission_denied)
        return "not allowed (a port below 1024, or one another program holds for itself)";
    return error.message();
}

}  // namespace

// The accept loop and what the connections share: the pictures, the limits,
// the counters and the admission.
struct PictureServer::State {
    const PictureCatalogue& catalogue;
    ServerLimits limits;
    ServiceMetrics metrics;
    PictureFiles files;
    ConnectionAdmission admission;
    ConnectionContext context;
    std::optional<IdleWatch> idle;  // with an idle limit
    // One event loop per thread, each with its own connections, so no two
    // threads contend for one loop: `io` has the listening socket and the
    // signals besides. The loops come after the counts above and go first:
    // pending handlers hold connections, whose end touches the counts. The
    // other loops outlive `io`: its pending accept holds a socket of the
    // loop the next connection goes to.
    std::vector<std::unique_ptr<net::io_context>> other_loops;
    net::io_context io{1};
    std::size_t next_loop = 0;
    std::vector<std::unique_ptr<Listener>> listeners;
    net::steady_timer idle_timer{io};
    bool ending_idle = false;  // the accepts are being called off
    Ended ended = Ended::by_signal;

    State(const PictureCatalogue& catalogue, const ServerLimits& limits)
        : catalogue(catalogue), limits(limits), files(catalogue),
          admission(this->limits, metrics), context{catalogue, this->limits, metrics, files, admission} {}

    net::io_context& loop_for_next_connection() {
        const std::size_t loop = next_loop++ % (other_loops.size() + 1);
        return loop == 0 ? io : *other_loops[loop - 1];
    }

    void accept(Listener& listener);
    void accept_ended(Listener& listener);
    void resume_accepting();
    void watch_idle();
    void stop();
};

void PictureServer::State::accept(Listener& listener) {
    if (ending_idle) return accept_ended(listener);
    auto& acceptor = listener.acceptor;
    acceptor.async_accept(loop_for_next_connection(), [this, &listener](error_code error, tcp::socket socket) {
        if (error == net::error::operation_aborted) return accept_ended(listener);
        if (error) {
            listener.accept_retry.expires_after(ACCEPT_RETRY_DELAY);
            listener.accept_retry.async_wait([this, &listener](error_code wait_error) {
                if (wait_error) return accept_ended(listener);
                accept(listener);
            });
            return;
        }
        // Accepted before an idle end called the accepts off: it is served,
        // and the service is no longer idle.
        const bool taken_while_ending = ending_idle;
        if (taken_while_ending) resume_accepting();
        error_code address_error;
        const auto address = socket.remote_endpoint(address_error).address();
        if (address_error) {
            // The client has gone already.
        } else if (admission.admit(address)) {
            serve_connection(std::move(socket), context, address);
        } else {
            refuse_connection(socket, address, metrics);
        }
        if (taken_while_ending) watch_idle();
        accept(listener);
    });
}

void PictureServer::State::resume_accepting() {
    ending_idle = false;
    for (auto& other : listeners) {
        if (other->stopped) {
            other->stopped = false;
            accept(*other);
        }
    }
}

// An accept, or the wait before one, has ended without a connection.
void PictureServer::State::accept_ended(Listener& listener) {
    if (!ending_idle) {
        // Called off for an idle end that a connection then broke off.
        if (listener.acceptor.is_open()) accept(listener);
        return;
    }
    listener.stopped = true;
    for (const auto& each : listeners)
        if (!each->stopped) return;
    ended = Ended::idle;
    stop();
}

// Runs on the listeners' loop, as the accepts do, so that no connection is
// taken between the look and the calling off.
void PictureServer::State::watch_idle() {
    const IdleWatch::Verdict verdict = idle->at(Clock::now());
    if (!verdict.idle) {
        idle_timer.expires_at(verdict.look_again);
        idle_timer.async_wait([this](error_code error) {
            if (!error) watch_idle();
        });
        return;
    }
    // No connection for the whole limit: the accepts are called off. One
    // that completed meanwhile still comes, with its connection.
    ending_idle = true;
    for (auto& listener : listeners) {
        error_code ignored;
        listener->acceptor.cancel(ignored);
        listener->accept_retry.cancel();
    }
}

void PictureServer::State::stop() {
    error_code ignored;
    for (auto& listener : listeners) listener->acceptor.close(ignored);
    idle_timer.cancel();
    io.stop();
    for (auto& loop : other_loops) loop->stop();
}

PictureServer::PictureServer(const PictureCatalogue& catalogue, const ServerLimits& limits)
    : state_(std::make_unique<State>(catalogue, limits)) {}

PictureServer::~PictureServer() = default;

std::string PictureServer::listen(const std::string& host, int port) {
    error_code error;
    tcp::resolver resolver(state_->io);
    const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, error);
    if (error || endpoints.empty()) return "cannot resolve " + host + ": " + error.message();
    const tcp::endpoint endpoint = *endpoints.begin();
    auto listener = std::make_unique<Listener>(state_->io);
    auto& acceptor = listener->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error) set_bind_options(acceptor, error);
    if (!error) acceptor.bind(endpoint, error);
    // The full backlog: a burst of presses loses no connection attempt.
    if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error) return "cannot listen on " + host + ":" + std::to_string(port) + ": " + listen_failure(error);
    state_->listeners.push_back(std::move(listener));
    return {};
}

std::string PictureServer::adopt(int descriptor, bool ipv6) {
    auto listener = std::make_unique<Listener>(state_->io);
    error_code error;
    listener->acceptor.assign(ipv6 ? tcp::v6() : tcp::v4(), static_cast<tcp::acceptor::native_handle_type>(descriptor),
                              error);
    if (error) return "cannot serve descriptor " + std::to_string(descriptor) + ": " + error.message();
    state_->listeners.push_back(std::move(listener));
    return {};
}

std::vector<PictureServer::Address> PictureServer::addresses() const {
    std::vector<Address> addresses;
    for (const auto& listener : state_->listeners) {
        error_code error;
        const auto endpoint = listener->acceptor.local_endpoint(error);
        if (!error) addresses.push_back({endpoint.address().to_string(), endpoint.port()});
    }
    return addresses;
}

PictureServer::Ended PictureServer::run(unsigned threads, std::chrono::milliseconds idle_limit) {
    keep_broken_connections_local();
    net::signal_set stop_signals(state_->io);
    error_code signal_error;
    add_stop_signals(stop_signals, signal_error);
    if (signal_error) throw boost::system::system_error(signal_error, "cannot watch the signals that stop the service");
    stop_signals.async_wait([this](error_code, int) { state_->stop(); });
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keep_running;
    for (unsigned i = 1; i < threads; ++i) {
        state_->other_loops.push_back(std::make_unique<net::io_context>(1));
        keep_running.push_back(net::make_work_guard(*state_->other_loops.back()));
    }
    if (idle_limit.count() > 0) {
        state_->idle.emplace(idle_limit, Clock::now());
        state_->admission.tell(*state_->idle);
        state_->watch_idle();
    }
    for (auto& listener : state_->listeners) state_->accept(*listener);
    std::vector<std::thread> others;
    for (auto& loop : state_->other_loops) others.emplace_back([&loop] { loop->run(); });
    state_->io.run();
    for (auto& thread : others) thread.join();
    return state_->ended;
}

}  // namespace vt
