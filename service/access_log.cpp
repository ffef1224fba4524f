/*
 * Builds one access-log line in a single string (UTC time, client, the quoted and escaped request
 * line, status, body bytes, outcome and milliseconds taken), then writes it with one fwrite and
 * flushes.
 */
#include "service/access_log.h"

#include <cstdio>

#include "service/log_time.h"

namespace vt {

namespace {

// Bytes a client sent go into the log quoted, so any quote, control byte or
// byte past ASCII is written as \xHH.
void append_escaped(std::string& line, std::string_view text) {
    for (const unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            // A backslash, x and two hex digits plus the terminator fill exactly five bytes; a
            // quote, 0x22, becomes \x22.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            line += escaped;
        } else {
            line += static_cast<char>(c);
        }
    }
}

}  // namespace

void log_request(const std::string& client, std::string_view request_line, int status, std::size_t body_bytes,
                 Outcome outcome, std::chrono::steady_clock::duration took) {
    char tail[96];
    std::string line;
    line.reserve(128 + request_line.size());
    append_log_time(line, std::chrono::system_clock::now());
    line += ' ';
    line += client;
    line += " \"";
    append_escaped(line, request_line);
    line += "\" ";
    // A status of zero or less, for a request that was never answered, is logged as a dash.
    line += status > 0 ? std::to_string(status) : "-";
    std::snprintf(tail, sizeof tail, " %zu %s %.3fms\n", body_bytes, std::string(outcome_name(outcome)).c_str(),
                  std::chrono::duration<double, std::milli>(took).count());
    line += tail;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace vt
