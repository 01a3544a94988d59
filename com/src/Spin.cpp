#include "Spin.h"

#include <sched.h>

#include <algorithm>

namespace com::remote {

std::size_t ProcessorsToRunOn()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::size_t(std::max(CPU_COUNT(&set), 1));
}

SpinPolicy::SpinPolicy(Duration bound)
    : bound_(ProcessorsToRunOn() > 1 ? bound : Duration(0)), estimate_(bound_ / 2)
{
}

SpinPolicy::Duration SpinPolicy::Budget()
{
    spinning_ = false;
    if (bound_ <= Duration(0))
        return Duration(0);
    if (skip_ > 0) {
        --skip_;
        return Duration(0);
    }
    // Too many spins in vain of late (the peer shares this processor, say): this one looks whether that changed.
    if (missRate_ > kMostMisses)
        skip_ = kSkipWhileMissing;
    spinning_ = true;
    return std::clamp(estimate_ * 2, bound_ / 4, bound_);
}

void SpinPolicy::Waited(Duration took, bool caught)
{
    if (!spinning_)
        return;
    spinning_ = false;
    missRate_ = missRate_ - missRate_ / kRateWeight + (caught ? 0 : kRateOne / kRateWeight);
    if (caught) {
        estimate_ = (estimate_ * 7 + took) / 8;
        misses_ = 0;
        return;
    }
    misses_ = std::min(misses_ + 1, 10u);
    skip_ = std::max(skip_, 1u << misses_);
    // The next spin, when it comes, tries the whole bound again.
    estimate_ = bound_;
}

} // namespace com::remote
