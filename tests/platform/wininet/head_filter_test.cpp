/*
 * Checks HeadFilter, which passes a response's bytes through while dropping header lines past a
 * whole-head byte limit or a per-line limit, and counts the bytes it drops. It can rewrite bare
 * line feeds in heads to CR LF, and reports done once the final head has ended. A helper feeds
 * each answer to a fresh filter in pieces of several sizes, and every case must give the same
 * result for each size.
 */
#include "platform/wininet/head_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What one run of filtered leaves: the bytes passed on, the dropped count, and whether the filter
// saw the head end.
struct Filtered {
    std::string out;
    std::size_t dropped = 0;
    bool done = false;
};

// `input` given to a fresh filter in pieces of `piece` bytes.
Filtered filtered(std::string_view input, std::size_t max_head, std::size_t max_line, std::size_t piece,
                  bool crlf = false) {
    // The arguments are the whole-head limit, the per-line limit, then whether bare LF line ends
    // in heads become CR LF.
    HeadFilter filter(max_head, max_line, crlf);
    Filtered result;
    // substr clamps the last piece, so the 1 << 20 size sends each answer in one call.
    for (std::size_t at = 0; at < input.size(); at += piece) filter.take(input.substr(at, piece), result.out);
    result.dropped = filter.dropped_bytes();
    result.done = filter.done();
    return result;
}

// How the bytes arrive must never change what passes.
constexpr std::size_t PIECES[] = {1, 2, 7, 1 << 20};

TEST(HeadFilter, WithinTheLimitsEveryBytePassesUnchanged) {
    // These cover an interim 100 head before the final one, body text that only looks like a head,
    // and bare LF ends (left as they are, since crlf is off). They also cover a head with no body,
    // a first line that is no status, a leading empty line, and NUL and 0xff bytes in a value.
    const std::string answers[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX: 1\r\n\r\nbody\r\n\r\nHTTP/1.1 500 Not a head\r\n\r\n",
        "HTTP/1.0 200 OK\nBare: line ends\n\nbody",
        "HTTP/1.1 204 No Content\r\n\r\n",
        "garbage that is no head at all\r\nX: 1\r\n\r\n",
        "\r\nHTTP/1.1 200 OK\r\n\r\n",
        std::string("HTTP/1.1 200 OK\r\nX: \0\xff\r\n\r\n", 26),
    };
    for (const std::string& answer : answers) {
        for (const std::size_t piece : PIECES) {
            const Filtered got = filtered(answer, 1024, 100, piece);
            EXPECT_EQ(got.out, answer) << piece;
            EXPECT_EQ(got.dropped, 0u) << answer;
            EXPECT_TRUE(got.done) << answer;
        }
    }
}

// Case 1: status 17 plus A 15 gives 32, at most 40, but B would make 47, so B (15) and C (6) go,
// 21 bytes. Case 3: 25 plus 17 plus A 6 gives 48, over 45. Case 4: A overflows the interim head's
// 25 and is removed, but the count reported is 0. Case 5 keeps even the long header line.
TEST(HeadFilter, HeaderLinesPastTheLimitsAreDropped) {
    const std::string status = "HTTP/1.1 200 OK\r\n";             // 17 bytes
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";  // 25 bytes
    const struct {
        const char* what;
        std::size_t max_head;
        std::size_t max_line;
        std::string in;
        std::string out;
        std::size_t dropped;
    } cases[] = {
        {"past the head limit, and every line after it", 40, 100,
         status + "A: 1234567890\r\n" + "B: 1234567890\r\n" + "C: 1\r\n\r\nbody", status + "A: 1234567890\r\n\r\nbody",
         21},
        {"a line past the line limit, and every line after it", 1000, 20,
         status + "A: 1\r\n" + "Long: " + std::string(30, 'x') + "\r\n" + "C: 1\r\n\r\nbody",
         status + "A: 1\r\n\r\nbody", 38 + 6},
        {"an interim head counts towards the limit", 45, 100, interim + status + "A: 1\r\n\r\nbody",
         interim + status + "\r\nbody", 6},
        {"only the final head's drops are told", 25, 100, "HTTP/1.1 100 Continue\r\nA: 1\r\n\r\n" + status + "\r\nbody",
         "HTTP/1.1 100 Continue\r\n\r\n" + status + "\r\nbody", 0},
        {"a status line past the line limit is passed on for the parser to judge", 1000, 10,
         status + "Long: " + std::string(30, 'x') + "\r\n\r\n", status + "Long: " + std::string(30, 'x') + "\r\n\r\n",
         0},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : PIECES) {
            const Filtered got = filtered(c.in, c.max_head, c.max_line, piece);
            EXPECT_EQ(got.out, c.out) << c.what << ", pieces of " << piece;
            EXPECT_EQ(got.dropped, c.dropped) << c.what << ", pieces of " << piece;
            EXPECT_TRUE(got.done) << c.what;
        }
    }
}

// For the parser, which reads only CR LF heads: every head line, interim
// heads' included, ends in CR LF; the body and the limits' counts stay as
// the bytes came.
TEST(HeadFilter, BareLineFeedsOfHeadsBecomeCrLf) {
    // Case 4 with limit 22: "HTTP/1.1 200 OK\n" 16 plus "A: 12\n" 6 is exactly 22, counted as
    // LF-ended bytes. "B: 1\n" would pass it, so its 5 bytes drop. CR LF added by the rewrite
    // never count toward the limit.
    const struct {
        const char* what;
        std::string in;
        std::string out;
        std::size_t dropped;
    } cases[] = {
        {"a bare LF head", "HTTP/1.0 200 OK\nX: 1\n\nbody\nstays\n", "HTTP/1.0 200 OK\r\nX: 1\r\n\r\nbody\nstays\n", 0},
        {"mixed line ends", "HTTP/1.1 200 OK\r\nX: 1\n\r\nb\n", "HTTP/1.1 200 OK\r\nX: 1\r\n\r\nb\n", 0},
        {"an interim head", "HTTP/1.1 100 Continue\n\nHTTP/1.1 200 OK\n\n\n",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n\n", 0},
        {"the limit counts the bytes that came", "HTTP/1.1 200 OK\nA: 12\nB: 1\n\nb",
         "HTTP/1.1 200 OK\r\nA: 12\r\n\r\nb", 5},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : PIECES) {
            const Filtered got = filtered(c.in, 22, 100, piece, true);
            EXPECT_EQ(got.out, c.out) << c.what << ", pieces of " << piece;
            EXPECT_EQ(got.dropped, c.dropped) << c.what << ", pieces of " << piece;
            EXPECT_TRUE(got.done) << c.what;
        }
    }
}

// The final head's blank line is CR then LF, so done waits for the LF, which comes in a separate
// call.
TEST(HeadFilter, DoneOnlyOnceTheFinalHeadHasEnded) {
    HeadFilter filter(1024, 100);
    std::string out;
    const char* const steps[] = {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "X: 1\r\n", "\r"};
    for (const char* step : steps) {
        filter.take(step, out);
        EXPECT_FALSE(filter.done()) << "after " << step;
    }
    filter.take("\n", out);
    EXPECT_TRUE(filter.done());
}

// end passes on a line still held back and marks the filter done, even when no head ever ended.
TEST(HeadFilter, AnUnfinishedLineGoesOnWhenTheServerEnds) {
    for (const std::string answer : {"HTTP/1.1 200 OK\r\nX: cut sh", "HTTP/1.1 20", "no head at all"}) {
        HeadFilter filter(1024, 100);
        std::string out;
        filter.take(answer, out);
        filter.end(out);
        EXPECT_EQ(out, answer);
        EXPECT_TRUE(filter.done());
    }
}

}  // namespace
