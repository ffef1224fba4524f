// The access log: one line per request on standard output, with its outcome.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "service/service_metrics.h"

namespace vt {

// One line: when, who, the request line, status (0 for none: "-"), body
// bytes, outcome and how long the answer took. Written with one call, so
// lines of several threads never mix. Bytes a client sent are escaped: no
// client can forge a line.
void log_request(const std::string& client, std::string_view request_line, int status, std::size_t body_bytes,
                 Outcome outcome, std::chrono::steady_clock::duration took);

}  // namespace vt
