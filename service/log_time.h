// The time at the head of the service's log lines: UTC to the millisecond,
// as 2026-12-13T11:32:12.123Z.
#pragma once

#include <chrono>
#include <string>

namespace vt {

void append_log_time(std::string& line, std::chrono::system_clock::time_point when);

}  // namespace vt
