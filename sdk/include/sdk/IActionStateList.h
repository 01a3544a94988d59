#pragma once
// The actions whose states the host asks an action component for, before it
// shows a menu. Made and owned by the host for the length of one
// UpdateActionStates call; not reference counted. Main thread only.

#include <sdk/IDs.h>

/** State bits: 0 is a disabled item, kEnabledAction alone an enabled one without a check mark. */
inline constexpr int16 kEnabledAction = 1;
/** The item shows a check mark. */
inline constexpr int16 kSelectedAction = 2;

class IActionStateList {
public:
    virtual int32 Length() const = 0;
    /** The action of entry `n` (0-based); kInvalidActionID outside the list. */
    virtual ActionID GetNthAction(int32 n) const = 0;
    /** The state bits of entry `n`; the host fills in kEnabledAction first. 0 outside the list. */
    virtual int16 GetNthActionState(int32 n) const = 0;
    /** Sets the state bits of entry `n`; ignored outside the list. */
    virtual void SetNthActionState(int32 n, int16 state) = 0;

protected:
    ~IActionStateList() = default;
};
