// How the platform libraries' functions are called: their calling
// convention and the widths of the integers they pass. The function types
// beside this header are written with these, so that each is the very type
// the platform's own headers declare.
#pragma once

#include <cstdint>

// 32-bit Windows libraries clean up their own arguments (stdcall); a caller
// that assumes otherwise corrupts its stack at the first call. Elsewhere
// there is one convention.
#if defined(_WIN32) && !defined(_WIN64)
#define VT_PLATFORM_CALL __stdcall
#else
#define VT_PLATFORM_CALL
#endif

#if defined(_WIN32)
// The platform's own spellings: DWORD is `unsigned long` on both Windows
// architectures, and DWORD_PTR follows the pointer width as `unsigned long`
// or `unsigned long long`, types distinct from std::uint32_t and
// std::uintptr_t even where the widths agree.
using PlatformDword = unsigned long;
#if defined(_WIN64)
using PlatformDwordPtr = unsigned long long;
#else
using PlatformDwordPtr = unsigned long;
#endif
#else
using PlatformDword = std::uint32_t;
using PlatformDwordPtr = std::uintptr_t;
#endif
using PlatformBool = int;             // non-zero is success
using PlatformUint = unsigned int;    // an exit code
using PlatformPort = unsigned short;  // a TCP port
