/*
 * Checks terminate_process by running a helper child program with a command. Ending the caller
 * itself must exit with status 0 and leave only the output written before the call. Ending another
 * live process prints true, and that process dies by a signal. A pid with no process prints false
 * and the caller goes on, and -1 or 0 give false in this process.
 */
#include "shell/process/terminate_process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/support/run_to_exit.h"
#include "tests/support/tied_child.h"

namespace vt {
namespace {

TEST(TerminateProcess, EndsTheCallingProcessAtOnceWithZero) {
    const ChildResult result = run_child(child_program(), {"terminate-self"}, {});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "before\n") << "no buffered output flushed, nothing after the call";
}

TEST(TerminateProcess, AnotherProcessIsEnded) {
    // The sleeper waits in pause until a signal ends it, and it is tied so that it cannot outlive
    // the test.
    const pid_t sleeper = fork_tied();
    if (sleeper == 0) {
        ::pause();
        ::_exit(0);
    }
    const ChildResult result = run_child(child_program(), {"terminate", std::to_string(sleeper)}, {});
    int raw = 0;
    ::waitpid(sleeper, &raw, 0);
    EXPECT_EQ(result.out, "true\n");
    EXPECT_TRUE(WIFSIGNALED(raw));
}

TEST(TerminateProcess, AProcessThatDoesNotExistGivesFalseAndTheCallerGoesOn) {
    // A pid that was just reaped is free.
    const pid_t gone = ::fork();
    // Reaping the child at once frees its pid, which then names no process for the terminate call.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const ChildResult result = run_child(child_program(), {"terminate", std::to_string(gone)}, {});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "false\n");
}

TEST(TerminateProcess, BadHandlesFailWithoutCrashing) {
    EXPECT_FALSE(terminate_process(-1));
    EXPECT_FALSE(terminate_process(0));
}

}  // namespace
}  // namespace vt
