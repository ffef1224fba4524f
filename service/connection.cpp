#include "service/connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "service/access_log.h"
#include "service/picture_server.h"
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

constexpr std::string_view SERVICE_UNAVAILABLE =
    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\nRetry-After: 1\r\n\r\n";
constexpr std::string_view BAD_REQUEST = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

std::string_view std_view(beast::string_view text) { return {text.data(), text.size()}; }
beast::string_view beast_view(std::string_view text) { return {text.data(), text.size()}; }

// Best effort, never waiting: a refused or broken connection gets a short
// answer if its socket takes it at once, then is closed.
void send_and_close(tcp::socket& socket, std::string_view answer) {
    boost::system::error_code ignored;
    socket.non_blocking(true, ignored);
    socket.write_some(net::buffer(answer.data(), answer.size()), ignored);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, ConnectionContext& context, net::ip::address address)
        : stream_(std::move(socket)), context_(context), address_(std::move(address)), client_(address_.to_string()),
          send_deadline_(stream_.get_executor()), delay_(stream_.get_executor()) {
        set_socket_options();
    }
    ~Connection() { context_.admission.release(address_); }

    void read_head() {
        parser_.emplace();
        parser_->header_limit(MAX_HEAD_BYTES);
        // The whole head, not each piece of it, must come within the limit.
        stream_.expires_after(context_.limits.head_time_limit);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_head(error); });
    }

private:
    void on_head(beast::error_code error) {
        if (error == http::error::end_of_stream) return close();  // closed between requests
        if (error == beast::error::timeout) {
            // A keep-alive connection that sent nothing more just ends.
            if (parser_->got_some() || buffer_.size() > 0) {
                context_.metrics.count_request(Outcome::timed_out, 0);
                log_request(client_, "-", 0, 0, Outcome::timed_out, context_.limits.head_time_limit);
            }
            return;  // the stream closed the socket when the time ran out
        }
        if (error) {
            if (parser_->got_some() || buffer_.size() > 0) {
                context_.metrics.count_request(Outcome::bad_request, 0);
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
                                 context_.catalogue, context_.metrics);
        request_line_ = std::string(std_view(request.method_string())) + " " + std::string(std_view(request.target())) +
                        (request.version() == 10 ? " HTTP/1.0" : " HTTP/1.1");
        keep_alive_ = request.keep_alive();
        if (context_.limits.answer_delay.count() > 0) {
            stream_.expires_never();
            delay_.expires_after(context_.limits.answer_delay);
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
        const int file = sent.empty() ? -1 : context_.files.file_of(answer_.picture);
        if (file < 0) {
            response_->body() = http::span_body<const char>::value_type(sent.data(), sent.size());
            http::async_write(stream_, *response_, [self = shared_from_this()](beast::error_code error, std::size_t) {
                self->on_sent(error);
            });
            return;
        }
        // The head from the serializer, then the body from the picture's file,
        // held so the head and the body leave in full segments.
        hold_partial_segments(stream_.socket(), true);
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
        beast::error_code send_error;
        switch (send_file_part(socket, file, file_offset_, answer_.sent_body().size(), send_error)) {
            case FileSending::done: return file_sent({});
            case FileSending::socket_full:
                socket.async_wait(tcp::socket::wait_write, [self = shared_from_this(), file](beast::error_code error) {
                    if (error == net::error::operation_aborted) return self->file_sent(beast::error::timeout);
                    if (error) return self->file_sent(error);
                    self->send_file(file);
                });
                return;
            case FileSending::failed: return file_sent(send_error);
        }
    }

    void file_sent(beast::error_code error) {
        hold_partial_segments(stream_.socket(), false);
        sending_file_ = false;
        send_deadline_.cancel();
        serializer_.reset();
        on_sent(error);
    }

    void on_sent(beast::error_code error) {
        const std::size_t sent = answer_.sent_body().size();
        context_.metrics.count_request(answer_.outcome, error ? 0 : sent);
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

    beast::tcp_stream stream_;
    ConnectionContext& context_;
    const net::ip::address address_;
    const std::string client_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::optional<http::response<http::span_body<const char>>> response_;
    std::optional<http::response_serializer<http::span_body<const char>>> serializer_;
    std::uint64_t file_offset_ = 0;
    bool sending_file_ = false;
    net::steady_timer send_deadline_;
    Answer answer_;
    std::string request_line_;
    bool keep_alive_ = false;
    Clock::time_point started_;
    net::steady_timer delay_;
};

}  // namespace

void serve_connection(tcp::socket socket, ConnectionContext& context, const net::ip::address& address) {
    const auto executor = socket.get_executor();
    net::post(executor, [connection = std::make_shared<Connection>(std::move(socket), context, address)] {
        connection->read_head();
    });
}

void refuse_connection(tcp::socket& socket, const net::ip::address& address, ServiceMetrics& metrics) {
    metrics.connection_refused();
    log_request(address.to_string(), "-", 503, 0, Outcome::refused, {});
    send_and_close(socket, SERVICE_UNAVAILABLE);
}

}  // namespace vt
