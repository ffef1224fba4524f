// The transport's own byte handling: the filter that bounds a response
// head on its way from the server to the parser, and the whole response
// path, head filter, parser and body framing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "platform/wininet/head_filter.h"
#include "platform/wininet/response.h"

namespace vt::fuzz {

// Input: the head limit in units of 4 bytes, the line limit less one, the
// piece size less one (a byte each), then the server's bytes.
void fuzz_head_filter(std::span<const std::uint8_t> bytes) {
    FuzzInput in(bytes);
    const std::size_t max_head = std::size_t{in.byte()} * 4;
    const std::size_t max_line = std::size_t{in.byte()} + 1;
    const std::size_t piece = std::size_t{in.byte()} + 1;
    const std::span<const std::uint8_t> rest = in.rest();
    const std::string_view answer(reinterpret_cast<const char*>(rest.data()), rest.size());

    HeadFilter whole(max_head, max_line);
    std::string whole_out;
    whole.take(answer, whole_out);
    whole.end(whole_out);
    HeadFilter in_pieces(max_head, max_line);
    std::string pieces_out;
    for (std::size_t at = 0; at < answer.size(); at += piece) in_pieces.take(answer.substr(at, piece), pieces_out);
    in_pieces.end(pieces_out);
    require(whole_out == pieces_out, "how the bytes arrive changes nothing that passes");
    require(whole.dropped_bytes() == in_pieces.dropped_bytes() && whole.done() == in_pieces.done(),
            "how the bytes arrive changes nothing that is told");
    require(whole_out.size() + whole.dropped_bytes() <= answer.size(), "the filter never adds bytes");

    // Made CR LF for the parser: the same lines kept and dropped, however
    // the bytes arrive.
    HeadFilter crlf_whole(max_head, max_line, true);
    std::string crlf_whole_out;
    crlf_whole.take(answer, crlf_whole_out);
    crlf_whole.end(crlf_whole_out);
    HeadFilter crlf_pieces(max_head, max_line, true);
    std::string crlf_pieces_out;
    for (std::size_t at = 0; at < answer.size(); at += piece)
        crlf_pieces.take(answer.substr(at, piece), crlf_pieces_out);
    crlf_pieces.end(crlf_pieces_out);
    require(crlf_whole_out == crlf_pieces_out, "how the bytes arrive changes nothing made CR LF");
    require(crlf_whole.dropped_bytes() == whole.dropped_bytes() && crlf_whole.done() == whole.done(),
            "line ends change nothing that is kept or dropped");
    require(crlf_whole_out.size() >= whole_out.size(), "a line end is only ever lengthened");

    HeadFilter unbounded(SIZE_MAX, SIZE_MAX);
    std::string unbounded_out;
    unbounded.take(answer, unbounded_out);
    unbounded.end(unbounded_out);
    require(unbounded_out == answer && unbounded.dropped_bytes() == 0, "without limits every byte passes");
}

namespace {

// A server's bytes, handed over in pieces of one size.
class PiecedSource final : public transport::ByteSource {
public:
    PiecedSource(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
    std::optional<std::size_t> read_some(char* into, std::size_t size) override {
        const std::size_t count = std::min({piece_, size, bytes_.size()});
        std::memcpy(into, bytes_.data(), count);
        bytes_.remove_prefix(count);
        return count;
    }

private:
    std::string_view bytes_;
    std::size_t piece_;
};

struct ReadResponse {
    bool answered = false;
    std::string head;
    std::size_t dropped = 0;
    std::string body;
    bool ended_well = false;
    bool operator==(const ReadResponse&) const = default;
};

ReadResponse read_response(std::string_view answer, std::size_t piece, std::size_t read_size, bool bodiless) {
    PiecedSource source(answer, piece);
    transport::Response response(source, bodiless);
    ReadResponse got;
    got.answered = response.read_head();
    if (!got.answered) return got;
    got.head = response.head_lines();
    got.dropped = response.dropped_bytes();
    std::string buffer(read_size, '\0');
    while (const std::size_t count = response.read_body(buffer.data(), buffer.size()))
        got.body.append(buffer, 0, count);
    got.ended_well = response.ended_well();
    return got;
}

}  // namespace

// Input: the piece size less one, the reader's buffer size less one, a
// flags byte (bit 0: the answer to a HEAD), then the server's bytes.
void fuzz_transport_response(std::span<const std::uint8_t> bytes) {
    FuzzInput in(bytes);
    const std::size_t piece = std::size_t{in.byte()} + 1;
    const std::size_t read_size = std::size_t{in.byte()} + 1;
    const bool bodiless = (in.byte() & 1) != 0;
    const std::span<const std::uint8_t> rest = in.rest();
    const std::string_view answer(reinterpret_cast<const char*>(rest.data()), rest.size());

    const ReadResponse in_pieces = read_response(answer, piece, read_size, bodiless);
    const ReadResponse at_once = read_response(answer, answer.size() + 1, answer.size() + 1, bodiless);
    require(in_pieces == at_once, "how the bytes arrive and are read changes nothing");
    require(in_pieces.body.size() <= answer.size(), "the body holds no more than came");
    if (in_pieces.answered) {
        require(in_pieces.head.starts_with("HTTP/1."), "a head is an HTTP/1.x head");
        require(in_pieces.head.find("\r\n\r\n") == std::string::npos, "the head ends at its first empty line");
    }
    require(!bodiless || in_pieces.body.empty(), "the answer to a HEAD has no body");
}

}  // namespace vt::fuzz
