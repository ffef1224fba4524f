// The transport library: the seven operations the program binds by name,
// over libcurl. Opening handles only records settings; all network work,
// and so every network failure, happens in HttpSendRequestA.
#include <curl/curl.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/wininet/head_filter.h"
#include "platform/wininet/header_block.h"
#include "platform/wininet/inet_functions.h"
#include "platform/wininet/transport_limits.h"

namespace {

struct Session {
    std::string agent;
    std::uint32_t access_type = INTERNET_OPEN_TYPE_DIRECT;
    std::string proxy;
};

struct Connection {
    std::shared_ptr<const Session> session;
    std::string host;
    std::uint16_t port = 0;
};

class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A plain connection while its response head comes in: libcurl's socket
// number then stands for one end of a socket pair, and the bytes between it
// and the server pass through a HeadFilter. Once the head has passed, the
// server's socket takes that number back and libcurl reads the body from it
// directly.
struct HeadPump {
    HeadPump(curl_socket_t client, int network, int near)
        : client(client), network(network), near(near),
          filter(VT_TRANSPORT_MAX_HEAD_BYTES, VT_TRANSPORT_MAX_HEADER_LINE_BYTES) {}
    curl_socket_t client;  // as libcurl knows it
    OwnedFd network;       // the connection to the server
    OwnedFd near;          // the pair's other end
    HeadFilter filter;
    std::string to_network;  // request bytes on their way
    std::string to_client;   // response bytes on their way
    bool network_ended = false;
    bool near_shut = false;
};

// One exchange in flight. The send starts it and returns once the final
// response has begun; reads drive it on, so the body streams through a
// buffer of bounded size instead of being held whole.
class Transfer {
public:
    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }
    void add_header(const std::string& line) {
        if (curl_slist* grown = curl_slist_append(headers, line.c_str())) headers = grown;
    }

    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;  // must live as long as the easy handle
};

struct Request {
    std::shared_ptr<const Connection> connection;
    std::string verb;
    std::string object;
    std::uint32_t flags = 0;

    // Used by one call at a time; the handle table guards only its lifetime.
    std::mutex lock;
    curl_socket_t socket = CURL_SOCKET_BAD;   // the transfer's open socket; outlives `transfer`
    std::vector<curl_socket_t> open_sockets;  // every one, until libcurl closes it
    std::unique_ptr<HeadPump> head_pump;
    std::size_t head_bytes_dropped = 0;  // of the final response, by the head pump
    std::unique_ptr<Transfer> transfer;
    bool finished = false;  // the transfer has ended, well or not
    CURLcode outcome = CURLE_OK;
    bool answered = false;  // the last response's status and headers arrived whole
    bool body_started = false;
    bool paused = false;
    std::string header_lines;
    std::string pending;  // body bytes received and not yet read
    std::size_t read_offset = 0;
    std::size_t body_delivered = 0;  // counted against the body cap
    // When a byte last came in or went out; the transfer ends when the
    // line has been quiet for the stall limit.
    std::chrono::steady_clock::time_point last_traffic{};
    curl_off_t last_sent = 0;
    std::uint64_t last_received = 0;  // by `socket`, see socket_bytes_received

    // Set when the handle is closed, so a send running on another thread
    // stops instead of holding the connection for minutes.
    std::atomic<bool> closed{false};

    // What the current hop asks for: a redirect may change all of it.
    std::string url;
    std::string hop_verb;
    bool hop_secure = false;
    bool sends_body = false;
    std::string body;             // the caller's bytes, kept for a redirect that sends them again
    int redirects = 0;            // followed so far
    bool redirecting = false;     // the head just read sends the request on to `redirect_target`
    std::string location;         // of the response being read, its first Location line
    std::string redirect_target;  // empty when the location is no URL
    long redirect_status = 0;
    bool past_redirect_limit = false;  // the last response is a redirect left unfollowed
};

using Object = std::variant<std::shared_ptr<Session>, std::shared_ptr<Connection>, std::shared_ptr<Request>>;

// Handles are numbers handed out once, never addresses: a made-up, stale or
// closed handle is simply not found.
class HandleTable {
public:
    InternetHandle add(Object object) {
        const std::lock_guard guard(lock_);
        const std::uintptr_t id = ++last_id_;
        objects_.emplace(id, std::move(object));
        return reinterpret_cast<InternetHandle>(id);
    }
    template <class T>
    std::shared_ptr<T> find(InternetHandle handle) {
        const std::lock_guard guard(lock_);
        const auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == objects_.end()) return nullptr;
        const auto* object = std::get_if<std::shared_ptr<T>>(&found->second);
        return object ? *object : nullptr;
    }
    bool remove(InternetHandle handle) {
        const std::lock_guard guard(lock_);
        return objects_.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1;
    }

private:
    std::mutex lock_;
    std::uintptr_t last_id_ = 0;
    std::unordered_map<std::uintptr_t, Object> objects_;
};

HandleTable& handles() {
    static auto* table = new HandleTable;  // outlives every thread that may still call
    return *table;
}

// One in-memory cookie store for the whole process, shared by all threads.
class CookieStore {
public:
    CookieStore() {
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    CURLSH* share() const { return share_; }

private:
    static void lock(CURL*, curl_lock_data, curl_lock_access, void* self) {
        static_cast<CookieStore*>(self)->mutex_.lock();
    }
    static void unlock(CURL*, curl_lock_data, void* self) { static_cast<CookieStore*>(self)->mutex_.unlock(); }
    CURLSH* share_ = nullptr;
    std::mutex mutex_;
};

// libcurl's one-time set-up, done before the first handle of any kind.
bool libcurl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

CookieStore& cookie_store() {
    static auto* store = new CookieStore;  // outlives every thread that may still call
    return *store;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// `reference` read relative to `base`, as a browser reads a link; empty when
// it makes no URL.
std::string resolved_url(const std::string& base, const std::string& reference) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    constexpr unsigned int lenient = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE;
    char* text = nullptr;
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), lenient) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        return {};
    }
    std::string resolved(text);
    curl_free(text);
    return resolved;
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether the response whose head has just ended is a redirect to follow.
// One past the limit is kept as the last response instead.
bool follows_redirect(Request& request) {
    if ((request.flags & INTERNET_FLAG_NO_AUTO_REDIRECT) != 0) return false;
    CURL* curl = request.transfer->easy;
    long status = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || !is_redirect_status(status))
        return false;
    if (request.location.empty()) return false;
    if (request.redirects == VT_TRANSPORT_MAX_REDIRECTS) {
        request.past_redirect_limit = true;
        return false;
    }
    request.redirect_target = resolved_url(request.url, request.location);
    request.redirect_status = status;
    return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    request->last_traffic = std::chrono::steady_clock::now();
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or a 100 Continue): only the
        // final one is kept.
        request->header_lines.clear();
        request->location.clear();
        request->answered = false;
    } else if (request->answered) {
        return size * count;  // trailers after a chunked body are not response headers
    }
    if (line.empty()) {
        // The body of a redirect that is followed is not wanted: the
        // transfer ends here and the next one starts.
        if (follows_redirect(*request)) {
            request->redirecting = true;
            return 0;
        }
        request->answered = true;
    } else {
        constexpr std::string_view location = "Location:";
        if (request->location.empty() && line.size() > location.size() &&
            strncasecmp(line.data(), location.data(), location.size()) == 0) {
            std::string_view value = line.substr(location.size());
            value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
            request->location.assign(value.substr(0, value.find_last_not_of(" \t") + 1));
        }
        request->header_lines.append(line);
        request->header_lines.append("\r\n");
    }
    return size * count;
}

// Unread bytes beyond this pause the transfer until the reader catches up.
constexpr std::size_t PENDING_LIMIT = VT_TRANSPORT_NETWORK_BUFFER_BYTES;

// Room for the announced body (up to the limit) at once: growing the
// buffer step by step costs a copy and fresh pages at every step, more than
// the whole transfer of a picture on a fast line.
void reserve_for_body(Request& request) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(request.transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length <= 0)
        return;
    request.pending.reserve(std::min(static_cast<std::size_t>(length), PENDING_LIMIT));
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    const std::size_t bytes = size * count;
    request->last_traffic = std::chrono::steady_clock::now();
    if (!request->body_started) reserve_for_body(*request);
    request->body_started = true;
    if (request->pending.size() - request->read_offset >= PENDING_LIMIT) {
        request->paused = true;
        return CURL_WRITEFUNC_PAUSE;  // libcurl keeps these bytes and offers them again
    }
    // Past the cap the transfer stops; what came is kept, as after a failed read.
    const std::size_t room = VT_TRANSPORT_MAX_BODY_BYTES - request->body_delivered;
    const std::size_t taken = std::min(bytes, room);
    request->pending.append(data, taken);
    request->body_delivered += taken;
    return taken == bytes ? bytes : 0;
}

// Bytes the transfer's socket has received so far, the head's included:
// libcurl hands the head over a whole line at a time, so a head trickling in
// byte by byte would otherwise look like a quiet line.
std::uint64_t socket_bytes_received(curl_socket_t socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (socket == CURL_SOCKET_BAD || getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
    return info.tcpi_bytes_received;
}

// The socket of the connection in use, followed through redirects.
int on_socket_open(void* user, curl_socket_t socket, curlsocktype) {
    auto* request = static_cast<Request*>(user);
    request->socket = socket;
    request->open_sockets.push_back(socket);
    request->last_received = 0;
    return CURL_SOCKOPT_OK;
}

int on_socket_close(void* user, curl_socket_t socket) {
    auto* request = static_cast<Request*>(user);
    if (request->socket == socket) request->socket = CURL_SOCKET_BAD;
    std::erase(request->open_sockets, socket);
    if (request->head_pump && request->head_pump->client == socket) request->head_pump.reset();
    return close(socket);
}

curl_socket_t socket_on_local_port(const Request& request, int local_port) {
    for (const curl_socket_t socket : request.open_sockets) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            (address.ss_family != AF_INET && address.ss_family != AF_INET6))
            continue;
        const int port = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
                                                       : ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
        if (port == local_port) return socket;
    }
    return CURL_SOCKET_BAD;
}

// Called once the connection stands, before the request goes out. A plain
// connection's head is bounded on its way in; inside TLS it is out of reach.
int on_connected(void* user, char*, char*, int, int local_port) {
    auto* request = static_cast<Request*>(user);
    if (request->hop_secure) return CURL_PREREQFUNC_OK;
    const curl_socket_t client = socket_on_local_port(*request, local_port);
    if (client == CURL_SOCKET_BAD || (request->head_pump && request->head_pump->client == client))
        return CURL_PREREQFUNC_OK;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return CURL_PREREQFUNC_OK;
    const OwnedFd client_end(pair[0]);
    OwnedFd near(pair[1]);
    OwnedFd network(fcntl(client, F_DUPFD_CLOEXEC, 0));
    if (network.get() < 0 || dup3(client_end.get(), client, O_CLOEXEC) < 0) return CURL_PREREQFUNC_OK;
    request->head_pump = std::make_unique<HeadPump>(client, network.release(), near.release());
    return CURL_PREREQFUNC_OK;
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

std::size_t unread_bytes(int socket) {
    int count = 0;
    return ioctl(socket, FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 1;
}

// Bytes waiting in the pump beyond this stop reading from the server until
// libcurl takes them.
constexpr std::size_t PUMP_BUFFER_BYTES = std::size_t{64} * 1024;

// Whether the pump reads more from the server: not past the head, which
// libcurl reads directly once it has taken what the pump holds.
bool pump_reads_network(const HeadPump& pump) {
    return !pump.network_ended && !pump.filter.done() && pump.to_client.size() < PUMP_BUFFER_BYTES;
}

// Moves what can move without waiting, both ways, and hands the connection
// back to libcurl once the head has passed and no byte is between the two.
void run_head_pump(Request& request) {
    HeadPump& pump = *request.head_pump;
    bool moved = false;
    char buffer[16 * 1024];
    while (true) {
        if (pump.to_network.empty()) {
            const ssize_t got = recv(pump.near.get(), buffer, sizeof buffer, 0);
            if (got <= 0) break;
            pump.to_network.assign(buffer, static_cast<std::size_t>(got));
        }
        const ssize_t sent = send(pump.network.get(), pump.to_network.data(), pump.to_network.size(), MSG_NOSIGNAL);
        if (sent < 0 && would_block()) break;
        // A send that failed outright loses the bytes, as it would have for libcurl.
        pump.to_network.erase(0, sent < 0 ? pump.to_network.size() : static_cast<std::size_t>(sent));
        moved = true;
    }
    while (pump_reads_network(pump)) {
        const ssize_t got = recv(pump.network.get(), buffer, sizeof buffer, 0);
        if (got < 0 && would_block()) break;
        moved = true;
        if (got <= 0) {
            pump.network_ended = true;  // closed or reset: libcurl sees the end
            pump.filter.end(pump.to_client);
            break;
        }
        pump.filter.take(std::string_view(buffer, static_cast<std::size_t>(got)), pump.to_client);
    }
    while (!pump.to_client.empty()) {
        const ssize_t sent = send(pump.near.get(), pump.to_client.data(), pump.to_client.size(), MSG_NOSIGNAL);
        if (sent <= 0) break;
        pump.to_client.erase(0, static_cast<std::size_t>(sent));
    }
    if (moved) request.last_traffic = std::chrono::steady_clock::now();
    if (pump.filter.done()) request.head_bytes_dropped = pump.filter.dropped_bytes();
    if (pump.network_ended && pump.to_client.empty() && !pump.near_shut) {
        shutdown(pump.near.get(), SHUT_WR);
        pump.near_shut = true;
    }
    const bool idle = pump.to_client.empty() && pump.to_network.empty() && unread_bytes(pump.near.get()) == 0 &&
                      unread_bytes(pump.client) == 0;
    if (pump.filter.done() && !pump.network_ended && idle && dup3(pump.network.get(), pump.client, O_CLOEXEC) >= 0)
        request.head_pump.reset();
}

// What the head pump waits for, in the form libcurl's wait takes.
int head_pump_waits(const Request& request, curl_waitfd (&waits)[2]) {
    if (!request.head_pump) return 0;
    const HeadPump& pump = *request.head_pump;
    const bool request_waits = !pump.to_network.empty();
    const auto events = [](bool in, bool out) {
        return static_cast<short>((in ? CURL_WAIT_POLLIN : 0) | (out ? CURL_WAIT_POLLOUT : 0));
    };
    waits[0] = {pump.network.get(), events(pump_reads_network(pump), request_waits), 0};
    waits[1] = {pump.near.get(), events(!request_waits, !pump.to_client.empty()), 0};
    return 2;
}

// Called at least once a second during the transfer; non-zero aborts it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    auto* request = static_cast<Request*>(user);
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t received = socket_bytes_received(request->socket);
    if (sent != request->last_sent || received > request->last_received) {
        request->last_sent = sent;
        request->last_received = received;
        request->last_traffic = now;
    }
    const bool stalled = now - request->last_traffic >= std::chrono::seconds(VT_TRANSPORT_STALL_TIMEOUT_S);
    return request->closed || stalled ? 1 : 0;
}

// The proxy the session names for this scheme, or none.
std::string proxy_for(const Session& session, bool secure) {
    if (session.access_type != INTERNET_OPEN_TYPE_PROXY) return {};
    constexpr std::string_view http_only = "http=";
    if (std::string_view(session.proxy).starts_with(http_only)) {
        return secure ? std::string() : session.proxy.substr(http_only.size());
    }
    return session.proxy;
}

// The URL of the target. The object is appended unchanged (libcurl then
// leaves it as it is, dot segments and escapes included, though a fragment
// stays local as in any HTTP request); a host that is
// no host name, such as 'example.com?q=1' or 'user@host', would reshape the
// URL and is refused. Port 0 stands for the scheme's own port.
std::optional<std::string> target_url(const Connection& connection, std::string_view object, bool secure) {
    if (!object.starts_with('/')) return std::nullopt;
    CURLU* host_check = curl_url();
    const bool plain_host =
        host_check && curl_url_set(host_check, CURLUPART_HOST, connection.host.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(host_check);
    if (!plain_host) return std::nullopt;
    const int port = connection.port != 0 ? connection.port : (secure ? 443 : 80);
    return std::string(secure ? "https://" : "http://") + connection.host + ":" + std::to_string(port) +
           std::string(object);
}

// The caller's header lines, and empty ones that keep libcurl from adding a
// Content-Type or an Expect: 100-continue of its own. libcurl reads a line
// with nothing after its colon as "remove this header": an empty-valued
// line goes to it as the name and a semicolon, which it sends as the name
// and a colon.
void add_header_lines(Transfer& transfer, const std::vector<HeaderLine>& lines) {
    const auto is_named = [](const HeaderLine& line, std::string_view name) {
        return line.name.size() == name.size() && strncasecmp(line.name.data(), name.data(), name.size()) == 0;
    };
    bool has_content_type = false;
    bool has_expect = false;
    for (const HeaderLine& line : lines) {
        has_content_type = has_content_type || is_named(line, "Content-Type");
        has_expect = has_expect || is_named(line, "Expect");
        transfer.add_header(line.value.empty() ? std::string(line.name) + ";" : std::string(line.line));
    }
    if (!has_content_type) transfer.add_header("Content-Type:");
    if (!has_expect) transfer.add_header("Expect:");
}

// What one hop sends, and where: the first hop as the caller asked, each
// redirect as it points.
void set_hop(CURL* curl, const Request& request) {
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Only the settings of the session count: an empty proxy and bypass list
    // also keep libcurl from reading proxy variables from the environment.
    const std::string proxy = proxy_for(*request.connection->session, request.hop_secure);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    if (request.hop_verb == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        return;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);  // also drops the body of an earlier hop
    if (request.hop_verb == "GET") return;
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.hop_verb.c_str());
    if (request.sends_body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    }
}

// Sets up the transfer of `request`; false when it must not be sent.
bool start(Request& request, std::string_view header_block, const void* body, std::uint32_t body_length) {
    const Connection& connection = *request.connection;
    const Session& session = *connection.session;
    if (connection.host.empty() || has_line_break(connection.host) || has_line_break(request.object) ||
        has_line_break(request.verb)) {
        return false;
    }
    const std::optional<std::vector<HeaderLine>> lines_to_send = header_lines_of(header_block);
    if (!lines_to_send) return false;
    request.hop_secure = (request.flags & INTERNET_FLAG_SECURE) != 0;
    const std::optional<std::string> url = target_url(connection, request.object, request.hop_secure);
    if (!url) return false;
    request.url = *url;
    request.hop_verb = request.verb;
    request.sends_body = request.verb == "POST" || body_length > 0;
    if (body_length > 0)
        request.body.assign(static_cast<const char*>(body), body_length);  // the caller's need not outlive the send
    if (!libcurl_ready()) return false;
    auto transfer = std::make_unique<Transfer>();
    if (!transfer->multi || !transfer->easy) return false;
    CURL* curl = transfer->easy;

    set_hop(curl, request);
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(VT_TRANSPORT_CONNECT_TIMEOUT_S));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(VT_TRANSPORT_EXCHANGE_TIMEOUT_S));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(VT_TRANSPORT_NETWORK_BUFFER_BYTES));
#ifdef VT_TRANSPORT_CA_FILE
    curl_easy_setopt(curl, CURLOPT_CAINFO, VT_TRANSPORT_CA_FILE);  // a test build trusting its own fixture
#endif
    // The body comes back exactly as the server sent it.
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, session.agent.c_str());
    if ((request.flags & INTERNET_FLAG_NO_COOKIES) == 0) {
        curl_easy_setopt(curl, CURLOPT_SHARE, cookie_store().share());
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie engine on, nothing read from disk
    }
    add_header_lines(*transfer, *lines_to_send);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer->headers);

    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &request);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &request);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, on_socket_open);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &request);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, on_socket_close);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &request);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, on_connected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &request);
    if (curl_multi_add_handle(transfer->multi, curl) != CURLM_OK) return false;
    request.last_traffic = std::chrono::steady_clock::now();
    request.transfer = std::move(transfer);
    return true;
}

bool starts_with_scheme(std::string_view url, std::string_view scheme) {
    return url.size() >= scheme.size() && strncasecmp(url.data(), scheme.data(), scheme.size()) == 0;
}

// Sends the request on to where the redirect points, with the method the
// redirect asks for: 303 turns anything but HEAD into GET, 301 and 302 turn
// POST into GET, 307 and 308 send the same again. False when the target is
// refused: anything but http and https, and plain http after https.
bool follow_redirect(Request& request) {
    const bool to_secure = starts_with_scheme(request.redirect_target, "https://");
    if (!to_secure && !starts_with_scheme(request.redirect_target, "http://")) return false;
    if (request.hop_secure && !to_secure) return false;
    const long status = request.redirect_status;
    const bool becomes_get = (status == 303 && request.hop_verb != "HEAD") ||
                             ((status == 301 || status == 302) && request.hop_verb == "POST");
    if (becomes_get) {
        request.hop_verb = "GET";
        request.sends_body = false;
    }
    request.url = std::move(request.redirect_target);
    request.hop_secure = to_secure;
    request.redirecting = false;
    request.header_lines.clear();
    request.head_bytes_dropped = 0;
    ++request.redirects;
    CURL* curl = request.transfer->easy;
    curl_multi_remove_handle(request.transfer->multi, curl);
    set_hop(curl, request);
    return curl_multi_add_handle(request.transfer->multi, curl) == CURLM_OK;
}

void finish(Request& request, CURLcode outcome) {
    request.finished = true;
    request.outcome = outcome;
    request.transfer.reset();  // the connection goes at once
}

// A redirect the transport refuses to follow leaves no response at all.
void finish_refused(Request& request) {
    request.answered = false;
    request.header_lines.clear();
    finish(request, CURLE_UNSUPPORTED_PROTOCOL);
}

// Runs the transfer until `enough` holds or it ends.
template <class Condition>
void drive(Request& request, Condition enough) {
    while (!request.finished && !enough()) {
        CURLM* multi = request.transfer->multi;
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            finish(request, CURLE_RECV_ERROR);
            return;
        }
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            if (!request.redirecting) {
                finish(request, message->data.result);
                return;
            }
            if (!follow_redirect(request)) {
                finish_refused(request);
                return;
            }
            break;  // the next hop runs on the same handles
        }
        if (request.head_pump) run_head_pump(request);
        // At most a second, so the progress check sees every stall and close.
        curl_waitfd waits[2];
        if (!enough())
            curl_multi_poll(multi, waits, static_cast<unsigned int>(head_pump_waits(request, waits)), 1000, nullptr);
    }
}

constexpr std::int32_t SUCCESS = 1;
constexpr std::int32_t FAILURE = 0;

std::string text_or_empty(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

#define VT_EXPORT extern "C" __attribute__((visibility("default")))

VT_EXPORT InternetHandle InternetOpenA(const char* agent, std::uint32_t access_type, const char* proxy, const char*,
                                       std::uint32_t) {
    auto session = std::make_shared<Session>();
    session->agent = text_or_empty(agent);
    session->agent.resize(std::min(session->agent.size(), session->agent.find_first_of("\r\n")));
    session->access_type = access_type;
    session->proxy = text_or_empty(proxy);
    return handles().add(std::move(session));
}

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

VT_EXPORT InternetHandle HttpOpenRequestA(InternetHandle connection_handle, const char* verb, const char* object_name,
                                          const char*, const char*, const char**, std::uint32_t flags, std::uintptr_t) {
    auto connection = handles().find<Connection>(connection_handle);
    if (!connection) return nullptr;
    auto request = std::make_shared<Request>();
    request->connection = std::move(connection);
    request->verb = verb && *verb ? verb : "GET";
    request->object = object_name && *object_name ? object_name : "/";
    request->flags = flags;
    return handles().add(std::move(request));
}

VT_EXPORT std::int32_t HttpSendRequestA(InternetHandle request_handle, const char* headers,
                                        std::uint32_t headers_length, const void* optional,
                                        std::uint32_t optional_length) {
    const auto request = handles().find<Request>(request_handle);
    if (!request) return FAILURE;
    const std::lock_guard guard(request->lock);
    if (request->transfer || request->finished) return FAILURE;  // a request is sent once
    const std::string_view header_block =
        headers ? std::string_view(headers, strnlen(headers, headers_length)) : std::string_view();
    if (!start(*request, header_block, optional, optional ? optional_length : 0)) {
        request->finished = true;
        return FAILURE;
    }
    // Until the final response's body begins (its headers are then known),
    // or the exchange is over.
    drive(*request, [&] { return request->body_started; });
    const bool failed = (request->finished && request->outcome != CURLE_OK) || request->past_redirect_limit;
    return request->answered && !failed ? SUCCESS : FAILURE;
}

VT_EXPORT std::int32_t InternetReadFile(InternetHandle file, void* buffer, std::uint32_t bytes_to_read,
                                        std::uint32_t* bytes_read) {
    if (bytes_read) *bytes_read = 0;
    const auto request = handles().find<Request>(file);
    if (!request || !buffer || !bytes_read) return FAILURE;
    const std::lock_guard guard(request->lock);
    if (request->read_offset == request->pending.size()) {
        // All read: the buffer starts over, its memory kept for what comes.
        request->pending.clear();
        request->read_offset = 0;
        if (request->paused && request->transfer) {
            request->paused = false;
            request->last_traffic = std::chrono::steady_clock::now();  // the wait was the reader's, not the line's
            curl_easy_pause(request->transfer->easy, CURLPAUSE_CONT);
        }
        if (request->transfer && bytes_to_read > 0) drive(*request, [&] { return !request->pending.empty(); });
    }
    const std::size_t count = std::min<std::size_t>(request->pending.size() - request->read_offset, bytes_to_read);
    std::memcpy(buffer, request->pending.data() + request->read_offset, count);
    request->read_offset += count;
    *bytes_read = static_cast<std::uint32_t>(count);
    const bool failed = count == 0 && request->finished && request->outcome != CURLE_OK;
    return failed ? FAILURE : SUCCESS;
}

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
    if (!buffer || request->head_bytes_dropped > 0 || whole_size + 1 > *buffer_length) {
        *buffer_length = static_cast<std::uint32_t>(std::min<std::size_t>(whole_size + 1, UINT32_MAX));
        return FAILURE;
    }
    std::memcpy(buffer, block.c_str(), block.size() + 1);
    *buffer_length = static_cast<std::uint32_t>(block.size());
    return SUCCESS;
}

VT_EXPORT std::int32_t InternetCloseHandle(InternetHandle handle) {
    if (const auto request = handles().find<Request>(handle)) request->closed = true;
    return handles().remove(handle) ? SUCCESS : FAILURE;
}
