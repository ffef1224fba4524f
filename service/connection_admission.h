// Connection admission: a cap on open connections, and one per client
// address, so no client and no crowd of them can take the service from the
// others. Safe from any thread.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstddef>
#include <map>
#include <mutex>

#include "service/idle_watch.h"
#include "service/service_metrics.h"

namespace vt {

struct ServerLimits;

class ConnectionAdmission {
public:
    ConnectionAdmission(const ServerLimits& limits, ServiceMetrics& metrics) : limits_(limits), metrics_(metrics) {}

    // From now on, openings and closings are told to `idle` as well.
    void tell(IdleWatch& idle) { idle_ = &idle; }

    // Whether a connection from `address` may open; if so, it counts as open
    // until release.
    bool admit(const boost::asio::ip::address& address);
    void release(const boost::asio::ip::address& address);

private:
    const ServerLimits& limits_;
    ServiceMetrics& metrics_;
    IdleWatch* idle_ = nullptr;
    std::mutex lock_;
    std::size_t open_connections_ = 0;
    std::map<boost::asio::ip::address, std::size_t> per_address_;
};

}  // namespace vt
