// The transport library: the seven operations the program binds by name,
// over connections of its own. Opening handles only records settings; all
// network work, and so every network failure, happens in HttpSendRequestA.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/wininet/exchange.h"
#include "platform/wininet/handle_table.h"
#include "platform/wininet/request_state.h"
#include "shell/binding/inet_flags.h"
#include "shell/binding/inet_functions.h"

namespace {

using vt::transport::Connection;
using vt::transport::handles;
using vt::transport::Request;
using vt::transport::Session;

// The exported calls report their outcome as these two values: 1 for success, 0 for failure.
constexpr std::int32_t SUCCESS = 1;
constexpr std::int32_t FAILURE = 0;

// A null C string from the caller becomes an empty string instead of being read.
std::string text_or_empty(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

#define VT_EXPORT extern "C" __attribute__((visibility("default")))

// Only records settings in a new Session. The agent is cut at its first CR or LF: find_first_of
// gives npos when there is none, so min keeps the whole size, while "vt\r\nX: 1" becomes "vt" and
// no line break survives into the agent text.
VT_EXPORT InternetHandle InternetOpenA(const char* agent, std::uint32_t access_type, const char* proxy, const char*,
                                       std::uint32_t) {
    auto session = std::make_shared<Session>();
    session->agent = text_or_empty(agent);
    session->agent.resize(std::min(session->agent.size(), session->agent.find_first_of("\r\n")));
    session->access_type = access_type;
    session->proxy = text_or_empty(proxy);
    return handles().add(std::move(session));
}

// A handle that is not a live Session, or any service but HTTP, gives null. The Connection holds
// the Session's shared pointer, so the Session lives as long as any Connection made from it.
VT_EXPORT InternetHandle InternetConnectA(InternetHandle internet, const char* server_name, std::uint16_t server_port,
                                          const char*, const char*, std::uint32_t service, std::uint32_t,
                                          std::uintptr_t) {
    auto session = handles().find<Session>(internet);
    if (!session || service != INTERNET_SERVICE_HTTP) return nullptr;
    auto connection = std::make_shared<Connection>();
    connection->session = std::move(session);
    connection->host = text_or_empty(server_name);
    connection->port = server_port;
    return handles().add(std::move(connection));
}

// A null or empty verb becomes GET and a null or empty object becomes "/". The flags are only
// stored here.
VT_EXPORT InternetHandle HttpOpenRequestA(InternetHandle connection_handle, const char* verb, const char* object_name,
                                          const char*, const char*, const char**, std::uint32_t flags, std::uintptr_t) {
    auto connection = handles().find<Connection>(connection_handle);
    if (!connection) return nullptr;
    auto request = std::make_shared<Request>();
    request->connection = std::move(connection);
    request->hop.verb = verb && *verb ? verb : "GET";  // a redirect may change it
    request->object = object_name && *object_name ? object_name : "/";
    request->flags = flags;
    return handles().add(std::move(request));
}

// The request's lock is held for the whole exchange, so a read or header query on the same handle
// waits until send returns. strnlen stops the header block at a NUL or at headers_length,
// whichever comes first: a length of UINT32_MAX takes the text up to its terminator. With no
// optional data, its length is forced to 0.
VT_EXPORT std::int32_t HttpSendRequestA(InternetHandle request_handle, const char* headers,
                                        std::uint32_t headers_length, void* optional, std::uint32_t optional_length) {
    const auto request = handles().find<Request>(request_handle);
    if (!request) return FAILURE;
    const std::lock_guard guard(request->lock);
    if (request->sent) return FAILURE;  // a request is sent once
    const std::string_view header_block =
        headers ? std::string_view(headers, strnlen(headers, headers_length)) : std::string_view();
    // Until the final response's head has come, or the exchange is over.
    return vt::transport::send(*request, header_block, optional, optional ? optional_length : 0) ? SUCCESS : FAILURE;
}

VT_EXPORT std::int32_t InternetReadFile(InternetHandle file, void* buffer, std::uint32_t bytes_to_read,
                                        std::uint32_t* bytes_read) {
    // The count is cleared first, so every failing path reports that nothing was read.
    if (bytes_read) *bytes_read = 0;
    if (!buffer || !bytes_read) return FAILURE;
    // A body read a kilobyte at a time is mostly bytes received already:
    // those are handed over at once, under the table's lock alone.
    std::size_t received = 0;
    // The fast path is taken only while between_reads is set, and it copies bytes already received
    // without taking the request's lock, which a network wait may hold for a long time.
    const bool found = handles().with<Request>(file, [&](Request& request) {
        if (request.between_reads)
            received = request.exchange->response.read_received(static_cast<char*>(buffer), bytes_to_read);
    });
    if (!found) return FAILURE;
    if (received > 0) {
        *bytes_read = static_cast<std::uint32_t>(received);
        return SUCCESS;
    }
    // The handle is looked up again because it may have been closed since the table's lock was
    // released.
    const auto request = handles().find<Request>(file);
    if (!request) return FAILURE;
    const std::lock_guard guard(request->lock);
    // Clearing between_reads keeps the fast path away from the exchange while read_body works on
    // it. The flag is set again afterwards only if an exchange is still there.
    handles().locked([&] { request->between_reads = false; });
    if (bytes_to_read == 0) return SUCCESS;
    const std::size_t got = vt::transport::read_body(*request, static_cast<char*>(buffer), bytes_to_read);
    handles().locked([&] { request->between_reads = request->exchange != nullptr; });
    *bytes_read = static_cast<std::uint32_t>(got);
    // Zero bytes without a failure is the end of the body and still succeeds; zero bytes after a
    // failure fails.
    return got == 0 && request->failed ? FAILURE : SUCCESS;
}

// Only the raw CRLF header level is served, and only once the response head has come.
VT_EXPORT std::int32_t HttpQueryInfoA(InternetHandle request_handle, std::uint32_t info_level, void* buffer,
                                      std::uint32_t* buffer_length, std::uint32_t*) {
    const auto request = handles().find<Request>(request_handle);
    if (!request || !buffer_length || info_level != HTTP_QUERY_RAW_HEADERS_CRLF) return FAILURE;
    const std::lock_guard guard(request->lock);
    if (!request->answered) return FAILURE;
    const std::string block = request->header_lines + "\r\n";
    // A head cut short on its way in is not given as if whole: the call
    // fails, giving the length the whole block would have needed.
    const std::size_t whole_size = block.size() + request->head_bytes_dropped;
    // The needed length counts the terminating NUL; on success the length given back does not. For
    // example, 100 bytes of header lines make a 102-byte block, so 103 is needed: a buffer_length
    // of 102 fails and reports 103, while 103 succeeds and reports 102.
    if (!buffer || request->head_bytes_dropped > 0 || whole_size + 1 > *buffer_length) {
        *buffer_length = static_cast<std::uint32_t>(std::min<std::size_t>(whole_size + 1, UINT32_MAX));
        return FAILURE;
    }
    std::memcpy(buffer, block.c_str(), block.size() + 1);
    *buffer_length = static_cast<std::uint32_t>(block.size());
    return SUCCESS;
}

VT_EXPORT std::int32_t InternetCloseHandle(InternetHandle handle) {
    // A Request is marked closed before its handle goes, so work still holding it through a shared
    // pointer can see that it was closed.
    if (const auto request = handles().find<Request>(handle)) request->closed = true;
    return handles().remove(handle) ? SUCCESS : FAILURE;
}

// The exported functions are the very types the program binds them as.
static_assert(std::is_same_v<decltype(InternetOpenA), InternetOpenAFunction>);
static_assert(std::is_same_v<decltype(InternetConnectA), InternetConnectAFunction>);
static_assert(std::is_same_v<decltype(HttpOpenRequestA), HttpOpenRequestAFunction>);
static_assert(std::is_same_v<decltype(HttpSendRequestA), HttpSendRequestAFunction>);
static_assert(std::is_same_v<decltype(InternetReadFile), InternetReadFileFunction>);
static_assert(std::is_same_v<decltype(HttpQueryInfoA), HttpQueryInfoAFunction>);
static_assert(std::is_same_v<decltype(InternetCloseHandle), InternetCloseHandleFunction>);
