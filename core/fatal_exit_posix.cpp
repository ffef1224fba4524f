#include <cstdlib>

#include "core/fatal_exit.h"

namespace vt {

// -1 as the process's status is its low byte.
void fatal_exit() noexcept { std::_Exit(255); }

}  // namespace vt
