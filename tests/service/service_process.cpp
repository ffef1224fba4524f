/*
 * Runs the picture-service program as a child process for the tests and talks to it over loopback.
 * spawn builds the argument list and environment, optionally hands over listening descriptors from
 * fd 3 onward with LISTEN_FDS and LISTEN_PID, and sends the child's stdout and stderr into a pipe.
 * RunningService reads that pipe on a thread and learns the port from the startup line.
 * run_service_to_end reads it until the child exits or time runs out. LoopbackClient is a blocking
 * TCP client bound to a chosen 127.x source address, which lets one machine appear as many client
 * addresses; it splits replies by Content-Length and keeps extra bytes for the next reply.
 */
#include "tests/service/service_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/tied_child.h"

namespace vt::test {

namespace {

using Clock = std::chrono::steady_clock;

// Returns the child's pid; stdout and stderr both go to output_fd.
pid_t spawn(const std::vector<std::string>& args, int output_fd, const std::optional<Passed>& passed = {}) {
    std::vector<std::string> full = {service_program()};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : full) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The environment is made before the fork: the child of a process with
    // threads may only make calls that are safe in a signal handler. Its
    // LISTEN_PID is written there, as digits, once the child knows its pid.
    std::vector<std::string> environment;
    // Inherited LISTEN_ variables are dropped, so the child sees only the ones set below, or none
    // when nothing is passed.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        if (!variable.starts_with("LISTEN_")) environment.emplace_back(variable);
    }
    std::size_t pid_entry = 0;
    if (passed) {
        // An explicit listen_fds string is used as given; otherwise the count of descriptors is
        // used.
        environment.push_back("LISTEN_FDS=" + (passed->listen_fds.empty() ? std::to_string(passed->descriptors.size())
                                                                          : passed->listen_fds));
        pid_entry = environment.size();
        // Twenty NUL bytes reserve room for the pid digits, which the child writes in place. The
        // NULs left after the digits end the string.
        environment.push_back("LISTEN_PID=" + std::string(20, '\0'));
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Where the passed descriptors wait in the child before they move to 3
    // and on: above every one of them and every place they move to.
    int parking = 4;
    if (passed) {
        parking += static_cast<int>(passed->descriptors.size());
        for (const int descriptor : passed->descriptors) parking = std::max(parking, descriptor + 1);
    }
    const pid_t pid = fork_tied();
    if (pid == 0) {
        ::dup2(output_fd, STDOUT_FILENO);
        ::dup2(output_fd, STDERR_FILENO);
        if (passed) {
            const auto& descriptors = passed->descriptors;
            // All descriptors are copied up first, and only then moved down.
            for (std::size_t i = 0; i < descriptors.size(); ++i) ::dup2(descriptors[i], parking + static_cast<int>(i));
            for (std::size_t i = 0; i < descriptors.size(); ++i) {
                ::dup2(parking + static_cast<int>(i), 3 + static_cast<int>(i));
                ::close(parking + static_cast<int>(i));
            }
            // LISTEN_FDS above the count given: the next descriptor is closed.
            ::close(3 + static_cast<int>(descriptors.size()));
            // With for_another_process set, LISTEN_PID names the parent, so the pid the child sees
            // is not its own.
            long value = passed->for_another_process ? ::getppid() : ::getpid();
            char digits[20];
            int count = 0;
            // The digits come out least significant first; the copy below reverses them, so pid
            // 4321 is stored as "1234" and written as "4321".
            do {
                digits[count++] = static_cast<char>('0' + value % 10);
                value /= 10;
            } while (value > 0);
            // Writes into the reserved NULs of the entry that envp already points at, so no memory
            // is allocated after the fork.
            char* at = envp[pid_entry] + std::strlen("LISTEN_PID=");
            while (count > 0) *at++ = digits[--count];
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Clamped at 0 because poll treats a negative timeout as waiting forever; a deadline already past
// must poll once and return at once.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Some bytes within the time, or nothing: 0 for a closed connection, -1
// for the time run out or an error.
long read_some(int fd, char* buffer, std::size_t size, Clock::time_point deadline) {
    pollfd ready{fd, POLLIN, 0};
    // Neither a timeout nor a poll error leads to a read.
    if (::poll(&ready, 1, remaining_ms(deadline)) <= 0) return -1;
    const long got = ::read(fd, buffer, size);
    // A reset from the peer counts as a closed connection rather than an error.
    return got < 0 ? (errno == ECONNRESET ? 0 : -1) : got;
}

}  // namespace

// The service binary is looked for beside the running test binary, found through the Linux
// /proc/self/exe link.
std::string service_program() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "picture-service").string();
}

// The samples folder is found from the VT_SOURCE_DIR environment variable.
std::string sample_pictures() { return std::string(std::getenv("VT_SOURCE_DIR")) + "/resources/samples"; }

RunningService::RunningService(std::vector<std::string> args, const std::optional<Passed>& passed) {
    bool has_listen = false;
    for (const auto& arg : args) has_listen = has_listen || arg == "--listen";
    if (!has_listen && !passed) args.insert(args.begin(), {"--listen", "127.0.0.1:0"});
    int output[2];
    // Both pipe ends close on exec. The child's dup2 copies onto stdout and stderr do not, so only
    // the service keeps the write end.
    EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
    pid_ = spawn(args, output[1], passed);
    ::close(output[1]);
    output_fd_ = output[0];
    // Read to the end in the background, so a full pipe never stops the
    // service's log.
    reader_ = std::thread([this] {
        char buffer[4096];
        for (long got; (got = ::read(output_fd_, buffer, sizeof buffer)) > 0;) {
            const std::lock_guard lock(lock_);
            output_.append(buffer, static_cast<std::size_t>(got));
        }
    });
    // The startup line is awaited for up to ten seconds.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        {
            const std::lock_guard lock(lock_);
            const auto listening = output_.find("listening on http://");
            const auto with = output_.find(" with ", listening);
            if (listening != std::string::npos && with != std::string::npos) {
                port_ = std::atoi(output_.c_str() + output_.rfind(':', with) + 1);
                break;
            }
        }
        // Once the child has ended there is no line to wait for, and port_ keeps its initial
        // value.
        if (::waitpid(pid_, nullptr, WNOHANG) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The service is expected to end with status 0 on SIGTERM. This is skipped once ended_within has
// recorded a status.
RunningService::~RunningService() {
    if (!status_) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stopped with status " << status;
    }
    // Joined only after the child is gone; until then the pipe stays open and the reader would
    // block.
    reader_.join();
    ::close(output_fd_);
}

// Polls every 20 ms without blocking and stores the status, so later calls return it at once.
// Death by a signal is recorded as -1.
std::optional<int> RunningService::ended_within(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!status_) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

std::string RunningService::output() {
    const std::lock_guard lock(lock_);
    return output_;
}

// Collects output until end of file, which comes when the child exits, or until the deadline. It
// then waits out the rest of the limit for an exit status.
Ended run_service_to_end(const std::vector<std::string>& args, std::chrono::seconds limit,
                         const std::optional<Passed>& passed) {
    int output[2];
    EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const pid_t pid = spawn(args, output[1], passed);
    ::close(output[1]);
    Ended ended;
    const auto deadline = Clock::now() + limit;
    char buffer[4096];
    for (long got; (got = read_some(output[0], buffer, sizeof buffer, deadline)) > 0;)
        ended.output.append(buffer, static_cast<std::size_t>(got));
    ::close(output[0]);
    int status = 0;
    pid_t ended_pid = 0;
    while ((ended_pid = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Still running at the deadline: the child is killed and reaped, and status keeps the initial
    // value from Ended.
    if (ended_pid == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return ended;
    }
    // Only a normal exit sets status; a death by signal leaves it as initialised.
    if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
    return ended;
}

// The key starts with CRLF, so the status line never matches, and the match is case-sensitive with
// exactly one space. Every header, the last included, ends in CRLF because read_reply keeps the
// CRLF after the last header line.
std::string Reply::header(const std::string& name) const {
    const std::string key = "\r\n" + name + ": ";
    const auto at = head.find(key);
    if (at == std::string::npos) return {};
    const auto start = at + key.size();
    return head.substr(start, head.find("\r\n", start) - start);
}

// Binding the source address before connecting makes the service see the connection as coming from
// that address on the 127/8 loopback range, with the system picking the source port. If any step
// fails, fd_ ends as -1.
LoopbackClient::LoopbackClient(const std::string& from, int port, int receive_buffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // The receive buffer is set before connecting.
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
        close();
}

LoopbackClient::~LoopbackClient() { close(); }

// The moved-from client gets -1, so its destructor closes nothing.
LoopbackClient::LoopbackClient(LoopbackClient&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)) {}

// The bytes read are thrown away; only their count is returned, and 0 means closed, timed out or
// failed.
std::size_t LoopbackClient::receive_some(std::size_t size, std::chrono::milliseconds limit) {
    std::string buffer(size, '\0');
    const long got = read_some(fd_, buffer.data(), size, Clock::now() + limit);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void LoopbackClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// MSG_NOSIGNAL turns a write to a closed connection into a failed send instead of SIGPIPE ending
// the test. A partial send also counts as failure.
bool LoopbackClient::send(const std::string& bytes) {
    return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<long>(bytes.size());
}

// pending_ keeps any bytes past this reply, so the next reply on a kept-alive connection starts
// from them.
std::optional<Reply> LoopbackClient::read_reply(bool head_request, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    char buffer[65536];
    std::size_t head_end;
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
        const long got = read_some(fd_, buffer, sizeof buffer, deadline);
        if (got <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    Reply reply;
    // The head keeps the CRLF after its last header, which header() needs; the blank line after it
    // is dropped.
    reply.head = pending_.substr(0, head_end + 2);
    pending_.erase(0, head_end + 4);
    if (!reply.head.starts_with("HTTP/1.")) return std::nullopt;
    // "HTTP/1.1 " is nine characters, so the status code starts at offset 9.
    reply.status = std::atoi(reply.head.c_str() + 9);
    const std::string length = reply.header("Content-Length");
    // HEAD, 304 and a reply without Content-Length are read as having no body. Any bytes that
    // follow stay in pending_.
    const std::size_t body_size =
        head_request || reply.status == 304 || length.empty() ? 0 : std::strtoul(length.c_str(), nullptr, 10);
    while (pending_.size() < body_size) {
        const long got = read_some(fd_, buffer, sizeof buffer, deadline);
        if (got <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    reply.body = pending_.substr(0, body_size);
    pending_.erase(0, body_size);
    return reply;
}

// Any data that arrives is read and discarded until the deadline. Only end of file or a receive
// error counts as closed, and a limit of 0 checks just once.
bool LoopbackClient::closed_within(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    char buffer[4096];
    for (;;) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, remaining_ms(deadline)) <= 0) return false;
        const long got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) return true;
    }
}

// Each call opens a new connection that asks to be closed, so nothing carries over between calls.
std::optional<Reply> fetch(int port, const std::string& method, const std::string& target,
                           const std::string& extra_headers) {
    LoopbackClient client("127.0.0.1", port);
    if (!client.send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers +
                     "Connection: close\r\n\r\n"))
        return std::nullopt;
    return client.read_reply(method == "HEAD");
}

// Returns -1 if the counters cannot be fetched or read. The count includes the connection that
// fetches them, which is why the idle test waits for more than its own 1000.
long open_connections(int port) {
    const auto reply = fetch(port, "GET", "/metrics");
    if (!reply) return -1;
    const std::string name = "\npicture_service_open_connections ";
    const auto at = reply->body.find(name);
    return at == std::string::npos ? -1 : std::atol(reply->body.c_str() + at + name.size());
}

}  // namespace vt::test
