/*
 * Cuts the server's bytes into lines and passes the status and header lines to the parser until
 * the final head ends. Lines that are too long, or past the head budget, are dropped, and their
 * bytes are counted. Everything after the head passes unchanged.
 */
#include "platform/wininet/head_filter.h"

void HeadFilter::take(std::string_view bytes, std::string& out) {
    while (!bytes.empty()) {
        if (state_ == State::body) {
            out.append(bytes);
            return;
        }
        // A piece ends at the next LF, or at the chunk's end when the line goes on in later bytes.
        const std::size_t line_end = bytes.find('\n');
        const std::string_view piece =
            bytes.substr(0, line_end == std::string_view::npos ? bytes.size() : line_end + 1);
        bytes.remove_prefix(piece.size());
        if (line_too_long_) {
            dropped_bytes_ += piece.size();
        } else {
            line_.append(piece);
            if (line_.size() > max_line_bytes_) {
                if (state_ == State::status_line) {
                    // No status line this program could read: the parser judges it.
                    out.append(line_);
                    line_.clear();
                    state_ = State::body;
                    continue;
                }
                dropped_bytes_ += line_.size();
                line_.clear();
                line_too_long_ = true;
            }
        }
        if (line_end != std::string_view::npos) end_line(out);
    }
}

void HeadFilter::end(std::string& out) {
    if (!line_too_long_ && !dropping_) out.append(line_);
    line_.clear();
    state_ = State::body;
}

void HeadFilter::end_line(std::string& out) {
    if (line_too_long_) {
        line_too_long_ = false;
        dropping_ = true;  // later lines could fold onto it
        return;
    }
    if (state_ == State::status_line) {
        pass_line(out);
        if (line_.starts_with("HTTP/")) {
            const std::size_t code = line_.find(' ');
            // For example, "HTTP/1.1 100 Continue" has '1' after its first space, so another
            // status line follows this head's blank line.
            interim_ = code != std::string::npos && code + 1 < line_.size() && line_[code + 1] == '1';
            kept_bytes_ += line_.size();
            // Only the final head's drops are reported, so each new status line restarts that
            // count.
            dropped_bytes_ = 0;
            dropping_ = false;
            state_ = State::header_lines;
        } else {
            state_ = State::body;
        }
    } else if (line_ == "\r\n" || line_ == "\n") {
        pass_line(out);
        state_ = interim_ ? State::status_line : State::body;
    } else if (dropping_ || kept_bytes_ + line_.size() > max_head_bytes_) {
        dropping_ = true;
        dropped_bytes_ += line_.size();
    } else {
        pass_line(out);
        kept_bytes_ += line_.size();
    }
    line_.clear();
}

void HeadFilter::pass_line(std::string& out) const {
    const bool bare_lf = line_.ends_with('\n') && !line_.ends_with("\r\n");
    if (!crlf_ || !bare_lf) {
        out.append(line_);
        return;
    }
    // The bare LF becomes CR LF only in the output; the byte counts use the line as it came.
    out.append(line_, 0, line_.size() - 1);
    out.append("\r\n");
}
