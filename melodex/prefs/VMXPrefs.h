#pragma once
// The scratch preferences record the set-preferences command carries: values
// with a set mark per field. Reading a field clears its mark, so a command
// applies each marked field once. It has nothing to tear down.

#include "prefs/IVMXPrefs.h"

#include <sdk/CPMUnknown.h>

class VMXPrefs final : public CPMUnknown<IVMXPrefs> {
public:
    explicit VMXPrefs(IPMUnknown* boss) : CPMUnknown<IVMXPrefs>(boss) {}

    bool16 HasReservedA() override { return reservedAMark_; }
    int16 GetReservedA() override { return Take(reservedAMark_, reservedA_); }
    void SetReservedA(int16 value) override { Put(reservedAMark_, reservedA_, value); }

    bool16 HasStartCountIncrement() override { return Take(startCountMark_, startCountMark_); }
    uint32 GetStartCount() override { return Take(startCountMark_, uint32(1)); }
    void IncrementStartCount() override { startCountMark_ = 1; }

    bool16 HasSessionOpCount() override { return sessionOpCountMark_; }
    uint32 GetSessionOpCount() override { return Take(sessionOpCountMark_, sessionOpCount_); }
    void SetSessionOpCount(uint32 count) override { Put(sessionOpCountMark_, sessionOpCount_, count); }

    bool16 HasActiveState() override { return activeStateMark_; }
    bool16 GetActiveState() override { return Take(activeStateMark_, activeState_); }
    void SetActiveState(bool16 active) override { Put(activeStateMark_, activeState_, active); }

    bool16 HasStartActive() override { return startActiveMark_; }
    bool16 GetStartActive() override { return Take(startActiveMark_, startActive_); }
    void SetStartActive(bool16 startActive) override { Put(startActiveMark_, startActive_, startActive); }

private:
    /** Clears `mark` and answers `value` as it was. */
    template <class T>
    static T Take(bool16& mark, T value)
    {
        mark = 0;
        return value;
    }
    template <class T>
    static void Put(bool16& mark, T& field, T value)
    {
        field = value;
        mark = 1;
    }

    int16 reservedA_ = 0;
    uint32 sessionOpCount_ = 0;
    bool16 activeState_ = 0;
    bool16 startActive_ = 0;
    bool16 reservedAMark_ = 0;
    bool16 startCountMark_ = 0;
    bool16 sessionOpCountMark_ = 0;
    bool16 activeStateMark_ = 0;
    bool16 startActiveMark_ = 0;
};
