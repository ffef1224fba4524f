// One response read from its source, a connection: its head through the head filter
// and Beast's parser as bytes arrive, then its body, framed by the parser,
// straight into the reader's buffer.
#pragma once

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/wininet/head_filter.h"

namespace vt::transport {

// Where a response's bytes come from: a connection, or a fuzzer's input.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Received bytes, up to `size`; 0 once the server has ended. None on a
    // failure or a limit.
    virtual std::optional<std::size_t> read_some(char* into, std::size_t size) = 0;
};

class Response {
public:
    using Parser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;

    // `bodiless`: the answer to a HEAD or a CONNECT, whose head is all.
    Response(ByteSource& source, bool bodiless);

    // Reads up to the end of the final head (interim 1xx heads are passed
    // over); false when no HTTP/1.x head comes whole.
    bool read_head();
    unsigned status() const { return parser_->get().result_int(); }
    const Parser::value_type& message() const { return parser_->get(); }
    // The final head's lines, ended by CR LF, up to its empty line.
    const std::string& head_lines() const { return head_lines_; }
    // Bytes of header lines the filter dropped from the final head.
    std::size_t dropped_bytes() const { return filter_.dropped_bytes(); }

    // Puts up to `size` body bytes into `into`; 0 once the body is over.
    std::size_t read_body(char* into, std::size_t size);
    // As read_body, for bytes of a Content-Length body already received;
    // 0 when there are none, and read_body must wait for them or end.
    std::size_t read_received(char* into, std::size_t size);
    // The body ended as its framing says, not by a failure or a limit.
    bool ended_well() const { return over_ && ended_well_; }

private:
    void new_parser();
    std::size_t read_counted(char* into, std::size_t size);
    bool fill();
    std::size_t finish(bool well, std::size_t written);

    ByteSource& source_;
    bool bodiless_;
    HeadFilter filter_;
    std::optional<Parser> parser_;
    std::string staged_;  // filtered head bytes not yet parsed
    std::string head_lines_;
    std::unique_ptr<char[]> network_;  // bytes from the wire, [start_, end_) not yet parsed
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::size_t delivered_ = 0;  // counted against the body cap
    // Of a body framed by Content-Length, what is still to come: such a body
    // needs nothing of the parser, and is copied from the buffer directly.
    std::optional<std::uint64_t> length_left_;
    bool over_ = false;
    bool ended_well_ = false;
};

}  // namespace vt::transport
