#include "platform/wininet/response.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/wininet/transport_limits.h"

namespace vt::transport {

namespace {

namespace http = boost::beast::http;
using boost::system::error_code;

constexpr unsigned HTTP_10 = 10;
constexpr unsigned HTTP_11 = 11;

}  // namespace

Response::Response(ByteSource& source, bool bodiless)
    : source_(source), bodiless_(bodiless),
      filter_(VT_TRANSPORT_MAX_HEAD_BYTES, VT_TRANSPORT_MAX_HEADER_LINE_BYTES, true),
      network_(std::make_unique_for_overwrite<char[]>(VT_TRANSPORT_NETWORK_BUFFER_BYTES)) {}

void Response::new_parser() {
    parser_.emplace();
    // The filter bounds the head, and the body cap is counted here: the
    // parser's own limits would refuse a large head or a long body whole.
    parser_->header_limit(std::numeric_limits<std::uint32_t>::max());
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    parser_->skip(bodiless_);
}

bool Response::read_head() {
    new_parser();
    for (;;) {
        if (!staged_.empty()) {
            error_code error;
            const std::size_t used = parser_->put(boost::asio::buffer(staged_), error);
            if (error && error != http::error::need_more) return false;
            head_lines_.append(staged_, 0, used);
            staged_.erase(0, used);
            if (parser_->is_header_done()) {
                const unsigned version = parser_->get().version();
                if (version != HTTP_10 && version != HTTP_11) return false;
                if (status() / 100 == 1) {
                    head_lines_.clear();
                    new_parser();
                    continue;
                }
                head_lines_.resize(head_lines_.size() - 2);  // the empty line
                // What came after the head is the body's beginning.
                std::memcpy(network_.get(), staged_.data(), staged_.size());
                end_ = staged_.size();
                staged_ = std::string();
                parser_->eager(true);
                if (parser_->is_done()) {
                    over_ = ended_well_ = true;
                } else if (!parser_->chunked() && parser_->content_length()) {
                    length_left_ = *parser_->content_length();
                }
                return true;
            }
            if (used > 0) continue;  // the parser takes the start line and the fields apart
        }
        const std::optional<std::size_t> got = source_.read_some(network_.get(), VT_TRANSPORT_NETWORK_BUFFER_BYTES);
        if (!got || *got == 0) return false;  // no head came whole
        filter_.take(std::string_view(network_.get(), *got), staged_);
    }
}

std::size_t Response::finish(bool well, std::size_t written) {
    over_ = true;
    ended_well_ = well;
    delivered_ += written;
    return written;
}

// Moves what is left of the buffer to its front and reads more after it;
// false when the source failed or ended.
bool Response::fill() {
    std::memmove(network_.get(), network_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    const std::optional<std::size_t> got =
        source_.read_some(network_.get() + end_, VT_TRANSPORT_NETWORK_BUFFER_BYTES - end_);
    if (!got || *got == 0) return false;
    end_ += *got;
    return true;
}

std::size_t Response::read_counted(char* into, std::size_t size) {
    if (start_ == end_ && !fill()) return finish(false, 0);  // cut short
    const std::size_t count = std::min<std::size_t>({size, end_ - start_, *length_left_});
    std::memcpy(into, network_.get() + start_, count);
    start_ += count;
    *length_left_ -= count;
    if (*length_left_ == 0) return finish(true, count);
    delivered_ += count;
    return count;
}

std::size_t Response::read_received(char* into, std::size_t size) {
    if (over_ || !length_left_ || start_ == end_) return 0;
    size = std::min<std::size_t>(size, VT_TRANSPORT_MAX_BODY_BYTES - delivered_);
    return size == 0 ? 0 : read_counted(into, size);
}

std::size_t Response::read_body(char* into, std::size_t size) {
    if (over_) return 0;
    size = std::min<std::size_t>(size, VT_TRANSPORT_MAX_BODY_BYTES - delivered_);
    if (size == 0) return finish(false, 0);  // past the cap nothing more is read
    if (length_left_) return read_counted(into, size);
    for (;;) {
        if (start_ < end_) {
            auto& body = parser_->get().body();
            body.data = into;
            body.size = size;
            body.more = true;
            error_code error;
            const std::size_t used = parser_->put(boost::asio::buffer(network_.get() + start_, end_ - start_), error);
            start_ += used;
            const std::size_t written = size - body.size;
            if (parser_->is_done()) return finish(true, written);
            if (error && error != http::error::need_buffer && error != http::error::need_more)
                return finish(false, written);
            if (written > 0) {
                delivered_ += written;
                return written;
            }
            if (used > 0 && start_ < end_) continue;
        }
        // More bytes are needed: what is left goes to the front.
        std::memmove(network_.get(), network_.get() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
        if (end_ == VT_TRANSPORT_NETWORK_BUFFER_BYTES) return finish(false, 0);  // a framing line past any use
        const std::optional<std::size_t> got =
            source_.read_some(network_.get() + end_, VT_TRANSPORT_NETWORK_BUFFER_BYTES - end_);
        if (!got) return finish(false, 0);
        if (*got == 0) {
            error_code error;
            parser_->put_eof(error);
            return finish(!error, 0);
        }
        end_ += *got;
    }
}

}  // namespace vt::transport
