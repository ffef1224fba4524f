// Handles are numbers handed out once, never addresses: a made-up, stale or
// closed handle is simply not found.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>

#include "platform/wininet/request_state.h"
#include "shell/binding/inet_flags.h"
#include "shell/binding/inet_functions.h"

namespace vt::transport {

using Object = std::variant<std::shared_ptr<Session>, std::shared_ptr<Connection>, std::shared_ptr<Request>>;

class HandleTable {
public:
    InternetHandle add(Object object);
    // The object of `handle` when it is of kind T; null otherwise.
    template <class T>
    std::shared_ptr<T> find(InternetHandle handle) {
        const std::lock_guard guard(lock_);
        const auto* object = kind_of<T>(handle);
        return object ? *object : nullptr;
    }
    // Runs `work` on the object of `handle` under the table's lock, when it
    // is of kind T: a call that takes no time is spared taking a reference.
    // False when there is no such object.
    template <class T, class Work>
    bool with(InternetHandle handle, Work work) {
        const std::lock_guard guard(lock_);
        const auto* object = kind_of<T>(handle);
        if (!object) return false;
        work(**object);
        return true;
    }
    // Runs `work` under the table's lock, which also guards what `with`
    // hands its work.
    template <class Work>
    void locked(Work work) {
        const std::lock_guard guard(lock_);
        work();
    }
    bool remove(InternetHandle handle);

private:
    // The lock is held. The handle last found is kept at hand: a reader
    // asks for the same one a thousand times a megabyte.
    template <class T>
    const std::shared_ptr<T>* kind_of(InternetHandle handle) {
        const auto id = reinterpret_cast<std::uintptr_t>(handle);
        if (id != last_found_id_ || !last_found_) {
            const auto found = objects_.find(id);
            if (found == objects_.end()) return nullptr;
            last_found_id_ = id;
            last_found_ = &found->second;  // stays valid until this entry is erased
        }
        return std::get_if<std::shared_ptr<T>>(last_found_);
    }

    std::mutex lock_;
    std::uintptr_t last_id_ = 0;
    std::unordered_map<std::uintptr_t, Object> objects_;
    std::uintptr_t last_found_id_ = 0;
    const Object* last_found_ = nullptr;
};

// The one table of the process.
HandleTable& handles();

}  // namespace vt::transport
