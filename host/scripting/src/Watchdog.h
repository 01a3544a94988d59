#pragma once
// Whether the script that runs is to stop: it ran longer than its engine's
// time limit, or someone asked it to stop. The engine asks every few hundred
// thousand instructions and each time the script calls into the host; the
// same calls give a front end its pulse, so that it can handle its events
// while a long script runs. One per engine, on the main thread.

#include <chrono>
#include <functional>
#include <optional>

namespace pagehost::scripting {

class ScriptWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    enum class Reason { kNone, kTimeLimit, kStopped };

    /** Runs longer than `limit` stop; none: no limit. Takes effect at the next run. */
    void SetTimeLimit(std::optional<Clock::duration> limit) { limit_ = limit; }
    /** The limit of the run under way (or the last one). */
    std::optional<Clock::duration> RunTimeLimit() const { return runLimit_; }
    /** `pulse` is called from Interrupted when `interval` has passed since the last call; empty: none. */
    void SetPulse(std::function<void()> pulse, Clock::duration interval);

    /** A run begins: the clock starts, nothing is asked to stop. */
    void Begin();
    /** The run is over. */
    void End() { running_ = false; }
    bool Running() const { return running_; }

    /** Asks the running script to stop at its next check; nothing when none runs. */
    void Stop();

    /**
     * The script is inside a call into the host from now until the matching
     * LeaveHostCall. Meanwhile the check does not pulse, so that the front end
     * never handles its events in the middle of a host operation; it still
     * stops what the host runs of the script (a getter of an argument it
     * reads), whose stop unwinds the host's frames as a C++ exception.
     */
    void EnterHostCall() { ++hostCalls_; }
    void LeaveHostCall() { --hostCalls_; }

    /**
     * The check: pulses when due, then answers whether the run is to stop.
     * Once it has answered true it answers true until End, so that the
     * script cannot catch the stop and go on.
     */
    bool Interrupted();
    /** Why Interrupted answered true in this run; kNone when it did not. */
    Reason Why() const { return reason_; }
    /** How long the run had gone when Interrupted first answered true. */
    Clock::duration StoppedAfter() const { return stoppedAfter_; }

private:
    std::optional<Clock::duration> limit_;
    std::optional<Clock::duration> runLimit_;
    std::function<void()> pulse_;
    Clock::duration pulseInterval_{};
    Clock::time_point started_{};
    Clock::time_point lastPulse_{};
    Clock::duration stoppedAfter_{};
    Reason reason_ = Reason::kNone;
    bool running_ = false;
    bool stopAsked_ = false;
    bool pulsing_ = false;
    int hostCalls_ = 0;
};

} // namespace pagehost::scripting
