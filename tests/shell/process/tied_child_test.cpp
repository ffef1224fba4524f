// The children tests start end with the test: an aborting test leaves no
// server behind holding the output pipe that ctest reads to its end.
#include "tests/support/tied_child.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vt {
namespace {

// Only a guard against hanging: the pipe ends as soon as the test aborts.
constexpr int HANG_GUARD_MS = 60'000;
constexpr const char* SLEEPER = "/bin/sleep";

// Everything written to `fd` until every writer has closed it, or until the
// guard runs out (then `ended` stays false).
struct Drained {
    std::string text;
    bool ended = false;
};
Drained drain(int fd) {
    Drained drained;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, HANG_GUARD_MS) <= 0) return drained;
        char buffer[256];
        const long got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            drained.ended = got == 0;
            return drained;
        }
        drained.text.append(buffer, static_cast<std::size_t>(got));
    }
}

TEST(TiedChild, AnAbortingTestLeavesNoChildHoldingItsOutput) {
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    // This child stands for a test whose output goes to ctest: it starts a
    // long-lived server that shares its output, then aborts.
    const pid_t test = fork_tied();
    ASSERT_GE(test, 0);
    if (test == 0) {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        const pid_t server = spawn_tied({SLEEPER, "600"}, [] {});
        const std::string started = server > 0 ? "started\n" : "not started\n";
        if (::write(STDOUT_FILENO, started.data(), started.size()) < 0) ::_exit(1);
        std::abort();
    }
    ::close(output[1]);
    const Drained drained = drain(output[0]);
    ::close(output[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(test, &status, 0), test);
    EXPECT_EQ(drained.text, "started\n");
    EXPECT_TRUE(drained.ended) << "the server still holds the test's output";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
}

TEST(TiedChild, StartsWhatExistsAndSaysWhenItCannot) {
    const pid_t sleeper = spawn_tied({SLEEPER, "0"}, [] {});
    ASSERT_GT(sleeper, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(sleeper, &status, 0), sleeper);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(spawn_tied({"/nonexistent/program"}, [] {}), -1);
}

}  // namespace
}  // namespace vt
