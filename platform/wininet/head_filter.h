// Bounds a response head on its way from the server to the parser. A head
// past the limits is not refused whole, which would lose the body after it:
// header lines past the limits are dropped instead, and the body passes
// untouched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class HeadFilter {
public:
    // `max_head_bytes` counts every head of the response, interim ones
    // included; a line longer than `max_line_bytes` is dropped whole.
    // `crlf`: a head line ended by a bare LF goes on ended by CR LF, as the
    // parser wants it; the line's own bytes count as they came.
    HeadFilter(std::size_t max_head_bytes, std::size_t max_line_bytes, bool crlf = false)
        : max_head_bytes_(max_head_bytes), max_line_bytes_(max_line_bytes), crlf_(crlf) {}

    // Takes bytes as they come from the server and appends what goes on to
    // the parser to `out`.
    void take(std::string_view bytes, std::string& out);
    // The server has ended: a line it left unfinished goes on as it is.
    void end(std::string& out);

    // Nothing more to bound: the final head has passed, or the answer has
    // no HTTP head at all.
    bool done() const { return state_ == State::body; }
    // Bytes of header lines dropped from the final head.
    std::size_t dropped_bytes() const { return dropped_bytes_; }

private:
    enum class State { status_line, header_lines, body };
    void end_line(std::string& out);
    void pass_line(std::string& out) const;

    std::size_t max_head_bytes_;
    std::size_t max_line_bytes_;
    bool crlf_;
    State state_ = State::status_line;
    bool interim_ = false;   // the head being read is a 1xx one, another follows
    bool dropping_ = false;  // the rest of this head's lines go
    bool line_too_long_ = false;
    std::string line_;
    std::size_t kept_bytes_ = 0;
    std::size_t dropped_bytes_ = 0;
};
