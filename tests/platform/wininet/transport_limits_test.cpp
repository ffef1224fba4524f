// The transport built with short limits and trusting the https fixture's
// certificate; it lies next to this test, so the binding finds it first.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/platform/wininet/raw_server.h"
#include "tests/platform/wininet/transport_calls.h"
#include "tests/support/server_process.h"

namespace vt {
namespace {

using Clock = std::chrono::steady_clock;

// Narrows the server's port to the 16-bit value each exchange call here takes as its port.
std::uint16_t port_of(const RawServer& server) { return static_cast<std::uint16_t>(server.port()); }

// Gives steady-clock time since start as fractional seconds, so the limit checks can compare it
// with the seconds-valued VT_TEST_ limits using half-second slack.
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Holds the connection open without a byte until the client goes.
void wait_for_client_to_leave(int socket) {
    // recv returns 0 once the client closes and a negative value on error, so only those end the
    // loop; any byte the client does send is thrown away.
    char byte;
    while (::recv(socket, &byte, 1, 0) > 0) {
    }
}

// The server promises 100 body bytes, sends the five of "first", then goes silent, so only a time
// limit can end the transfer.
TEST(TransportLimits, AStalledTransferEndsWithWhatCame) {
    RawServer server([](const std::string&, int socket) {
        RawServer::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst");
        wait_for_client_to_leave(socket);
    });
    const auto start = Clock::now();
    const ExchangeResult result = exchange({.port = port_of(server)});
    const double elapsed = seconds_since(start);
    // Elapsed time must fall between the stall limit minus 0.5 s and the exchange limit minus 0.5
    // s, so this test needs the stall limit built well below the exchange limit.
    EXPECT_GE(elapsed, VT_TEST_STALL_TIMEOUT_S - 0.5);
    EXPECT_LT(elapsed, VT_TEST_EXCHANGE_TIMEOUT_S - 0.5) << "ended by the stall limit, not the exchange limit";
    EXPECT_EQ(result.body, "first") << "cut short, as after a failed read";
    ASSERT_TRUE(result.headers);
    EXPECT_TRUE(result.headers->starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST(TransportLimits, ATricklingTransferEndsAtTheExchangeLimit) {
    RawServer server([](const std::string&, int socket) {
        RawServer::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
        // Fast enough never to count as stalled.
        for (int i = 0; i < 1000; ++i) {
            // MSG_NOSIGNAL turns a send to a departed client into an error return instead of
            // SIGPIPE, so the handler just stops.
            if (::send(socket, "t", 1, MSG_NOSIGNAL) != 1) return;
            // At one byte per 250 ms the 1000 promised bytes would take 250 seconds, far beyond
            // the exchange limit, so that limit ends the transfer.
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    const auto start = Clock::now();
    const ExchangeResult result = exchange({.port = port_of(server)});
    const double elapsed = seconds_since(start);
    EXPECT_GE(elapsed, VT_TEST_EXCHANGE_TIMEOUT_S - 0.5);
    // The 3 s margin above the exchange limit allows for the last wait and the shutdown.
    EXPECT_LT(elapsed, VT_TEST_EXCHANGE_TIMEOUT_S + 3.0);
    // Partial data is kept: more than the five bytes of a quick stall, fewer than the 1000
    // promised, and only 't' bytes.
    EXPECT_GT(result.body.size(), 5u);
    EXPECT_LT(result.body.size(), 1000u);
    EXPECT_EQ(result.body.find_first_not_of('t'), std::string::npos);
}

TEST(TransportLimits, ABodyPastTheCapIsCut) {
    // Atomic because the handler thread adds to it while the server runs, and the test thread
    // reads it afterwards.
    std::atomic<std::size_t> sent{0};
    // With 32 times the cap on offer, the handler cannot hand everything to the kernel unless the
    // client keeps reading.
    const std::size_t offered = std::size_t{32} * VT_TEST_MAX_BODY_BYTES;  // far more than socket buffers hold
    ExchangeResult result;
    {
        RawServer server([&](const std::string&, int socket) {
            RawServer::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(offered) + "\r\n\r\n");
            const std::string piece(std::size_t{64} * 1024, 'c');
            // The loop also ends when send fails, which happens once the client has closed at the
            // cap.
            while (sent < offered) {
                const ssize_t done = ::send(socket, piece.data(), piece.size(), MSG_NOSIGNAL);
                if (done <= 0) return;
                sent += static_cast<std::size_t>(done);
            }
        });
        result = exchange({.port = port_of(server)});
    }  // the answer ends once the client has gone
    // The body is cut at exactly the cap, not at some later read boundary.
    EXPECT_EQ(result.body.size(), static_cast<std::size_t>(VT_TEST_MAX_BODY_BYTES));
    EXPECT_TRUE(result.headers) << "the response itself did arrive";
    // Receiving stopped before the end of the offer: sent stays below 32 caps because the client
    // closed.
    EXPECT_LT(sent.load(), offered) << "the transport stopped reading at the cap";
}

// Each test starts its own TLS fixture process. port_ is declared after fixture_, so it is
// initialised afterwards from the first line the process prints; std::stoi throws if that line is
// not a number.
class TransportTls : public ::testing::Test {
protected:
    ServerProcess fixture_{{"/usr/bin/python3", VT_TLS_FIXTURE_DIR "/tls_server.py"}};
    std::uint16_t port_ = static_cast<std::uint16_t>(std::stoi(fixture_.first_line()));
    // The flag set each TLS test passes; INTERNET_FLAG_SECURE is the bit that asks for TLS.
    static constexpr std::uint32_t SECURE = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE | INTERNET_FLAG_SECURE;
};

TEST_F(TransportTls, SpeaksHttp11OverTls) {
    // The fixture offers h2 as well; a client offering it would get it.
    const ExchangeResult result = exchange({.port = port_, .object = "/a/../b?x=%2F", .flags = SECURE});
    EXPECT_TRUE(result.sent);
    // The fixture answers with the protocol agreed in ALPN and the request line it received;
    // http/1.1 shows h2 was not offered, and the target arrives with its dot segments and %2F
    // unchanged.
    EXPECT_EQ(result.body, "alpn=http/1.1;line=GET /a/../b?x=%2F HTTP/1.1");
}

TEST_F(TransportTls, HttpsNeverFollowsARedirectToPlainHttp) {
    RawServer plain([](const std::string&, int socket) {
        RawServer::send_all(socket, RawServer::response("200 OK", "", "downgraded"));
    });
    // The fixture answers /to-http with a redirect to the plain server's port.
    const ExchangeResult result =
        exchange({.port = port_, .object = "/to-http?port=" + std::to_string(plain.port()), .flags = SECURE});
    EXPECT_FALSE(result.sent);
    EXPECT_FALSE(result.headers);
    EXPECT_EQ(result.body, "");
    // No sent flag, no headers, an empty body, and no request at the plain server: the downgrade
    // is refused before any connection to it.
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(TransportTls, PlainHttpMayFollowARedirectToHttps) {
    const std::string location = "https://127.0.0.1:" + std::to_string(port_) + "/secure";
    RawServer plain([&](const std::string&, int socket) {
        RawServer::send_all(socket, RawServer::response("302 Found", "Location: " + location + "\r\n", ""));
    });
    // No flags, so the exchange starts as plain http; the 302 sends it to the fixture's /secure
    // over TLS.
    const ExchangeResult result = exchange({.port = port_of(plain), .object = "/start"});
    EXPECT_TRUE(result.sent);
    // This body can only come from the TLS fixture, so the redirect was followed across to https.
    EXPECT_EQ(result.body, "alpn=http/1.1;line=GET /secure HTTP/1.1");
}

}  // namespace
}  // namespace vt
