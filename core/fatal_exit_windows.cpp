#include <windows.h>

#include <cstdlib>

#include "core/fatal_exit.h"

namespace vt {

namespace {

// -1 as the platform's unsigned exit code.
constexpr UINT FAILURE_EXIT_CODE = 0xFFFFFFFFu;

}  // namespace

void fatal_exit() noexcept {
    // _Exit here still flushes the C runtime's buffered streams; ending the
    // process through the platform does not.
    ::TerminateProcess(::GetCurrentProcess(), FAILURE_EXIT_CODE);
    std::_Exit(255);  // not reached: the call above does not return for its own process
}

}  // namespace vt
