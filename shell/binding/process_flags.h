// The access right the program asks for when it opens a process, with the
// platform's name and value. Kept apart from the function types: the
// platform's own headers define this name as a macro.
#pragma once

#include "shell/binding/platform_abi.h"

inline constexpr PlatformDword PROCESS_TERMINATE = 1;
