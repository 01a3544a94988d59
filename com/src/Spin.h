#pragma once
// Waiting for the other process by spinning a little before blocking. A wake-up
// through the scheduler costs tens of microseconds on both sides; when the
// answer comes within a few microseconds, checking for it without blocking is
// cheaper. SpinPolicy decides, from the waits it has seen, whether the next
// wait spins and for how long; Pause is the processor's spin-wait hint. Each
// policy belongs to one waiter (a connection, a server's loop) and is used on
// one thread.

#include <chrono>
#include <cstddef>

namespace com::remote {

/** The processor's hint that this thread spins (less power, the sibling hyper-thread gets on). */
inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

/** How many processors this thread may run on (its affinity mask); 1 when that cannot be told. */
std::size_t ProcessorsToRunOn();

class SpinPolicy {
public:
    using Duration = std::chrono::nanoseconds;

    /** The longest a wait spins. */
    static constexpr Duration kBound = std::chrono::microseconds(40);

    /**
     * A policy that spins up to `bound` when this thread may run on more than
     * one processor; never on one, where spinning only keeps the other process
     * from running.
     */
    explicit SpinPolicy(Duration bound = kBound);

    /**
     * How long the next wait may spin before it blocks: zero to block at once.
     * Spins while recent answers came within the bound, for about twice what
     * they took (a quarter of the bound at least). After a wait that spun in
     * vain, the following 2, 4, 8 ... (at most 1024) waits block at once, so
     * that a peer that stopped answering quickly (a slow call) costs almost no
     * spinning; and while more than one spin in eight of late was in vain (a
     * peer that often cannot run, as when it shares this processor with
     * another busy one) only one wait in 33 spins, to see whether that changed.
     */
    Duration Budget();

    /** What the wait that Budget was asked for took, and whether the spin caught the answer. */
    void Waited(Duration took, bool caught);

private:
    /** The share of recent spins that were in vain, in 1/kRateOne, each spin weighing 1/kRateWeight. */
    static constexpr unsigned kRateOne = 1024;
    static constexpr unsigned kRateWeight = 32;
    static constexpr unsigned kMostMisses = kRateOne / 8;
    static constexpr unsigned kSkipWhileMissing = 32;

    Duration bound_;
    /** A moving average of what the waits whose spin caught the answer took. */
    Duration estimate_{0};
    unsigned missRate_ = 0;
    /** Spins in vain in a row. */
    unsigned misses_ = 0;
    unsigned skip_ = 0;
    bool spinning_ = false;
};

} // namespace com::remote
