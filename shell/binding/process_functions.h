// The process functions as the program binds them by name (kernel32.dll).
// PROCESS_TERMINATE is in process_flags.h, apart, since the platform's
// headers define it as a macro.
#pragma once

#include "shell/binding/platform_abi.h"

extern "C" {
using ProcessHandle = void*;
using GetCurrentProcessIdFunction = PlatformDword VT_PLATFORM_CALL();
using OpenProcessFunction = ProcessHandle VT_PLATFORM_CALL(PlatformDword desired_access, PlatformBool inherit_handle,
                                                           PlatformDword process_id);
using TerminateProcessFunction = PlatformBool VT_PLATFORM_CALL(ProcessHandle process, PlatformUint exit_code);
}
