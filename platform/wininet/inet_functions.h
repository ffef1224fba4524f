// The seven transport operations as the program binds them by name from the
// transport library. Declared by us for our own libcurl-based library.
#pragma once

#include <cstdint>

extern "C" {
using InternetHandle = void*;  // opaque, non-zero when valid

using InternetOpenAFunction = InternetHandle(const char* agent, std::uint32_t access_type, const char* proxy,
                                             const char* proxy_bypass, std::uint32_t flags);
using InternetConnectAFunction = InternetHandle(InternetHandle internet, const char* server_name,
                                                std::uint16_t server_port, const char* user_name, const char* password,
                                                std::uint32_t service, std::uint32_t flags, std::uintptr_t context);
using HttpOpenRequestAFunction = InternetHandle(InternetHandle connection, const char* verb, const char* object_name,
                                                const char* version, const char* referrer, const char** accept_types,
                                                std::uint32_t flags, std::uintptr_t context);
using HttpSendRequestAFunction = std::int32_t(InternetHandle request, const char* headers, std::uint32_t headers_length,
                                              const void* optional, std::uint32_t optional_length);
using InternetReadFileFunction = std::int32_t(InternetHandle file, void* buffer, std::uint32_t bytes_to_read,
                                              std::uint32_t* bytes_read);
using HttpQueryInfoAFunction = std::int32_t(InternetHandle request, std::uint32_t info_level, void* buffer,
                                            std::uint32_t* buffer_length, std::uint32_t* index);
using InternetCloseHandleFunction = std::int32_t(InternetHandle handle);
}

// Session's default access type: proxy_for returns no proxy unless the access type equals
// INTERNET_OPEN_TYPE_PROXY below.
inline constexpr std::uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;
// With this type, a session proxy starting with 'http=' applies only to plain http hops; any other
// proxy string applies to both schemes.
inline constexpr std::uint32_t INTERNET_OPEN_TYPE_PROXY = 3;
inline constexpr std::uint32_t INTERNET_SERVICE_HTTP = 3;
inline constexpr std::uint32_t HTTP_QUERY_RAW_HEADERS_CRLF = 22;

// Each flag is a single bit, tested with & against the flags a request was opened with, so several
// may be set together.
inline constexpr std::uint32_t INTERNET_FLAG_RELOAD = 0x80000000u;
inline constexpr std::uint32_t INTERNET_FLAG_NEED_FILE = 0x10u;
inline constexpr std::uint32_t INTERNET_FLAG_NO_COOKIES = 0x80000u;
// When set, follows_redirect returns false before it looks at the status, so a redirect answer
// stays the final response.
inline constexpr std::uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x200000u;
// start_first_hop reads this bit as hop.secure, which picks https and port 443 when the
// connection's port is 0; after that, a redirect to plain http is refused.
inline constexpr std::uint32_t INTERNET_FLAG_SECURE = 0x800000u;
inline constexpr std::uint32_t INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS = 0x4000u;
