// Child processes that end with the test that started them. A test that
// aborts, or that ctest kills at its time limit, takes its servers and
// sleepers with it: none keeps running, and none keeps the test's output
// pipe open, which would leave ctest waiting on it long past the limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace vt {

// In the child, at once after fork: the kernel kills it when the thread that
// forked ends (in a test, the test's main thread, so the test process). A
// parent that ended before the request took hold is seen by its id: the
// child was handed on to another process, and ends now.
inline void end_with_parent(pid_t parent) noexcept {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
}

// fork(2) for a child that ends with this process; -1 if there is none.
inline pid_t fork_tied() noexcept {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) end_with_parent(parent);
    return child;
}

// Tests place a handful of descriptors in a child, all of them low.
constexpr int ABOVE_ARRANGED_DESCRIPTORS = 256;

// Starts `arguments[0]` with those arguments and `environment` (this
// process's own if none), tied to this process. `arrange` runs in the child
// before exec, to place its descriptors; a child of a process with threads
// may only make calls there that are safe in a signal handler (dup2, open,
// close). The id of the child, or -1 if the program could not be started.
template <typename Arrange>
pid_t spawn_tied(std::vector<std::string> arguments, Arrange arrange,
                 std::optional<std::vector<std::string>> environment = std::nullopt) {
    // Everything exec needs is made before the fork.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (environment) {
        for (auto& entry : *environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    char* const* const child_environment = environment ? envp.data() : environ;
    // A failed exec writes its errno here; a successful one closes it empty.
    // The writing end sits far above the descriptors `arrange` moves.
    int exec_failure[2];
    if (::pipe2(exec_failure, O_CLOEXEC) != 0) return -1;
    const int high_end = ::fcntl(exec_failure[1], F_DUPFD_CLOEXEC, ABOVE_ARRANGED_DESCRIPTORS);
    ::close(exec_failure[1]);
    exec_failure[1] = high_end;
    if (high_end < 0) {
        ::close(exec_failure[0]);
        return -1;
    }
    const pid_t child = fork_tied();
    if (child == 0) {
        ::close(exec_failure[0]);
        arrange();
        ::execve(argv[0], argv.data(), child_environment);
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(exec_failure[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(exec_failure[1]);
    int error = 0;
    long got;
    do got = ::read(exec_failure[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(exec_failure[0]);
    if (child > 0 && got > 0) {
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

}  // namespace vt
