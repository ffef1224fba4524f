// The fatal end's exit code -1 as a test sees it from outside the process:
// POSIX keeps its low byte, Windows the whole code.
#pragma once

namespace vt {

#if defined(_WIN32)
inline constexpr int FATAL_EXIT_STATUS = -1;
#else
inline constexpr int FATAL_EXIT_STATUS = 255;
#endif

}  // namespace vt
