/*
 * Hands out handles as numbers that only grow and keys them into a locked map, so no handle is
 * reused, and drops the lookup cache when its entry goes.
 */
#include "platform/wininet/handle_table.h"

#include <utility>

namespace vt::transport {

InternetHandle HandleTable::add(Object object) {
    const std::lock_guard guard(lock_);
    const std::uintptr_t id = ++last_id_;
    objects_.emplace(id, std::move(object));
    return reinterpret_cast<InternetHandle>(id);
}

bool HandleTable::remove(InternetHandle handle) {
    const std::lock_guard guard(lock_);
    const auto id = reinterpret_cast<std::uintptr_t>(handle);
    // Once this entry is erased, the cached pointer into the map would dangle.
    if (id == last_found_id_) last_found_ = nullptr;
    return objects_.erase(id) == 1;
}

HandleTable& handles() {
    static auto* table = new HandleTable;  // outlives every thread that may still call
    return *table;
}

}  // namespace vt::transport
