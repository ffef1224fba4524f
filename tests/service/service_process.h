// The picture service as a child process, and loopback clients that talk
// to it from an address of their choice, for the tests that meet it over
// the network. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vt::test {

std::string service_program();
std::string sample_pictures();

// What a service manager hands the service as it starts it: `descriptors`
// as 3, 4 and on, with LISTEN_FDS (their count unless given) and
// LISTEN_PID (the service's own, unless for another process).
struct Passed {
    std::vector<int> descriptors{};
    std::string listen_fds{};
    bool for_another_process = false;
};

// Runs the service with these arguments (and --listen 127.0.0.1:0 unless
// one is given or sockets are passed) until it says where it listens;
// stopped with SIGTERM at the end, which must end it with status 0. Its
// output is kept.
class RunningService {
public:
    explicit RunningService(std::vector<std::string> args = {}, const std::optional<Passed>& passed = {});
    ~RunningService();
    RunningService(const RunningService&) = delete;
    RunningService& operator=(const RunningService&) = delete;

    int port() const { return port_; }  // the last place it names
    std::string output();               // standard output and error so far
    // Its exit status if it ends by itself within `limit`.
    std::optional<int> ended_within(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    int port_ = 0;
    int output_fd_ = -1;
    std::mutex lock_;
    std::string output_;
    std::thread reader_;
};

struct Ended {
    int status = -1;  // exit status, or -1 if it had to be killed
    std::string output;
};
// Runs the service with these arguments to its end (killed after `limit`).
Ended run_service_to_end(const std::vector<std::string>& args, std::chrono::seconds limit,
                         const std::optional<Passed>& passed = {});

struct Reply {
    int status = 0;
    std::string head;
    std::string body;
    std::string header(const std::string& name) const;  // empty if absent
};

class LoopbackClient {
public:
    // Connects from `from` (any 127.x.y.z) to 127.0.0.1:port; a receive
    // buffer of `receive_buffer` bytes when given (a slow reader).
    LoopbackClient(const std::string& from, int port, int receive_buffer = 0);
    ~LoopbackClient();
    LoopbackClient(LoopbackClient&& other) noexcept;
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    // One response; for HEAD and 304 the head only. Nothing if the
    // connection closes or the time runs out first.
    std::optional<Reply> read_reply(bool head_request = false,
                                    std::chrono::milliseconds limit = std::chrono::seconds(5));
    // True if the service closes the connection within `limit` (whatever
    // it says before).
    bool closed_within(std::chrono::milliseconds limit);
    // Up to `size` bytes of what arrives first (0 if nothing does in time).
    std::size_t receive_some(std::size_t size, std::chrono::milliseconds limit = std::chrono::seconds(5));
    void close();

private:
    int fd_ = -1;
    std::string pending_;
};

// A whole exchange on a new connection from 127.0.0.1.
std::optional<Reply> fetch(int port, const std::string& method, const std::string& target,
                           const std::string& extra_headers = "");

// The service's own count of open connections, from /metrics.
long open_connections(int port);

}  // namespace vt::test
