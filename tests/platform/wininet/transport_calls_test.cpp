// The transport's operations called directly, against loopback servers that
// record the raw request bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/wininet/raw_server.h"
#include "tests/platform/wininet/transport_calls.h"
#include "tests/support/server_process.h"

namespace vt {
namespace {

// Keeps the request line, the headers and the empty line that ends them (the +4 takes in the
// \r\n\r\n itself) and drops any body.
std::string head_of(const std::string& request) { return request.substr(0, request.find("\r\n\r\n") + 4); }

// RawServer reports its port as an int read back with getsockname, so it fits the 16-bit port that
// connect takes.
std::uint16_t port_of(const RawServer& server) { return static_cast<std::uint16_t>(server.port()); }

// Port 1 needs no listener, because opening does no network work; each handle is then used in a
// role it does not have.
TEST(TransportHandles, BadOrClosedHandlesFailWithoutHarm) {
    const TransportCalls& calls = transport();
    InternetHandle internet = calls.open("agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    InternetHandle connection = calls.connect(internet, "127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    InternetHandle request = calls.open_request(connection, "GET", "/", "HTTP/1.1", nullptr, nullptr, 0, 0);
    ASSERT_NE(internet, nullptr);
    ASSERT_NE(connection, nullptr);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(internet != connection && connection != request && internet != request);

    // A second request under the same connection is closed at once, giving a handle that was valid
    // and is now closed: the first close returns 1 and the second returns 0.
    InternetHandle closed = calls.open_request(connection, "GET", "/", "HTTP/1.1", nullptr, nullptr, 0, 0);
    EXPECT_EQ(calls.close(closed), 1);
    EXPECT_EQ(calls.close(closed), 0) << "a handle closes once";

    struct Case {
        const char* what;
        InternetHandle handle;
    };
    // Each entry is passed where a request handle is wanted; the made-up entry is a non-null value
    // that the transport never handed out.
    const Case not_requests[] = {{"null", nullptr},
                                 {"made up", reinterpret_cast<InternetHandle>(std::uintptr_t{0xdeadbeef})},
                                 {"closed", closed},
                                 {"a connection", connection},
                                 {"an Internet handle", internet}};
    // Send, read and query must all return 0 for each; count starts at 77 to show that read resets
    // it, and the buffer starts as "untouched" to show that a failed query writes nothing.
    for (const Case& bad : not_requests) {
        SCOPED_TRACE(bad.what);
        EXPECT_EQ(calls.send(bad.handle, "", 0, nullptr, 0), 0);
        char buffer[16] = "untouched";
        std::uint32_t count = 77;
        EXPECT_EQ(calls.read(bad.handle, buffer, sizeof buffer, &count), 0);
        EXPECT_EQ(count, 0u) << "the count is zeroed before anything else";
        std::uint32_t length = sizeof buffer;
        EXPECT_EQ(calls.query(bad.handle, HTTP_QUERY_RAW_HEADERS_CRLF, buffer, &length, nullptr), 0);
        EXPECT_STREQ(buffer, "untouched");
    }
    // The checks on parent kind run the other way: connect accepts only an Internet handle and
    // open_request only a connection, so a request or a closed handle gives null.
    EXPECT_EQ(calls.connect(request, "h", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
    EXPECT_EQ(calls.connect(closed, "h", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
    EXPECT_EQ(calls.open_request(internet, "GET", "/", "HTTP/1.1", nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(calls.open_request(request, "GET", "/", "HTTP/1.1", nullptr, nullptr, 0, 0), nullptr);

    // Closing the parent first leaves the child usable until it is closed.
    EXPECT_EQ(calls.close(internet), 1);
    EXPECT_EQ(calls.close(connection), 1);
    // The request was never sent, so the read succeeds and reports zero bytes; count starts at 5
    // to show that the call writes it.
    std::uint32_t count = 5;
    char byte;
    EXPECT_EQ(calls.read(request, &byte, 1, &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(calls.close(request), 1);
}

// One host cannot resolve (.invalid is a reserved name) and one is loopback; both open to a
// handle, and only the send contacts the network.
TEST(TransportHandles, OpeningDoesNoNetworkWork) {
    const TransportCalls& calls = transport();
    RawServer server(answer_with(RawServer::response("200 OK", "", "late")));
    for (const char* host : {"nothing.invalid", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        const OpenedRequest opened(host, port_of(server), "/");
        InternetHandle request = opened.request;
        ASSERT_NE(request, nullptr) << "no name resolution before the send";
        // The pause gives a connection made at open time the chance to show up in requests();
        // without it, an empty list could only mean the server had not read it yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(server.requests().empty());
        const bool reachable = std::string_view(host) == "127.0.0.1";
        // The send fails for the name that cannot resolve and reaches the server once for
        // loopback.
        EXPECT_EQ(calls.send(request, "", 0, nullptr, 0), reachable ? 1 : 0);
        EXPECT_EQ(server.requests().size(), reachable ? 1u : 0u);
    }
}

TEST(TransportQuery, RawHeadersAreWrittenOnlyWhenTheyFitWithTheirZeroByte) {
    // Bare LF line ends from the server come back as CR LF.
    RawServer server(answer_with("HTTP/1.1 200 OK\nContent-Length: 2\nX-A: 1\n\nok"));
    const std::string block = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-A: 1\r\n\r\n";
    const TransportCalls& calls = transport();
    const OpenedRequest opened("127.0.0.1", port_of(server), "/");
    InternetHandle request = opened.request;

    // The '#' fill makes any write by a failing query visible.
    std::string buffer(100, '#');
    std::uint32_t length = 100;
    EXPECT_EQ(calls.query(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length, nullptr), 0)
        << "no response before the send";
    ASSERT_EQ(calls.send(request, "", 0, nullptr, 0), 1);

    length = static_cast<std::uint32_t>(block.size());  // one short: the zero byte does not fit
    EXPECT_EQ(calls.query(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length, nullptr), 0);
    EXPECT_EQ(buffer, std::string(100, '#'));
    // On failure the length becomes the block size plus one, the room the block and its zero byte
    // need; a null buffer fails the same way.
    EXPECT_EQ(length, block.size() + 1) << "the length needed";
    EXPECT_EQ(calls.query(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &length, nullptr), 0);

    // With exactly that room the call succeeds: the block and one zero byte are written, the '#'
    // after them shows nothing more is written, and length drops the zero byte.
    length = static_cast<std::uint32_t>(block.size() + 1);
    ASSERT_EQ(calls.query(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length, nullptr), 1);
    EXPECT_EQ(buffer.substr(0, block.size() + 2), block + std::string(1, '\0') + "#");
    EXPECT_EQ(length, block.size());

    length = 100;
    // Only the raw-headers query is expected to work here; asking for that other item returns 0.
    EXPECT_EQ(calls.query(request, 19 /* the status code alone */, buffer.data(), &length, nullptr), 0);
}

// A POST with a body meets an interim 100 head first; the query and the body must show only the
// 200 response, including the Content-Length and Connection lines that RawServer::response adds.
TEST(TransportQuery, OnlyTheFinalResponseCounts) {
    RawServer server(answer_with("HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n" +
                                 RawServer::response("200 OK", "X-Final: 1\r\n", "done")));
    const ExchangeResult result = exchange({.port = port_of(server), .verb = "POST", .body = "x"});
    ASSERT_TRUE(result.headers);
    EXPECT_EQ(*result.headers, "HTTP/1.1 200 OK\r\nX-Final: 1\r\nContent-Length: 4\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(result.body, "done");
}

TEST(TransportQuery, AHeadCutShortOnItsWayInIsNeverGivenAsWhole) {
    // 400 KiB of header lines, the last of them a cookie, then 3 MB of body:
    // lines past 256 KiB are dropped, so the body still comes, every byte.
    std::string head = "HTTP/1.1 200 OK\r\n";
    // Lines with 100 'p' characters each are added until the head passes 400 KiB, so the
    // Set-Cookie line lands past the 256 KiB that are kept.
    for (int i = 0; head.size() < std::size_t{400} * 1024; ++i)
        head += "X-Pad-" + std::to_string(i) + ": " + std::string(100, 'p') + "\r\n";
    head += "Set-Cookie: late=1\r\n";
    std::string body(3'000'000, '\0');
    // The bytes cycle through 23 letters, so a lost or repeated piece changes the content and not
    // only the length.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
    const std::string whole_head = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // Only GET /big gets the huge answer; every other request gets its own raw bytes back as the
    // body, which lets the later exchange show which cookies were sent.
    RawServer server([&](const std::string& request, int socket) {
        RawServer::send_all(socket, request.starts_with("GET /big ") ? whole_head + body
                                                                     : RawServer::response("200 OK", "", request));
    });
    const TransportCalls& calls = transport();
    const OpenedRequest opened("127.0.0.1", port_of(server), "/big");
    InternetHandle request = opened.request;
    ASSERT_EQ(calls.send(request, "", 0, nullptr, 0), 1);
    std::string collected;
    char piece[1024];
    std::uint32_t count = 0;
    do {
        ASSERT_EQ(calls.read(request, piece, sizeof piece, &count), 1);
        collected.append(piece, count);
    } while (count > 0);
    EXPECT_TRUE(collected == body) << collected.size() << " bytes of " << body.size();

    // Even a 2 MiB buffer, far larger than the kept part of the head, gets nothing: the query
    // fails, yet length still reports the whole head plus its zero byte.
    std::string buffer(std::size_t{2} * 1024 * 1024, '#');
    std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
    EXPECT_EQ(calls.query(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length, nullptr), 0);
    EXPECT_EQ(length, whole_head.size() + 1) << "the length the whole block needs";
    EXPECT_EQ(buffer, std::string(buffer.size(), '#'));

    // /next echoes its request, so late=1 would appear in the body if the cookie from past the cut
    // had been stored and sent.
    const ExchangeResult next = exchange({.port = port_of(server), .object = "/next"});
    EXPECT_EQ(next.body.find("late=1"), std::string::npos) << "a cookie among the dropped lines is not stored";
}

// 3000 bytes read with a 1024-byte buffer: 1024, 1024, then 3000 - 2048 = 952, then 0 on each
// later read.
TEST(TransportRead, BodyComesInOrderInPiecesOfTheSizeAsked) {
    std::string body;
    for (int i = 0; i < 3000; ++i) body.push_back(static_cast<char>('a' + i % 26));
    RawServer server(answer_with(RawServer::response("200 OK", "", body)));
    const TransportCalls& calls = transport();
    const OpenedRequest opened("127.0.0.1", port_of(server), "/");
    InternetHandle request = opened.request;
    ASSERT_EQ(calls.send(request, "", 0, nullptr, 0), 1);
    std::string collected;
    std::vector<std::uint32_t> counts;
    char piece[1024];
    for (int pass = 0; pass < 5; ++pass) {
        // count starts at 99 on every pass, so a read that left it alone would be caught.
        std::uint32_t count = 99;
        EXPECT_EQ(calls.read(request, piece, sizeof piece, &count), 1);
        counts.push_back(count);
        collected.append(piece, count);
    }
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{1024, 1024, 952, 0, 0}));
    EXPECT_EQ(collected, body);
}

// A body many times what the transport holds unread arrives whole and in
// order however its reader falls behind: with a length (the transfer pauses
// itself between network reads) and chunked (libcurl holds back a piece the
// transport refuses).
TEST(TransportRead, ABodyFarLargerThanTheBufferComesWholeAndInOrder) {
    std::string body;
    // Each byte is the top eight bits of a running 32-bit state updated by multiply and add,
    // filling 6 MiB so that pieces lost, repeated or out of order change the content.
    for (std::uint32_t i = 0; body.size() < std::size_t{6} * 1024 * 1024; i = i * 1664525 + 1013904223)
        body.push_back(static_cast<char>(i >> 24));
    std::string chunked;
    // Chunks of 300000 bytes, each with its size in hex: 6291456 bytes give 20 full chunks and a
    // last chunk of 291456, then the zero-size chunk that ends the body.
    for (std::size_t at = 0; at < body.size(); at += 300'000) {
        const std::string piece = body.substr(at, 300'000);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunked += size + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    const struct {
        const char* framing;
        std::string answer;
    } cases[] = {
        {"Content-Length", RawServer::response("200 OK", "", body)},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + chunked},
    };
    for (const auto& framing : cases) {
        SCOPED_TRACE(framing.framing);
        RawServer server(answer_with(framing.answer));
        const TransportCalls& calls = transport();
        const OpenedRequest opened("127.0.0.1", port_of(server), "/");
        ASSERT_EQ(calls.send(opened.request, "", 0, nullptr, 0), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server's bytes wait on the line
        std::string collected;
        char piece[1024];
        std::uint32_t count = 0;
        do {
            ASSERT_EQ(calls.read(opened.request, piece, sizeof piece, &count), 1);
            collected.append(piece, count);
        } while (count > 0);
        EXPECT_TRUE(collected == body) << collected.size() << " bytes of " << body.size();
    }
}

// However the head is cut into writes, and whether the body comes with it,
// what the caller gets is the same: libcurl reads a head that came whole
// itself, and one that did not through the head bound.
TEST(TransportRead, AHeadInAnyPiecesGivesTheSameResponse) {
    const std::string head = "HTTP/1.1 200 OK\r\nX-Kind: pieces\r\nContent-Length: 5\r\nConnection: close\r\n\r\n";
    // Longer than a first look at the answer takes in.
    const std::string long_head =
        "HTTP/1.1 200 OK\r\nX-Long: " + std::string(3000, 'a') + "\r\nContent-Length: 5\r\nConnection: close\r\n\r\n";
    // head is held by reference because each case points at one of the two named strings above,
    // which outlive the array.
    const struct {
        const char* what;
        const std::string& head;
        std::vector<std::string> writes;
    } cases[] = {
        {"head and body in one write", head, {head + "hello"}},
        {"head, then body", head, {head, "hello"}},
        {"cut inside the status line", head, {head.substr(0, 7), head.substr(7) + "hello"}},
        {"cut between header lines", head, {head.substr(0, 17), head.substr(17), "hello"}},
        {"cut inside the blank line", head, {head.substr(0, head.size() - 1), "\nhello"}},
        {"a long head and body in one write", long_head, {long_head + "hello"}},
        {"a long head cut past 2 KiB", long_head, {long_head.substr(0, 2500), long_head.substr(2500) + "hello"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The 30 ms pause after each write gives the client a chance to read the pieces apart
        // rather than as one.
        RawServer server([&](const std::string&, int socket) {
            for (const std::string& write : c.writes) {
                RawServer::send_all(socket, write);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        });
        const ExchangeResult result = exchange({.port = port_of(server)});
        EXPECT_TRUE(result.sent);
        EXPECT_EQ(result.body, "hello");
        // The header block is compared whole with the head as sent, so no cut point may change it.
        EXPECT_EQ(result.headers, c.head);
    }
}

TEST(TransportSafety, AgentIsCutAtItsFirstLineBreak) {
    RawServer server(answer_with(RawServer::response("200 OK", "", "")));
    // CR LF, a bare LF and a bare CR: each agent must go out cut to "a", with no line after it.
    for (const char* agent : {"a\r\nX-Evil: 1", "a\nX-Evil: 1", "a\rX-Evil: 1"}) {
        // The result is not checked; only the bytes the server recorded matter here.
        exchange({.port = port_of(server), .agent = agent});
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_NE(request.find("\r\nUser-Agent: a\r\n"), std::string::npos) << request;
        EXPECT_EQ(request.find("X-Evil"), std::string::npos) << request;
    }
}

// Each unsafe setting must fail the send with no headers or body, and the server must see no
// request at all; the last exchange shows it was reachable all along.
TEST(TransportSafety, UnsafeTargetsAndHeaderBlocksAreNeverSent) {
    RawServer server(answer_with(RawServer::response("200 OK", "", "x")));
    const std::uint16_t port = port_of(server);
    struct Case {
        const char* what;
        ExchangeSettings settings;
    };
    const Case unsafe[] = {
        {"CR LF in the host", {.host = "127.0.0.1\r\nX-Evil: 1", .port = port}},
        {"LF in the object", {.port = port, .object = "/a\nX-Evil: 1"}},
        {"CR LF in the object", {.port = port, .object = "/a HTTP/1.1\r\nX-Evil: 1"}},
        {"CR LF in the verb", {.port = port, .verb = "GET / HTTP/1.1\r\nX-Evil: 1\r\n\r\nGET"}},
        {"a query in the host", {.host = "127.0.0.1?q=1", .port = port}},
        {"a user in the host", {.host = "user@127.0.0.1", .port = port}},
        {"a path in the host", {.host = "127.0.0.1/x", .port = port}},
        {"an empty host", {.host = "", .port = port}},
        {"an object that is no path", {.port = port, .object = "@127.0.0.1/"}},
    };
    for (const Case& bad : unsafe) {
        const ExchangeResult result = exchange(bad.settings);
        EXPECT_FALSE(result.sent) << bad.what;
        EXPECT_FALSE(result.headers) << bad.what;
        EXPECT_EQ(result.body, "") << bad.what;
    }
    EXPECT_TRUE(server.requests().empty());

    EXPECT_EQ(exchange({.port = port}).body, "x");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(TransportWire, HeaderBlockLinesGoOutAsGivenOrNotAtAll) {
    RawServer server(answer_with(RawServer::response("200 OK", "", "x")));
    const std::uint16_t port = port_of(server);
    // Cookies stored by other tests for this host stay out of the heads.
    const ExchangeSettings defaults;
    // NO_COOKIES on top of the defaults keeps the heads to the built-in lines and the block.
    const std::uint32_t flags = defaults.flags | INTERNET_FLAG_NO_COOKIES;
    struct Sent {
        const char* block;
        std::string lines_on_the_wire;  // after the request line and Host: libcurl's own, then the block's
    };
    // Block lines follow the built-in User-Agent and Accept; a block line that names a built-in
    // takes its place. Empty lines are skipped, a value of only blanks is sent empty ("X-Blank: \t
    // " becomes "X-Blank:"), and blanks after other text are kept.
    const Sent sent[] = {
        {"", "User-Agent: wire-test\r\nAccept: */*\r\n"},
        {"X-A: 1", "User-Agent: wire-test\r\nAccept: */*\r\nX-A: 1\r\n"},
        {"X-A: 1\r\nX-B:2", "User-Agent: wire-test\r\nAccept: */*\r\nX-A: 1\r\nX-B:2\r\n"},
        {"X-Empty:", "User-Agent: wire-test\r\nAccept: */*\r\nX-Empty:\r\n"},
        {"X-Blank: \t ", "User-Agent: wire-test\r\nAccept: */*\r\nX-Blank:\r\n"},
        {"Accept:", "User-Agent: wire-test\r\nAccept:\r\n"},
        {"User-Agent:\r\nX-A: 1", "Accept: */*\r\nUser-Agent:\r\nX-A: 1\r\n"},
        {"X-A: 1\r\n", "User-Agent: wire-test\r\nAccept: */*\r\nX-A: 1\r\n"},
        {"\r\nX-A: 1", "User-Agent: wire-test\r\nAccept: */*\r\nX-A: 1\r\n"},
        {"X-A: 1\r\n\r\n\r\nX-B: 2\r\n\r\n", "User-Agent: wire-test\r\nAccept: */*\r\nX-A: 1\r\nX-B: 2\r\n"},
        {"!#$%&'*+-.^_`|~09azAZ: v", "User-Agent: wire-test\r\nAccept: */*\r\n!#$%&'*+-.^_`|~09azAZ: v\r\n"},
        {"X-A: a: b \t", "User-Agent: wire-test\r\nAccept: */*\r\nX-A: a: b \t\r\n"},
    };
    for (const Sent& c : sent) {
        const ExchangeResult result = exchange({.port = port, .flags = flags, .header_block = c.block});
        EXPECT_TRUE(result.sent) << c.block;
        EXPECT_EQ(result.body, "x") << c.block;
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(sent));
    // Each head is compared in full, request line and Host with its port included, so any extra,
    // missing or reordered line fails.
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        EXPECT_EQ(head_of(requests[i]), "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
                                            sent[i].lines_on_the_wire + "\r\n")
            << sent[i].block;
    }

    // Every refused block must fail the send before anything is written; the count check after the
    // loop shows that none of them reached the server.
    const char* const refused[] = {
        "X-A: 1\nX-B: 2",                        // a bare LF
        "X-A: 1\rX-B: 2",                        // a bare CR
        "X-A: 1\n",                              // ending in a bare LF
        "X-A: 1\r",                              // ending in a bare CR
        "X-A: 1\r\n\r\nGET /smuggled HTTP/1.1",  // no colon, after an empty line
        "X-A 1",                                 // no colon
        "X-A: 1\r\n folded",                     // a continuation
        " X-A: 1",                               // a leading space
        "\tX-A: 1",                              // a leading tab
        "X-A : 1",                               // a blank before the colon
        ": 1",                                   // no name
        "X(A): 1",                               // a name of other than token characters
        "X-\xB8\xA3: 1",                         // a name of bytes past ASCII
        "X-A;",                                  // libcurl's own form of an empty header
    };
    for (const char* block : refused) {
        const ExchangeResult result = exchange({.port = port, .flags = flags, .header_block = block});
        EXPECT_FALSE(result.sent) << block;
        EXPECT_FALSE(result.headers) << block;
        EXPECT_EQ(result.body, "") << block;
    }
    EXPECT_EQ(server.requests().size(), std::size(sent)) << "no refused block reached the wire";
}

TEST(TransportWire, ARequestTooLargeForOneWriteGoesOutWholeAndIsAnswered) {
    // The server asks for small segments into a small receive buffer: the
    // connection then takes far less than the request in one write.
    RawServer server(answer_with(RawServer::response("200 OK", "", "x")), 0, true);
    // An 80 KiB header line is many times the 4096-byte receive buffer the narrow server asks for,
    // so the request can only go out over several writes.
    const std::string line = "X-Big: " + std::string(std::size_t{80} * 1024, 'b');
    const ExchangeResult result = exchange({.port = port_of(server), .header_block = line});
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.body, "x");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The head must end with the whole line and the blank line, so no part of the request was
    // dropped between writes.
    EXPECT_TRUE(head_of(requests[0]).ends_with("\r\n" + line + "\r\n\r\n")) << requests[0].size() << " bytes";
}

TEST(TransportWire, VerbsAndBodiesGoOutAsGiven) {
    RawServer server(answer_with(RawServer::response("200 OK", "", "")));
    const std::string big(std::size_t{2} * 1024 * 1024, 'b');  // large enough for libcurl to want an Expect of its own
    struct Case {
        ExchangeSettings settings;
        std::string expected_head_start;
        std::string expected_body;
        const char* content_type;  // the one line expected, or none
    };
    const std::uint16_t port = port_of(server);
    // Each case gives the verb, object and body to send and what the server should record: the
    // head start, the body exactly, and the one Content-Type line or none.
    const Case cases[] = {
        {{.port = port, .verb = "DELETE", .object = "/d"}, "DELETE /d HTTP/1.1\r\n", "", nullptr},
        {{.port = port, .verb = "OPTIONS", .object = "/o", .body = "x"}, "OPTIONS /o HTTP/1.1\r\n", "x", nullptr},
        {{.port = port, .verb = "POST", .object = "/p"}, "POST /p HTTP/1.1\r\n", "", nullptr},
        {{.port = port, .verb = "POST", .object = "/t", .header_block = "Content-Type: text/plain", .body = "y"},
         "POST /t HTTP/1.1\r\n",
         "y",
         "Content-Type: text/plain\r\n"},
        {{.port = port, .verb = "PUT", .object = "/big", .body = big}, "PUT /big HTTP/1.1\r\n", big, nullptr},
    };
    // The results are not checked; only what the server recorded is compared, in the same order as
    // the cases.
    for (const Case& c : cases) exchange(c.settings);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string& request = requests[i];
        const std::string head = head_of(request);
        SCOPED_TRACE(cases[i].expected_head_start);
        EXPECT_TRUE(head.starts_with(cases[i].expected_head_start)) << head;
        EXPECT_EQ(request.substr(head.size()), cases[i].expected_body);
        // No head may carry an Expect line, the 2 MiB PUT included.
        EXPECT_EQ(head.find("Expect:"), std::string::npos) << head;
        // A Content-Type line appears only when the block gives one, and then only once: the
        // transport adds none of its own, even for a body.
        const auto type_at = head.find("Content-Type:");
        if (cases[i].content_type) {
            EXPECT_NE(head.find(cases[i].content_type), std::string::npos) << head;
            EXPECT_EQ(head.find("Content-Type:", type_at + 1), std::string::npos) << "once only";
        } else {
            EXPECT_EQ(type_at, std::string::npos) << head;
        }
    }
}

TEST(TransportProxy, AccessTypeAndProxyTextChooseTheRoute) {
    RawServer proxy(answer_with(RawServer::response("200 OK", "", "proxied")));
    const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
    const std::uint32_t plain = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    const std::uint32_t secure = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE | INTERNET_FLAG_SECURE;
    struct Case {
        ExchangeSettings settings;
        const char* expected_first_line;  // none: the proxy is not used
    };
    // "http=" and bare address forms both send plain requests to the proxy in absolute form; port
    // 0 takes the scheme's default, 8080 is written out; https through a bare address tunnels with
    // CONNECT.
    const Case cases[] = {
        {{.host = "origin.invalid", .port = 80, .object = "/p?q=1", .flags = plain, .proxy = "http=" + address},
         "GET http://origin.invalid/p?q=1 HTTP/1.1\r\n"},
        {{.host = "origin.invalid", .port = 0, .object = "/p", .flags = plain, .proxy = address},
         "GET http://origin.invalid/p HTTP/1.1\r\n"},  // port 0: the scheme's own
        {{.host = "origin.invalid", .port = 8080, .object = "/p", .flags = plain, .proxy = address},
         "GET http://origin.invalid:8080/p HTTP/1.1\r\n"},
        {{.host = "origin.invalid", .port = 443, .object = "/s", .flags = secure, .proxy = address},
         "CONNECT origin.invalid:443 HTTP/1.1\r\n"},
        {{.host = "origin.invalid", .port = 443, .object = "/s", .flags = secure, .proxy = "http=" + address},
         nullptr},  // serves plain HTTP only: https goes direct (and fails here)
    };
    // Counts the requests the proxy should have seen so far; a case that must not use the proxy
    // must leave the count as it was.
    std::size_t expected_requests = 0;
    for (const Case& c : cases) {
        exchange(c.settings);
        const auto requests = proxy.requests();
        if (!c.expected_first_line) {
            EXPECT_EQ(requests.size(), expected_requests);
            continue;
        }
        ASSERT_EQ(requests.size(), ++expected_requests);
        EXPECT_TRUE(requests.back().starts_with(c.expected_first_line)) << requests.back();
    }
}

TEST(TransportProxy, ProxyVariablesOfTheEnvironmentAreIgnored) {
    RawServer trap(answer_with(RawServer::response("200 OK", "", "trapped")));
    RawServer origin(answer_with(RawServer::response("200 OK", "", "direct")));
    RawServer proxy(answer_with(RawServer::response("200 OK", "", "proxied")));
    const std::string trap_url = trap.url();
    const char* proxy_names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"};
    // Every common proxy variable points at the trap, and both no_proxy forms are set to match
    // every host.
    for (const char* name : proxy_names) ::setenv(name, trap_url.c_str(), 1);
    ::setenv("no_proxy", "*", 1);  // would send even a configured proxy's requests direct
    ::setenv("NO_PROXY", "*", 1);

    // The direct exchange goes to origin; if the environment were read, it would go through the
    // trap instead.
    const ExchangeResult direct = exchange({.port = port_of(origin)});
    exchange({.port = 1,  // nothing listens there: only an https proxy would answer
              .flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE | INTERNET_FLAG_SECURE});
    // The configured proxy must still be used even though NO_PROXY matches every host.
    const ExchangeResult proxied =
        exchange({.host = "origin.invalid", .port = 80, .proxy = "127.0.0.1:" + std::to_string(proxy.port())});

    // The variables are cleared right after the three exchanges, before any check, so later tests
    // in this process run without them.
    for (const char* name : proxy_names) ::unsetenv(name);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    EXPECT_EQ(direct.body, "direct");
    EXPECT_EQ(proxied.body, "proxied");
    EXPECT_TRUE(trap.requests().empty());
}

TEST(TransportCookies, NoCookiesNeitherSendsNorStores) {
    RawServer server([](const std::string& request, int socket) {
        const bool setter = request.starts_with("GET /set ");
        RawServer::send_all(socket, RawServer::response("200 OK", setter ? "Set-Cookie: unstored=1\r\n" : "", ""));
    });
    const std::uint32_t no_cookies = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE |
                                     INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS | INTERNET_FLAG_NO_COOKIES;
    // The first request gets a Set-Cookie while cookies are off; the second, with the default
    // flags, shows that nothing was stored.
    exchange({.port = port_of(server), .object = "/set", .flags = no_cookies});
    exchange({.port = port_of(server), .object = "/after"});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].find("unstored"), std::string::npos) << requests[1];
}

TEST(TransportRedirects, AtMostTenAreFollowed) {
    // /r/N sends the client on to /r/N-1; /r/0 is the end.
    RawServer server([](const std::string& request, int socket) {
        // stoi reads the digits after "/r/" and stops at the space before HTTP/1.1.
        const int step = std::stoi(request.substr(request.find("/r/") + 3));
        const std::string answer =
            step == 0 ? RawServer::response("200 OK", "", "end")
                      : RawServer::response("302 Found", "Location: /r/" + std::to_string(step - 1) + "\r\n",
                                            "redirect " + std::to_string(step));
        RawServer::send_all(socket, answer);
    });
    // /r/10 takes ten redirects to reach /r/0, the most that are followed.
    EXPECT_EQ(exchange({.port = port_of(server), .object = "/r/10"}).body, "end");
    // The eleventh redirect is not followed: the send fails, and the last
    // response, the redirect itself, is what is left, body and all.
    const ExchangeResult too_far = exchange({.port = port_of(server), .object = "/r/11"});
    EXPECT_FALSE(too_far.sent);
    ASSERT_TRUE(too_far.headers);
    EXPECT_TRUE(too_far.headers->starts_with("HTTP/1.1 302 Found\r\n")) << *too_far.headers;
    EXPECT_NE(too_far.headers->find("Location: /r/0\r\n"), std::string::npos) << *too_far.headers;
    EXPECT_EQ(too_far.body, "redirect 1");
}

TEST(TransportRedirects, ATargetThatIsNoHttpUrlLeavesNoResponse) {
    // A non-HTTP scheme, a file URL and a URL whose bracketed host is never closed: none may be
    // followed.
    for (const std::string location : {"ftp://127.0.0.1/file", "file:///etc/passwd", "http://[::1"}) {
        RawServer server(answer_with(RawServer::response("302 Found", "Location: " + location + "\r\n", "moved")));
        const ExchangeResult result = exchange({.port = port_of(server), .object = "/"});
        EXPECT_FALSE(result.sent) << location;
        EXPECT_FALSE(result.headers) << location;
        EXPECT_EQ(result.body, "") << location;
        // Only the first request reached the server, so no redirect was attempted.
        EXPECT_EQ(server.requests().size(), 1u) << location;
    }
}

TEST(TransportRedirects, EachStatusKeepsOrDropsTheMethodAndBody) {
    // /from/<status> redirects to /to; /to echoes the request line and body.
    RawServer server([](const std::string& request, int socket) {
        if (request.find(" /from/") != std::string::npos) {
            // The three characters after "/from/" are the status to answer with.
            const std::string status = request.substr(request.find("/from/") + 6, 3);
            RawServer::send_all(socket, RawServer::response(status + " Moved", "Location: /to\r\n", "unwanted"));
            return;
        }
        const std::string line = request.substr(0, request.find("\r\n"));
        RawServer::send_all(
            socket, RawServer::response("200 OK", "", line + "|" + request.substr(request.find("\r\n\r\n") + 4)));
    });
    // 301, 302 and 303 turn a POST into a GET with no body, and 303 does the same to a PUT; 302
    // keeps a PUT, 307 and 308 keep POST and its body, and 301 keeps DELETE with its body.
    const struct {
        std::string verb;
        std::string status;
        std::string answer;
    } cases[] = {
        {"POST", "301", "GET /to HTTP/1.1|"},         {"POST", "302", "GET /to HTTP/1.1|"},
        {"POST", "303", "GET /to HTTP/1.1|"},         {"PUT", "303", "GET /to HTTP/1.1|"},
        {"PUT", "302", "PUT /to HTTP/1.1|payload"},   {"POST", "307", "POST /to HTTP/1.1|payload"},
        {"POST", "308", "POST /to HTTP/1.1|payload"}, {"DELETE", "301", "DELETE /to HTTP/1.1|payload"},
    };
    for (const auto& c : cases) {
        const ExchangeResult result =
            exchange({.port = port_of(server), .verb = c.verb, .object = "/from/" + c.status, .body = "payload"});
        EXPECT_TRUE(result.sent) << c.verb << " " << c.status;
        EXPECT_EQ(result.body, c.answer) << c.verb << " " << c.status;
    }
    // A HEAD stays a HEAD, with no body to read.
    const ExchangeResult head = exchange({.port = port_of(server), .verb = "HEAD", .object = "/from/303"});
    ASSERT_TRUE(head.headers);
    EXPECT_TRUE(head.headers->starts_with("HTTP/1.1 200 OK\r\n")) << *head.headers;
    // The first 13 characters of the last recorded request show that the redirected request still
    // used HEAD.
    EXPECT_EQ(server.requests().back().substr(0, 13), "HEAD /to HTTP");
}

TEST(TransportTls, CertificatesAreCheckedAsUsual) {
    // The helper script serves TLS and prints its port as its first output line.
    ServerProcess fixture({"/usr/bin/python3", VT_TLS_FIXTURE_DIR "/tls_server.py"});
    const int port = std::stoi(fixture.first_line());
    const ExchangeResult result =
        exchange({.port = static_cast<std::uint16_t>(port),
                  .flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE | INTERNET_FLAG_SECURE});
    // The certificate check makes the send fail, so no response is kept.
    EXPECT_FALSE(result.sent) << "a self-signed certificate is not trusted";
    EXPECT_FALSE(result.headers);
    EXPECT_EQ(result.body, "");
}

}  // namespace
}  // namespace vt
