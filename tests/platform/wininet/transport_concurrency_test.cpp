// The transport used from many threads at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/wininet/raw_server.h"
#include "tests/platform/wininet/transport_calls.h"
#include "tests/support/run_to_exit.h"
#include "tests/support/tied_child.h"

namespace vt {
namespace {

TEST(TransportThreads, ManyExchangesAtOnceEachGetTheirOwnAnswer) {
    // The body names the object asked for; every answer sets a cookie, so
    // the shared store is written and read from all threads.
    RawServer server([](const std::string& request, int socket) {
        const std::string object = request.substr(4, request.find(' ', 4) - 4);
        RawServer::send_all(socket,
                            RawServer::response("200 OK", "Set-Cookie: last=" + object.substr(1) + "\r\n", object));
    });
    constexpr int THREADS = 8;
    constexpr int EXCHANGES = 15;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < EXCHANGES; ++i) {
                const std::string object = "/t" + std::to_string(t) + "-" + std::to_string(i);
                const ExchangeResult result =
                    exchange({.port = static_cast<std::uint16_t>(server.port()), .object = object});
                if (result.body != object || !result.headers) ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(THREADS * EXCHANGES));
}

// Two threads reading one request between them: each byte of the body goes
// to exactly one of them, while one waits on the network and the other
// takes what is already there.
TEST(TransportThreads, TwoReadersOfOneRequestShareItsBodyByteForByte) {
    std::string body(std::size_t{3} * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);
    RawServer server(answer_with(RawServer::response("200 OK", "", body)));
    const TransportCalls& calls = transport();
    const OpenedRequest opened("127.0.0.1", static_cast<std::uint16_t>(server.port()), "/");
    ASSERT_EQ(calls.send(opened.request, "", 0, nullptr, 0), 1);
    std::vector<std::size_t> seen(251, 0);  // how often each byte value came, over both readers
    std::mutex seen_lock;
    const auto read_all = [&] {
        std::vector<std::size_t> mine(251, 0);
        char piece[1024];
        std::uint32_t count = 0;
        do {
            calls.read(opened.request, piece, sizeof piece, &count);
            for (std::uint32_t i = 0; i < count; ++i) ++mine[static_cast<unsigned char>(piece[i])];
        } while (count > 0);
        const std::lock_guard guard(seen_lock);
        for (std::size_t v = 0; v < mine.size(); ++v) seen[v] += mine[v];
    };
    std::thread other(read_all);
    read_all();
    other.join();
    std::vector<std::size_t> expected(251, 0);
    for (const char byte : body) ++expected[static_cast<unsigned char>(byte)];
    EXPECT_EQ(seen, expected);
}

// The send waits for the rest of a head while the server holds it back: the
// server sends it once the send has returned, or, should the send still
// wait, after a guard far inside the stall limit. Order, not time, is
// checked: closed, then the send returns, failed, before the rest was sent.
TEST(TransportThreads, ClosingARequestStopsItsSend) {
    constexpr auto REST_GUARD = std::chrono::seconds(30);  // the stall limit is 60 s
    std::binary_semaphore head_begun{0};
    std::binary_semaphore send_returned{0};
    std::atomic<bool> rest_sent{false};
    std::atomic<bool> closing{false};
    RawServer server([&](const std::string&, int socket) {
        RawServer::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n");
        head_begun.release();
        (void)send_returned.try_acquire_for(REST_GUARD);
        rest_sent = true;
        RawServer::send_all(socket, "\r\nsome");
        char byte;
        while (::recv(socket, &byte, 1, 0) > 0) {
        }
    });
    const TransportCalls& calls = transport();
    InternetHandle internet = calls.open("agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    InternetHandle connection = calls.connect(internet, "127.0.0.1", static_cast<std::uint16_t>(server.port()), nullptr,
                                              nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    InternetHandle request = calls.open_request(connection, "GET", "/", "HTTP/1.1", nullptr, nullptr, 0, 0);
    std::atomic<std::int32_t> sent{-1};
    bool returned_after_the_close = false;
    bool returned_before_the_rest = false;
    std::thread sender([&] {
        sent = calls.send(request, "", 0, nullptr, 0);
        returned_after_the_close = closing;
        returned_before_the_rest = !rest_sent;
        send_returned.release();
    });
    head_begun.acquire();
    closing = true;
    EXPECT_EQ(calls.close(request), 1);
    sender.join();
    EXPECT_EQ(sent.load(), 0) << "a send whose request was closed answered";
    EXPECT_TRUE(returned_after_the_close) << "the send ended before the close, on half a head";
    EXPECT_TRUE(returned_before_the_rest) << "the send waited on after its request was closed";
    calls.close(connection);
    calls.close(internet);
}

// A name server that takes every question and never answers: in a network
// of the process's own, with a resolv.conf of its own that names it.
// Questions are kept as they came (the header's id left out), so a
// question asked again, as the resolver does once its wait has run out,
// shows.
class SilentNameServer {
public:
    // In a child only: it changes the process's network and mounts for good.
    // False where user namespaces are not to be had.
    static bool enter_own_network(const std::string& resolv_conf) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(resolv_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            return false;
        const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq loopback{};
        std::strcpy(loopback.ifr_name, "lo");
        const bool up = ::ioctl(control, SIOCGIFFLAGS, &loopback) == 0 &&
                        (loopback.ifr_flags |= IFF_UP, ::ioctl(control, SIOCSIFFLAGS, &loopback) == 0);
        ::close(control);
        return up;
    }

    SilentNameServer() : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ = ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~SilentNameServer() { ::close(socket_); }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    bool bound() const { return bound_; }
    // Waits up to `wait_ms` for the next question; false if none came.
    bool take_question(int wait_ms) {
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, wait_ms) <= 0) return false;
        char datagram[512];
        const long got = ::recv(socket_, datagram, sizeof datagram, 0);
        constexpr long HEADER = 12;
        if (got <= HEADER) return true;
        asked_again_ = asked_again_ || !questions_.emplace(datagram + HEADER, datagram + got).second;
        return true;
    }
    bool asked_again() const { return asked_again_; }

private:
    int socket_;
    bool bound_ = false;
    std::set<std::string> questions_;
    bool asked_again_ = false;
};

// The lookup itself cannot be stopped; the call that waits on it can. The
// resolver waits 30 s for an answer and then asks again: a call that
// returned only when the lookup ended would return after that second
// question. Order, not time, is checked: closed, the call returns, and the
// resolver has not yet asked again.
TEST(TransportThreads, ClosingARequestEndsItsSendDuringANameLookupThatIsNeverAnswered) {
    // Only a guard against hanging where the lookup never reaches the server.
    constexpr int QUESTION_GUARD_MS = 60'000;
    enum Outcome : int { RETURNED_BEFORE_ASKED_AGAIN, NO_NAMESPACE, NO_QUESTION, SEND_SUCCEEDED, ASKED_AGAIN };
    const TempFolder folder;
    const auto resolv_conf = folder.path / "resolv.conf";
    std::ofstream(resolv_conf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n";
    const pid_t child = fork_tied();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!SilentNameServer::enter_own_network(resolv_conf.string())) ::_exit(NO_NAMESPACE);
        SilentNameServer server;
        if (!server.bound()) ::_exit(NO_NAMESPACE);
        const TransportCalls& calls = transport();
        InternetHandle internet = calls.open("agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        InternetHandle connection =
            calls.connect(internet, "never-answered.test", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        InternetHandle request = calls.open_request(connection, "GET", "/", "HTTP/1.1", nullptr, nullptr, 0, 0);
        std::atomic<int> sent{-1};
        std::thread sender([&] { sent = calls.send(request, "", 0, nullptr, 0); });
        const bool asked = server.take_question(QUESTION_GUARD_MS);  // the lookup is under way
        calls.close(request);
        sender.join();
        while (server.take_question(0)) {  // whatever came before the call returned
        }
        calls.close(connection);
        calls.close(internet);
        ::_exit(!asked                 ? NO_QUESTION
                : sent != 0            ? SEND_SUCCEEDED
                : server.asked_again() ? ASKED_AGAIN
                                       : RETURNED_BEFORE_ASKED_AGAIN);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == NO_NAMESPACE) GTEST_SKIP() << "no user and network namespace to be had here";
    EXPECT_EQ(WEXITSTATUS(status), RETURNED_BEFORE_ASKED_AGAIN)
        << "1: no namespace, 2: no question came, 3: the send succeeded, 4: the call waited out the lookup";
}

TEST(TransportThreads, HandlesOpenedAndClosedFromManyThreads) {
    const TransportCalls& calls = transport();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                InternetHandle internet = calls.open("agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
                InternetHandle connection =
                    calls.connect(internet, "h.invalid", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
                InternetHandle request = calls.open_request(connection, "GET", "/", "HTTP/1.1", nullptr, nullptr, 0, 0);
                std::uint32_t count = 1;
                char byte;
                calls.read(request, &byte, 1, &count);
                if (!internet || !connection || !request || count != 0) ++failures;
                if (calls.close(request) != 1 || calls.close(connection) != 1 || calls.close(internet) != 1) ++failures;
                if (calls.close(request) != 0) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace vt
