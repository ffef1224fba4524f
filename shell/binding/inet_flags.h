// The flags and levels the program passes to the transport operations, with
// the platform's names and values. Kept apart from the function types: the
// platform's own headers define these names as macros.
#pragma once

#include "shell/binding/platform_abi.h"

inline constexpr PlatformDword INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr PlatformDword INTERNET_OPEN_TYPE_PROXY = 3;
inline constexpr PlatformDword INTERNET_SERVICE_HTTP = 3;
inline constexpr PlatformDword HTTP_QUERY_RAW_HEADERS_CRLF = 22;

inline constexpr PlatformDword INTERNET_FLAG_RELOAD = 0x80000000u;
inline constexpr PlatformDword INTERNET_FLAG_NEED_FILE = 0x10u;
inline constexpr PlatformDword INTERNET_FLAG_NO_COOKIES = 0x80000u;
inline constexpr PlatformDword INTERNET_FLAG_NO_AUTO_REDIRECT = 0x200000u;
inline constexpr PlatformDword INTERNET_FLAG_SECURE = 0x800000u;
inline constexpr PlatformDword INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS = 0x4000u;
