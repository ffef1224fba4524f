// The caller's header block, read line by line before anything is sent.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

// One line of the block, as views into it.
struct HeaderLine {
    std::string_view line;   // as given
    std::string_view name;   // token characters
    std::string_view value;  // without the blanks around it; may be empty
};

// The header lines of `block`: lines joined by CR LF, each a field name of
// token characters, a colon, optional spaces and a value. Empty lines, a
// trailing CR LF among them, are skipped. None when the block holds
// anything else (a bare CR or LF, a line without a colon, a line beginning
// with a space or tab): such a block would put more than header lines on
// the wire, or lose some, so it is not sent at all.
std::optional<std::vector<HeaderLine>> header_lines_of(std::string_view block);
