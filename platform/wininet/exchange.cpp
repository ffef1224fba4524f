#include "platform/wininet/exchange.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/wininet/handle_table.h"
#include "platform/wininet/head_pump.h"
#include "platform/wininet/header_block.h"
#include "platform/wininet/hops.h"
#include "platform/wininet/transport_limits.h"

namespace vt::transport {

namespace {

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

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    request->traffic.last = std::chrono::steady_clock::now();
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or a 100 Continue): only the
        // final one is kept.
        request->header_lines.clear();
        request->hop.location.clear();
        request->answered = false;
    } else if (request->answered) {
        return size * count;  // trailers after a chunked body are not response headers
    }
    if (line.empty()) {
        // The body of a redirect that is followed is not wanted: the
        // transfer ends here and the next one starts.
        if (follows_redirect(*request)) {
            request->hop.redirecting = true;
            return 0;
        }
        request->answered = true;
    } else {
        constexpr std::string_view location = "Location:";
        if (request->hop.location.empty() && line.size() > location.size() &&
            strncasecmp(line.data(), location.data(), location.size()) == 0) {
            std::string_view value = line.substr(location.size());
            value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
            request->hop.location.assign(value.substr(0, value.find_last_not_of(" \t") + 1));
        }
        request->header_lines.append(line);
        request->header_lines.append("\r\n");
    }
    return size * count;
}

// Unread bytes beyond this pause the transfer until the reader catches up.
// The pause is asked for from within the callback, so libcurl stops before
// its next read from the network and the bytes it already holds still come
// here: a piece refused instead would be copied aside by libcurl and offered
// again. Unread bytes so stay under this limit and one network read.
constexpr std::size_t PENDING_LIMIT = VT_TRANSPORT_NETWORK_BUFFER_BYTES;

// Room for the announced body (up to the limit) at once: growing the
// buffer step by step costs a copy and fresh pages at every step, more than
// the whole transfer of a picture on a fast line.
void reserve_for_body(Request& request) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(request.transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length <= 0)
        return;
    request.body.pending.reserve(std::min(static_cast<std::size_t>(length), PENDING_LIMIT));
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    BodyBuffer& body = request->body;
    const std::size_t bytes = size * count;
    request->traffic.last = std::chrono::steady_clock::now();
    // Past the cap the transfer stops; what came is kept, as after a failed read.
    const std::size_t taken = std::min<std::size_t>(bytes, VT_TRANSPORT_MAX_BODY_BYTES - body.delivered);
    bool refused = false;
    std::size_t unread = 0;
    handles().exclude_visits([&] {
        if (!body.started) reserve_for_body(*request);
        unread = body.pending.size() - body.read_offset;
        refused = unread >= PENDING_LIMIT + VT_TRANSPORT_NETWORK_BUFFER_BYTES;
        if (refused) return;
        body.pending.append(data, taken);
        unread += taken;
    });
    body.started = true;
    if (refused) {
        body.paused = true;
        return CURL_WRITEFUNC_PAUSE;  // libcurl keeps these bytes and offers them again
    }
    body.delivered += taken;
    if (!body.paused && unread >= PENDING_LIMIT) {
        body.paused = true;
        curl_easy_pause(request->transfer->easy, CURLPAUSE_RECV);
    }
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
    request->traffic.socket = socket;
    request->traffic.received = 0;
    request->head.open_sockets.push_back(socket);
    return CURL_SOCKOPT_OK;
}

int on_socket_close(void* user, curl_socket_t socket) {
    auto* request = static_cast<Request*>(user);
    if (request->traffic.socket == socket) request->traffic.socket = CURL_SOCKET_BAD;
    std::erase(request->head.open_sockets, socket);
    head_bound_socket_closed(*request, socket);
    return close(socket);
}

// The socket's own count of received bytes is read only after the callbacks
// have been quiet this long: while bytes stream, the callbacks see them, and
// a read of the count for every piece would cost a system call each.
constexpr auto HIDDEN_BYTES_CHECK = std::chrono::milliseconds(100);

// Called at least once a second during the transfer; non-zero aborts it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    auto* request = static_cast<Request*>(user);
    Traffic& traffic = request->traffic;
    const auto now = std::chrono::steady_clock::now();
    if (sent != traffic.sent) {
        traffic.sent = sent;
        traffic.last = now;
    }
    // Bytes no callback shows: a head coming in with no pump to see it,
    // framing between pieces of the body. A count read first after traffic
    // the callbacks saw holds those bytes too, so it only sets the mark.
    if (!request->head.pump && now - traffic.last >= HIDDEN_BYTES_CHECK) {
        const std::uint64_t received = socket_bytes_received(traffic.socket);
        if (received > traffic.received && traffic.counted_at >= traffic.last) traffic.last = now;
        traffic.received = received;
        traffic.counted_at = now;
    }
    const bool stalled = now - traffic.last >= std::chrono::seconds(VT_TRANSPORT_STALL_TIMEOUT_S);
    return request->closed || stalled ? 1 : 0;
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

}  // namespace

bool start(Request& request, std::string_view header_block, const void* body, std::uint32_t body_length) {
    const Connection& connection = *request.connection;
    const Session& session = *connection.session;
    if (connection.host.empty() || has_line_break(connection.host) || has_line_break(request.object) ||
        has_line_break(request.verb)) {
        return false;
    }
    const std::optional<std::vector<HeaderLine>> lines_to_send = header_lines_of(header_block);
    if (!lines_to_send || !start_first_hop(request, body, body_length) || !libcurl_ready()) return false;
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
    // libcurl's trace is the one call between its request going out and its
    // first read of the answer; it is made only in verbose mode.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, on_libcurl_trace);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &request);
    if (curl_multi_add_handle(transfer->multi, curl) != CURLM_OK) return false;
    request.traffic.last = std::chrono::steady_clock::now();
    request.transfer = std::move(transfer);
    return true;
}

void drive(Request& request, bool (*enough)(const Request&)) {
    while (!request.finished && !enough(request)) {
        CURLM* multi = request.transfer->multi;
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            finish(request, CURLE_RECV_ERROR);
            return;
        }
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            if (!request.hop.redirecting) {
                finish(request, message->data.result);
                return;
            }
            if (!follow_redirect(request)) {
                finish_refused(request);
                return;
            }
            break;  // the next hop runs on the same handles
        }
        if (run_head_bound(request) || enough(request)) continue;
        // At most a second, so the progress check sees every stall and close.
        curl_waitfd waits[2];
        const int bound_waits = head_bound_waits(request, waits);
        curl_multi_poll(multi, waits, static_cast<unsigned int>(bound_waits), 1000, nullptr);
        // What the wait saw of the head goes on at once, so that libcurl,
        // asked next, finds it.
        if (bound_waits > 0) {
            note_head_bound_wait(request, waits);
            run_head_bound(request);
        }
    }
}

}  // namespace vt::transport
