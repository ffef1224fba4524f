// The transport's own byte handling: the filter that bounds a response
// head on its way from the server to the parser.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "platform/wininet/head_filter.h"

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

}  // namespace vt::fuzz
