/*
 * Counts open connections overall and per address under one mutex; admit raises both counts below
 * the caps, release lowers them, and each also informs the metrics and any idle watch.
 */
#include "service/connection_admission.h"

#include "service/picture_server.h"

namespace vt {

bool ConnectionAdmission::admit(const boost::asio::ip::address& address) {
    const std::lock_guard guard(lock_);
    std::size_t& from_address = per_address_[address];
    if (open_connections_ >= limits_.max_connections || from_address >= limits_.max_connections_per_address) {
        // The [] lookup created the entry, so a refused newcomer's zero entry is erased and the
        // map keeps only addresses with connections.
        if (from_address == 0) per_address_.erase(address);
        return false;
    }
    ++open_connections_;
    ++from_address;
    metrics_.connection_opened();
    if (idle_ != nullptr) idle_->opened();
    return true;
}

void ConnectionAdmission::release(const boost::asio::ip::address& address) {
    const std::lock_guard guard(lock_);
    --open_connections_;
    const auto found = per_address_.find(address);
    if (found != per_address_.end() && --found->second == 0) per_address_.erase(found);
    metrics_.connection_closed();
    if (idle_ != nullptr) idle_->closed(IdleWatch::Clock::now());
}

}  // namespace vt
