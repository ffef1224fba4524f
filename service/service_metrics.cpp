/*
 * Keeps the service's counters as relaxed atomics that any connection may update without a lock,
 * and renders them as Prometheus text for /metrics. A request's Outcome, taken as an integer,
 * indexes its own counter, so the enum's order and OUTCOME_COUNT must agree. A refused connection
 * counts twice: once as a refused connection and once as a request with outcome refused. Reads are
 * relaxed too, so one rendering may mix values from before and after an update made meanwhile.
 */
#include "service/service_metrics.h"

namespace vt {

std::string_view outcome_name(Outcome outcome) noexcept {
    switch (outcome) {
        case Outcome::served: return "served";
        case Outcome::not_modified: return "not_modified";
        case Outcome::not_found: return "not_found";
        case Outcome::not_allowed: return "not_allowed";
        case Outcome::bad_request: return "bad_request";
        case Outcome::timed_out: return "timed_out";
        case Outcome::refused: return "refused";
    }
    // Reached only for a value that is none of the enumerators, such as one cast from an integer
    // out of range.
    return "unknown";
}

void ServiceMetrics::count_request(Outcome outcome, std::uint64_t body_bytes) noexcept {
    // The enumerator's value is the index: served is 0 and refused is 6.
    requests_[static_cast<std::size_t>(outcome)].fetch_add(1, std::memory_order_relaxed);
    body_bytes_.fetch_add(body_bytes, std::memory_order_relaxed);
}

void ServiceMetrics::connection_refused() noexcept {
    refused_connections_.fetch_add(1, std::memory_order_relaxed);
    // No body was sent, so zero bytes, but the counter with the label refused still rises by one.
    count_request(Outcome::refused, 0);
}

std::uint64_t ServiceMetrics::requests(Outcome outcome) const noexcept {
    return requests_[static_cast<std::size_t>(outcome)].load(std::memory_order_relaxed);
}

std::string ServiceMetrics::prometheus_text() const {
    std::string text = "# HELP picture_service_requests_total Requests answered, and connections refused, by outcome.\n"
                       "# TYPE picture_service_requests_total counter\n";
    for (std::size_t i = 0; i < OUTCOME_COUNT; ++i) {
        text += "picture_service_requests_total{outcome=\"";
        text += outcome_name(static_cast<Outcome>(i));
        text += "\"} " + std::to_string(requests_[i].load(std::memory_order_relaxed)) + "\n";
    }
    text += "# HELP picture_service_sent_bytes_total Bytes of response bodies sent.\n"
            "# TYPE picture_service_sent_bytes_total counter\n"
            "picture_service_sent_bytes_total " +
            std::to_string(body_bytes_.load(std::memory_order_relaxed)) +
            "\n"
            "# HELP picture_service_open_connections Connections open now.\n"
            "# TYPE picture_service_open_connections gauge\n"
            "picture_service_open_connections " +
            std::to_string(open_connections()) +
            "\n"
            "# HELP picture_service_refused_connections_total Connections closed at once for a cap.\n"
            "# TYPE picture_service_refused_connections_total counter\n"
            "picture_service_refused_connections_total " +
            std::to_string(refused_connections_.load(std::memory_order_relaxed)) + "\n";
    return text;
}

}  // namespace vt
