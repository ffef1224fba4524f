#include "service/picture_server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "service/idle_watch.h"
#include "service/log_time.h"
#include "service/request_answer.h"

namespace vt {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The program's requests are one line of at most a few hundred bytes and a
// few headers; a head past this is no request of a client we serve.
constexpr std::uint32_t MAX_HEAD_BYTES = 8192;
// A client that stops reading its picture must not hold its connection for
// ever; a minute sends the largest sample over the slowest link we expect.
constexpr auto SEND_TIME_LIMIT = std::chrono::seconds(60);
// After a failed accept (out of descriptors, say) the next try waits a
// little, or the loop would spin on the same error.
constexpr auto ACCEPT_RETRY_DELAY = std::chrono::milliseconds(50);

constexpr std::string_view SERVICE_UNAVAILABLE =
    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\nRetry-After: 1\r\n\r\n";
constexpr std::string_view BAD_REQUEST = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

std::string_view std_view(beast::string_view text) { return {text.data(), text.size()}; }
beast::string_view beast_view(std::string_view text) { return {text.data(), text.size()}; }

// Bytes a client sent go into the log quoted, so any quote, control byte or
// byte past ASCII is written as \xHH: no client can forge a log line.
void append_escaped(std::string& line, std::string_view text) {
    for (const unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            line += escaped;
        } else {
            line += static_cast<char>(c);
        }
    }
}

// One line: when, who, the request line, status, body bytes, outcome and
// how long the answer took. Written with one call, so lines never mix.
void log_request(const std::string& client, std::string_view request_line, int status, std::size_t body_bytes,
                 Outcome outcome, Clock::duration took) {
    char tail[96];
    std::string line;
    line.reserve(128 + request_line.size());
    append_log_time(line, std::chrono::system_clock::now());
    line += ' ';
    line += client;
    line += " \"";
    append_escaped(line, request_line);
    line += "\" ";
    line += status > 0 ? std::to_string(status) : "-";
    std::snprintf(tail, sizeof tail, " %zu %s %.3fms\n", body_bytes, std::string(outcome_name(outcome)).c_str(),
                  std::chrono::duration<double, std::milli>(took).count());
    line += tail;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// Best effort, never waiting: a refused or broken connection gets a short
// answer if its socket takes it at once, then is closed.
void send_and_close(tcp::socket& socket, std::string_view answer) {
    boost::system::error_code ignored;
    socket.non_blocking(true, ignored);
    socket.write_some(net::buffer(answer.data(), answer.size()), ignored);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

// A picture's bytes in a file of their own, so its body goes out with
// sendfile: the kernel hands the file's pages to the socket instead of
// copying the bytes from our memory on every answer. The copy is unnamed
// (O_TMPFILE), so nothing changes it after the start and nothing is left
// behind. A disk-backed folder comes first: sendfile from tmpfs copies.
class PictureFile {
public:
    explicit PictureFile(const SamplePicture& picture) {
        for (const char* folder : {"/var/tmp", "/tmp"}) {
            fd_ = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (fd_ >= 0 && write_all(picture.bytes)) return;
            reset();
        }
        fd_ = ::memfd_create("picture", MFD_CLOEXEC);
        if (fd_ >= 0 && !write_all(picture.bytes)) reset();
    }
    ~PictureFile() { reset(); }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    int fd() const noexcept { return fd_; }  // -1: the bytes go out from memory

private:
    bool write_all(std::string_view bytes) noexcept {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }
    void reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// A socket the service accepts on. Each has one accept or one wait to
// retry under way, but when it has stopped for an idle end.
struct Listener {
    explicit Listener(net::io_context& io) : acceptor(io), accept_retry(io) {}
    tcp::acceptor acceptor;
    net::steady_timer accept_retry;
    bool stopped = false;
};

}  // namespace

// What every connection shares: the pictures, the limits, the counters and
// the open connections per client address.
struct PictureServer::State {
    const PictureCatalogue& catalogue;
    ServerLimits limits;
    ServiceMetrics metrics;
    std::mutex connections_lock;
    std::size_t open_connections = 0;
    std::map<net::ip::address, std::size_t> connections_per_address;
    std::unordered_map<const SamplePicture*, std::unique_ptr<PictureFile>> picture_files;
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

    net::io_context& loop_for_next_connection() {
        const std::size_t loop = next_loop++ % (other_loops.size() + 1);
        return loop == 0 ? io : *other_loops[loop - 1];
    }

    State(const PictureCatalogue& catalogue, const ServerLimits& limits) : catalogue(catalogue), limits(limits) {
        for (const SamplePicture& picture : catalogue.samples())
            picture_files.emplace(&picture, std::make_unique<PictureFile>(picture));
    }

    int picture_file(const SamplePicture* picture) const {
        const auto found = picture_files.find(picture);
        return found == picture_files.end() ? -1 : found->second->fd();
    }

    bool admit(const net::ip::address& address) {
        const std::lock_guard lock(connections_lock);
        std::size_t& from_address = connections_per_address[address];
        if (open_connections >= limits.max_connections || from_address >= limits.max_connections_per_address) {
            if (from_address == 0) connections_per_address.erase(address);
            return false;
        }
        ++open_connections;
        ++from_address;
        metrics.connection_opened();
        if (idle) idle->opened();
        return true;
    }

    void release(const net::ip::address& address) {
        const std::lock_guard lock(connections_lock);
        --open_connections;
        const auto found = connections_per_address.find(address);
        if (found != connections_per_address.end() && --found->second == 0) connections_per_address.erase(found);
        metrics.connection_closed();
        if (idle) idle->closed(Clock::now());
    }

    void accept(Listener& listener);
    void accept_ended(Listener& listener);
    void resume_accepting();
    void watch_idle();
    void stop();
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, PictureServer::State& state, net::ip::address address)
        : stream_(std::move(socket)), state_(state), address_(std::move(address)), client_(address_.to_string()),
          send_deadline_(stream_.get_executor()), delay_(stream_.get_executor()) {
        set_socket_options();
    }
    ~Connection() { state_.release(address_); }

    void read_head() {
        parser_.emplace();
        parser_->header_limit(MAX_HEAD_BYTES);
        // The whole head, not each piece of it, must come within the limit.
        stream_.expires_after(state_.limits.head_time_limit);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_head(error); });
    }

private:
    void on_head(beast::error_code error) {
        if (error == http::error::end_of_stream) return close();  // closed between requests
        if (error == beast::error::timeout) {
            // A keep-alive connection that sent nothing more just ends.
            if (parser_->got_some() || buffer_.size() > 0) {
                state_.metrics.count_request(Outcome::timed_out, 0);
                log_request(client_, "-", 0, 0, Outcome::timed_out, state_.limits.head_time_limit);
            }
            return;  // the stream closed the socket when the time ran out
        }
        if (error) {
            if (parser_->got_some() || buffer_.size() > 0) {
                state_.metrics.count_request(Outcome::bad_request, 0);
                log_request(client_, "-", 400, 0, Outcome::bad_request, {});
                stream_.expires_never();
                send_and_close(stream_.socket(), BAD_REQUEST);
            }
            return;
        }
        started_ = Clock::now();
        const auto& request = parser_->get();
        answer_ = answer_request({std_view(request.method_string()), std_view(request.target()),
                                  std_view(request[http::field::if_none_match])},
                                 state_.catalogue, state_.metrics);
        request_line_ = std::string(std_view(request.method_string())) + " " + std::string(std_view(request.target())) +
                        (request.version() == 10 ? " HTTP/1.0" : " HTTP/1.1");
        keep_alive_ = request.keep_alive();
        if (state_.limits.answer_delay.count() > 0) {
            stream_.expires_never();
            delay_.expires_after(state_.limits.answer_delay);
            delay_.async_wait([self = shared_from_this()](beast::error_code) { self->send_answer(); });
        } else {
            send_answer();
        }
    }

    void send_answer() {
        response_.emplace(static_cast<http::status>(answer_.status), parser_->get().version());
        response_->keep_alive(keep_alive_);
        if (!answer_.content_type.empty()) response_->set(http::field::content_type, beast_view(answer_.content_type));
        if (!answer_.etag.empty()) response_->set(http::field::etag, beast_view(answer_.etag));
        if (!answer_.cache_control.empty())
            response_->set(http::field::cache_control, beast_view(answer_.cache_control));
        if (answer_.status == 405) response_->set(http::field::allow, "GET, HEAD");
        if (answer_.status != 304) response_->content_length(answer_.body().size());
        const std::string_view sent = answer_.sent_body();
        stream_.expires_after(SEND_TIME_LIMIT);
        const int file = sent.empty() ? -1 : state_.picture_file(answer_.picture);
        if (file < 0) {
            response_->body() = http::span_body<const char>::value_type(sent.data(), sent.size());
            http::async_write(stream_, *response_, [self = shared_from_this()](beast::error_code error, std::size_t) {
                self->on_sent(error);
            });
            return;
        }
        // The head from the serializer, then the body from the picture's file,
        // corked so the head and the body leave in full segments.
        set_cork(true);
        serializer_.emplace(*response_);
        http::async_write_header(stream_, *serializer_,
                                 [self = shared_from_this(), file](beast::error_code error, std::size_t) {
                                     if (error) return self->on_sent(error);
                                     self->start_sending_file(file);
                                 });
    }

    void start_sending_file(int file) {
        file_offset_ = 0;
        sending_file_ = true;
        stream_.expires_never();
        send_deadline_.expires_after(SEND_TIME_LIMIT);
        send_deadline_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error && self->sending_file_) self->stream_.socket().cancel();
        });
        send_file(file);
    }

    void send_file(int file) {
        auto& socket = stream_.socket();
        const auto size = static_cast<off_t>(answer_.sent_body().size());
        while (file_offset_ < size) {
            const ssize_t sent =
                ::sendfile(socket.native_handle(), file, &file_offset_, static_cast<std::size_t>(size - file_offset_));
            if (sent > 0 || (sent < 0 && errno == EINTR)) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                socket.async_wait(tcp::socket::wait_write, [self = shared_from_this(), file](beast::error_code error) {
                    if (error == net::error::operation_aborted) return self->file_sent(beast::error::timeout);
                    if (error) return self->file_sent(error);
                    self->send_file(file);
                });
                return;
            }
            return file_sent(sent == 0 ? beast::error_code(net::error::eof)
                                       : beast::error_code(errno, boost::system::system_category()));
        }
        file_sent({});
    }

    void file_sent(beast::error_code error) {
        set_cork(false);
        sending_file_ = false;
        send_deadline_.cancel();
        serializer_.reset();
        on_sent(error);
    }

    void on_sent(beast::error_code error) {
        const std::size_t sent = answer_.sent_body().size();
        state_.metrics.count_request(answer_.outcome, error ? 0 : sent);
        log_request(client_, request_line_, static_cast<int>(answer_.status), error ? 0 : sent, answer_.outcome,
                    Clock::now() - started_);
        if (error) return;
        if (!keep_alive_) return close();
        response_.reset();
        answer_ = {};
        read_head();
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    // The socket must not block a thread: sendfile on it returns EAGAIN
    // instead, and the connection waits for room. Each answer is written
    // whole and at once, so small writes (a 304, the head before a picture)
    // need not wait for the last answer's acknowledgement (Nagle's
    // algorithm meeting delayed ACKs).
    void set_socket_options() {
        beast::error_code ignored;
        stream_.socket().native_non_blocking(true, ignored);
        stream_.socket().set_option(tcp::no_delay(true), ignored);
    }

    void set_cork(bool on) {
        const int value = on ? 1 : 0;
        ::setsockopt(stream_.socket().native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
    }

    beast::tcp_stream stream_;
    PictureServer::State& state_;
    const net::ip::address address_;
    const std::string client_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::optional<http::response<http::span_body<const char>>> response_;
    std::optional<http::response_serializer<http::span_body<const char>>> serializer_;
    off_t file_offset_ = 0;
    bool sending_file_ = false;
    net::steady_timer send_deadline_;
    Answer answer_;
    std::string request_line_;
    bool keep_alive_ = false;
    Clock::time_point started_;
    net::steady_timer delay_;
};

}  // namespace

void PictureServer::State::accept(Listener& listener) {
    if (ending_idle) return accept_ended(listener);
    auto& acceptor = listener.acceptor;
    acceptor.async_accept(loop_for_next_connection(), [this, &listener](beast::error_code error, tcp::socket socket) {
        if (error == net::error::operation_aborted) return accept_ended(listener);
        if (error) {
            listener.accept_retry.expires_after(ACCEPT_RETRY_DELAY);
            listener.accept_retry.async_wait([this, &listener](beast::error_code wait_error) {
                if (wait_error) return accept_ended(listener);
                accept(listener);
            });
            return;
        }
        // Accepted before an idle end called the accepts off: it is served,
        // and the service is no longer idle.
        const bool taken_while_ending = ending_idle;
        if (taken_while_ending) resume_accepting();
        beast::error_code address_error;
        const auto address = socket.remote_endpoint(address_error).address();
        if (address_error) {
            // The client has gone already.
        } else if (admit(address)) {
            const auto executor = socket.get_executor();
            net::post(executor, [connection = std::make_shared<Connection>(std::move(socket), *this, address)] {
                connection->read_head();
            });
        } else {
            metrics.connection_refused();
            log_request(address.to_string(), "-", 503, 0, Outcome::refused, {});
            send_and_close(socket, SERVICE_UNAVAILABLE);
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
        idle_timer.async_wait([this](beast::error_code error) {
            if (!error) watch_idle();
        });
        return;
    }
    // No connection for the whole limit: the accepts are called off. One
    // that completed meanwhile still comes, with its connection.
    ending_idle = true;
    for (auto& listener : listeners) {
        beast::error_code ignored;
        listener->acceptor.cancel(ignored);
        listener->accept_retry.cancel();
    }
}

void PictureServer::State::stop() {
    beast::error_code ignored;
    for (auto& listener : listeners) listener->acceptor.close(ignored);
    idle_timer.cancel();
    io.stop();
    for (auto& loop : other_loops) loop->stop();
}

PictureServer::PictureServer(const PictureCatalogue& catalogue, const ServerLimits& limits)
    : state_(std::make_unique<State>(catalogue, limits)) {}

PictureServer::~PictureServer() = default;

std::string PictureServer::listen(const std::string& host, int port) {
    beast::error_code error;
    tcp::resolver resolver(state_->io);
    const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, error);
    if (error || endpoints.empty()) return "cannot resolve " + host + ": " + error.message();
    const tcp::endpoint endpoint = *endpoints.begin();
    auto listener = std::make_unique<Listener>(state_->io);
    auto& acceptor = listener->acceptor;
    acceptor.open(endpoint.protocol(), error);
    // A quick restart after the last service ended may take the port again;
    // a second service beside a running one may not (no SO_REUSEPORT).
    if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    // The full backlog: a burst of presses loses no connection attempt.
    if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error) return "cannot listen on " + host + ":" + std::to_string(port) + ": " + error.message();
    state_->listeners.push_back(std::move(listener));
    return {};
}

std::string PictureServer::adopt(int descriptor, bool ipv6) {
    auto listener = std::make_unique<Listener>(state_->io);
    beast::error_code error;
    listener->acceptor.assign(ipv6 ? tcp::v6() : tcp::v4(), descriptor, error);
    if (error) return "cannot serve descriptor " + std::to_string(descriptor) + ": " + error.message();
    state_->listeners.push_back(std::move(listener));
    return {};
}

std::vector<PictureServer::Address> PictureServer::addresses() const {
    std::vector<Address> addresses;
    for (const auto& listener : state_->listeners) {
        beast::error_code error;
        const auto endpoint = listener->acceptor.local_endpoint(error);
        if (!error) addresses.push_back({endpoint.address().to_string(), endpoint.port()});
    }
    return addresses;
}

PictureServer::Ended PictureServer::run(unsigned threads, std::chrono::milliseconds idle_limit) {
    // sendfile to a client that has gone raises SIGPIPE, which would end the
    // process; as an error of that one call it ends only that connection.
    ::signal(SIGPIPE, SIG_IGN);
    net::signal_set stop_signals(state_->io, SIGINT, SIGTERM);
    stop_signals.async_wait([this](beast::error_code, int) { state_->stop(); });
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keep_running;
    for (unsigned i = 1; i < threads; ++i) {
        state_->other_loops.push_back(std::make_unique<net::io_context>(1));
        keep_running.push_back(net::make_work_guard(*state_->other_loops.back()));
    }
    if (idle_limit.count() > 0) {
        state_->idle.emplace(idle_limit, Clock::now());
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
