// What the service counts, shared by every connection and read at /metrics
// in the Prometheus text format.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt {

// How one request (or one refused connection) ended; each is a word of the
// access log and a label of the request counter.
enum class Outcome { served, not_modified, not_found, not_allowed, bad_request, timed_out, refused };
inline constexpr std::size_t OUTCOME_COUNT = 7;

std::string_view outcome_name(Outcome outcome) noexcept;

class ServiceMetrics {
public:
    void count_request(Outcome outcome, std::uint64_t body_bytes) noexcept;
    void connection_opened() noexcept { open_connections_.fetch_add(1, std::memory_order_relaxed); }
    void connection_closed() noexcept { open_connections_.fetch_sub(1, std::memory_order_relaxed); }
    void connection_refused() noexcept;

    std::uint64_t requests(Outcome outcome) const noexcept;
    std::int64_t open_connections() const noexcept { return open_connections_.load(std::memory_order_relaxed); }

    std::string prometheus_text() const;

private:
    std::array<std::atomic<std::uint64_t>, OUTCOME_COUNT> requests_{};
    std::atomic<std::uint64_t> body_bytes_{0};
    std::atomic<std::int64_t> open_connections_{0};
    std::atomic<std::uint64_t> refused_connections_{0};
};

}  // namespace vt
