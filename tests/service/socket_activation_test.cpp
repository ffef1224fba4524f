// The service started as a service manager starts it, with its listening
// sockets passed (LISTEN_FDS, LISTEN_PID), and its end once idle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "tests/service/service_process.h"

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Passed;
using test::RunningService;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A socket of `type` on 127.0.0.1, any port; listening if asked.
Descriptor loopback_socket(int type, bool listening) {
    Descriptor socket(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listening) {
        EXPECT_EQ(::listen(socket.get(), 16), 0);
    }
    return socket;
}

Descriptor tcp_listener() { return loopback_socket(SOCK_STREAM, true); }

int port_of(const Descriptor& socket) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

Descriptor unix_listener() {
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name: nothing is left in the file system.
    const std::string name = "vt-service-test-" + std::to_string(::getpid());
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
              0);
    EXPECT_EQ(::listen(socket.get(), 16), 0);
    return socket;
}

Descriptor pipe_end() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[1]);
    return Descriptor(ends[0]);
}

// Two sockets passed: it serves both and opens none of its own.
TEST(SocketActivation, ServesEverySocketItIsPassed) {
    const Descriptor first = tcp_listener();
    const Descriptor second = tcp_listener();
    RunningService service({"--pictures", test::sample_pictures()}, Passed{.descriptors = {first.get(), second.get()}});
    ASSERT_GT(service.port(), 0) << service.output();
    const std::string where = "listening on http://127.0.0.1:" + std::to_string(port_of(first)) +
                              ", http://127.0.0.1:" + std::to_string(port_of(second)) +
                              " (passed by the service manager) with ";
    EXPECT_NE(service.output().find(where), std::string::npos) << service.output();
    for (const Descriptor* socket : {&first, &second}) {
        const auto reply = test::fetch(port_of(*socket), "GET", "/healthz");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
    }
}

// Sockets meant for another process (the one that started it, say), or
// none at all: it listens by itself, where --listen says.
TEST(SocketActivation, ListensByItselfWhenNothingIsPassedToIt) {
    const Descriptor listener = tcp_listener();
    const Passed cases[] = {
        {.descriptors = {listener.get()}, .for_another_process = true},
        {.descriptors = {}, .listen_fds = "0"},
    };
    for (const Passed& passed : cases) {
        RunningService service({"--listen", "127.0.0.1:0", "--pictures", test::sample_pictures()}, passed);
        ASSERT_GT(service.port(), 0) << service.output();
        EXPECT_NE(service.port(), port_of(listener));
        EXPECT_EQ(service.output().find("passed by the service manager"), std::string::npos) << service.output();
        const auto reply = test::fetch(service.port(), "GET", "/healthz");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
    }
}

// What it cannot serve ends it at once with its reason: status 1 for what
// was passed, 2 for a --listen that the passed sockets overrule.
TEST(SocketActivation, RefusesWhatItCannotServe) {
    struct Case {
        std::function<Descriptor()> make;
        std::string listen_fds;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string third = "descriptor 3 of the 1 passed (LISTEN_FDS) is not a listening TCP socket: ";
    const Case cases[] = {
        {pipe_end, "", {}, 1, third + "it is not a socket"},
        {[] { return loopback_socket(SOCK_STREAM, false); }, "", {}, 1, third + "it is a socket that does not listen"},
        {[] { return loopback_socket(SOCK_DGRAM, false); }, "", {}, 1, third + "it is not a stream socket"},
        {unix_listener, "", {}, 1, third + "it is not an IPv4 or IPv6 socket"},
        {tcp_listener,
         "2",
         {},
         1,
         "descriptor 4 of the 2 passed (LISTEN_FDS) is not a listening TCP socket: it is not open"},
        {tcp_listener, "x", {}, 1, "LISTEN_FDS is 'x', not a count of sockets"},
        {tcp_listener, "", {"--listen", "127.0.0.1:0"}, 2, "--listen 127.0.0.1:0 cannot apply"},
    };
    for (const Case& each : cases) {
        const Descriptor descriptor = each.make();
        std::vector<std::string> args = {"--pictures", test::sample_pictures()};
        args.insert(args.end(), each.args.begin(), each.args.end());
        const test::Ended ended = test::run_service_to_end(
            args, 10s, Passed{.descriptors = {descriptor.get()}, .listen_fds = each.listen_fds});
        EXPECT_EQ(ended.status, each.status) << each.message << "\n" << ended.output;
        EXPECT_NE(ended.output.find("picture-service: " + each.message), std::string::npos) << ended.output;
    }
}

// An open connection, even a quiet one, keeps it running; once the last
// one closes, it ends after the whole limit, with status 0 and a line that
// says when and why.
TEST(SocketActivation, EndsOnceNoConnectionHasBeenOpenForTheLimit) {
    RunningService service({"--pictures", test::sample_pictures(), "--exit-when-idle", "1"});
    ASSERT_GT(service.port(), 0) << service.output();
    test::LoopbackClient held("127.0.0.1", service.port());
    ASSERT_TRUE(held.connected());
    EXPECT_FALSE(service.ended_within(1500ms)) << service.output();
    ASSERT_TRUE(held.send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const auto reply = held.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    held.close();
    EXPECT_FALSE(service.ended_within(500ms)) << service.output();
    EXPECT_EQ(service.ended_within(10s), 0) << service.output();
    const std::string output = service.output();
    const auto closing = output.find("picture-service: ended at ");
    ASSERT_NE(closing, std::string::npos) << output;
    EXPECT_NE(output.find("Z, idle: no connection open for the last 1 s (--exit-when-idle)\n", closing),
              std::string::npos)
        << output;
}

}  // namespace
}  // namespace vt
