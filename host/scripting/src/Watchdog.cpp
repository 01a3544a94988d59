#include "Watchdog.h"

namespace pagehost::scripting {

void ScriptWatchdog::SetPulse(std::function<void()> pulse, Clock::duration interval)
{
    pulse_ = std::move(pulse);
    pulseInterval_ = interval;
}

void ScriptWatchdog::Begin()
{
    started_ = lastPulse_ = Clock::now();
    runLimit_ = limit_;
    // A script error thrown from inside a host call (a throwing getter) skips the count's decrement.
    hostCalls_ = 0;
    stoppedAfter_ = {};
    reason_ = Reason::kNone;
    stopAsked_ = false;
    running_ = true;
}

void ScriptWatchdog::Stop()
{
    if (running_)
        stopAsked_ = true;
}

bool ScriptWatchdog::Interrupted()
{
    if (!running_)
        return false;
    if (reason_ != Reason::kNone)
        return true;
    Clock::time_point now = Clock::now();
    // A pulse that leads back here (it should not) does not pulse again.
    if (pulse_ && !pulsing_ && hostCalls_ == 0 && now - lastPulse_ >= pulseInterval_) {
        pulsing_ = true;
        try {
            pulse_();
        } catch (...) {
            // The pulse is the front end's; what it failed at is not the script's.
        }
        pulsing_ = false;
        lastPulse_ = now = Clock::now();
    }
    if (stopAsked_)
        reason_ = Reason::kStopped;
    else if (runLimit_ && now - started_ >= *runLimit_)
        reason_ = Reason::kTimeLimit;
    if (reason_ == Reason::kNone)
        return false;
    stoppedAfter_ = now - started_;
    return true;
}

} // namespace pagehost::scripting
