// The seven transport operations as the program binds them by name from the
// transport library (wininet.dll). The flag constants they take are in
// inet_flags.h, apart, since the platform's headers define the same names as
// macros.
#pragma once

#include "shell/binding/platform_abi.h"

extern "C" {
using InternetHandle = void*;  // opaque, non-zero when valid

using InternetOpenAFunction = InternetHandle VT_PLATFORM_CALL(const char* agent, PlatformDword access_type,
                                                              const char* proxy, const char* proxy_bypass,
                                                              PlatformDword flags);
using InternetConnectAFunction = InternetHandle VT_PLATFORM_CALL(InternetHandle internet, const char* server_name,
                                                                 PlatformPort server_port, const char* user_name,
                                                                 const char* password, PlatformDword service,
                                                                 PlatformDword flags, PlatformDwordPtr context);
using HttpOpenRequestAFunction = InternetHandle VT_PLATFORM_CALL(InternetHandle connection, const char* verb,
                                                                 const char* object_name, const char* version,
                                                                 const char* referrer, const char** accept_types,
                                                                 PlatformDword flags, PlatformDwordPtr context);
// `optional` is only read; the platform declares it writable all the same.
using HttpSendRequestAFunction = PlatformBool VT_PLATFORM_CALL(InternetHandle request, const char* headers,
                                                               PlatformDword headers_length, void* optional,
                                                               PlatformDword optional_length);
using InternetReadFileFunction = PlatformBool VT_PLATFORM_CALL(InternetHandle file, void* buffer,
                                                               PlatformDword bytes_to_read, PlatformDword* bytes_read);
using HttpQueryInfoAFunction = PlatformBool VT_PLATFORM_CALL(InternetHandle request, PlatformDword info_level,
                                                             void* buffer, PlatformDword* buffer_length,
                                                             PlatformDword* index);
using InternetCloseHandleFunction = PlatformBool VT_PLATFORM_CALL(InternetHandle handle);
}
