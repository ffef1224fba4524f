#include "service/log_time.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using namespace std::chrono;

// The calendar's edges: the epoch, a leap day, the last millisecond of a
// year, and a line that has text already.
TEST(LogTime, UtcToTheMillisecond) {
    const struct {
        sys_time<milliseconds> when;
        const char* text;
    } cases[] = {
        {sys_days{1970y / January / 1}, "1970-01-01T00:00:00.000Z"},
        {sys_days{2024y / February / 29} + 13h + 5min + 9s + 7ms, "2024-02-29T13:05:09.007Z"},
        {sys_days{2026y / December / 31} + 23h + 59min + 59s + 999ms, "2026-12-31T23:59:59.999Z"},
    };
    for (const auto& each : cases) {
        std::string line = "at ";
        append_log_time(line, each.when);
        EXPECT_EQ(line, std::string("at ") + each.text);
    }
}

}  // namespace
}  // namespace vt
