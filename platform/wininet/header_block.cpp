/*
 * Splits a caller's header block at each CR LF and checks each non-empty line as a field, refusing
 * the whole block if one fails. The HeaderLine views point into the block, which must outlive
 * them.
 */
#include "platform/wininet/header_block.h"

#include <algorithm>

namespace {

bool is_token_char(char c) {
    constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           others.find(c) != std::string_view::npos;
}

std::optional<HeaderLine> header_line_of(std::string_view line) {
    if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), is_token_char)) return std::nullopt;
    constexpr std::string_view blanks = " \t\v\f";
    std::string_view value = line.substr(colon + 1);
    // An all-blank value gives npos here; the min clamps it, leaving the value empty.
    value.remove_prefix(std::min(value.size(), value.find_first_not_of(blanks)));
    // On an empty value npos + 1 wraps to 0, so nothing remains; '  a b \t' ends as 'a b'.
    value = value.substr(0, value.find_last_not_of(blanks) + 1);
    return HeaderLine{line, name, value};
}

}  // namespace

std::optional<std::vector<HeaderLine>> header_lines_of(std::string_view block) {
    std::vector<HeaderLine> lines;
    for (std::size_t line_start = 0; line_start < block.size();) {
        std::size_t line_end = block.find("\r\n", line_start);
        if (line_end == std::string_view::npos) line_end = block.size();
        const std::string_view line = block.substr(line_start, line_end - line_start);
        // Without a final CR LF, line_start passes the end of the block and the loop stops.
        line_start = line_end + 2;
        if (line.empty()) continue;
        const std::optional<HeaderLine> header = header_line_of(line);
        if (!header) return std::nullopt;
        lines.push_back(*header);
    }
    return lines;
}
