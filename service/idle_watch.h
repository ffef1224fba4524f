// When the service may end for want of work: once no connection has been
// open for the whole limit. Safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>

namespace vt {

class IdleWatch {
public:
    using Clock = std::chrono::steady_clock;

    // Counted from `start` as if a connection had just closed.
    IdleWatch(Clock::duration limit, Clock::time_point start);

    void opened();
    void closed(Clock::time_point now);

    // At `now`: idle for the whole limit, or the first moment it may be.
    struct Verdict {
        bool idle = false;
        Clock::time_point look_again;
    };
    Verdict at(Clock::time_point now) const;

private:
    const Clock::duration limit_;
    mutable std::mutex lock_;
    std::size_t open_ = 0;
    Clock::time_point quiet_since_;
};

}  // namespace vt
