#include "service/idle_watch.h"

namespace vt {

IdleWatch::IdleWatch(Clock::duration limit, Clock::time_point start) : limit_(limit), quiet_since_(start) {}

void IdleWatch::opened() {
    const std::lock_guard lock(lock_);
    ++open_;
}

void IdleWatch::closed(Clock::time_point now) {
    const std::lock_guard lock(lock_);
    if (open_ > 0 && --open_ == 0) quiet_since_ = now;
}

IdleWatch::Verdict IdleWatch::at(Clock::time_point now) const {
    const std::lock_guard lock(lock_);
    // While a connection is open, the earliest end is a whole limit after
    // it closes, which is no sooner than a limit from now.
    if (open_ > 0) return {false, now + limit_};
    const Clock::time_point end = quiet_since_ + limit_;
    return {now >= end, end};
}

}  // namespace vt
