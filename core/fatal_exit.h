// The fatal end of the process: at once, with exit code -1, and nothing of
// the program run or flushed on the way (no destructors, exit handlers or
// buffered output). One file per platform.
#pragma once

namespace vt {

[[noreturn]] void fatal_exit() noexcept;

}  // namespace vt
