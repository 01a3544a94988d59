#pragma once
// An action component: carries out the actions its boss class is named for in
// an action list, and tells the host the states of those that the host asks it
// for. The host creates one boss per component class when it first needs it
// and keeps it until shut-down. Main thread only.

#include <sdk/IPMUnknown.h>

class IActionStateList;
/** The host's context of an action (document, selection); the headless host passes none. */
class IActiveContext;

/** A point on the screen, in pixels. */
struct GSysPoint {
    int32 x = 0;
    int32 y = 0;
    bool operator==(const GSysPoint&) const = default;
};

class IActionComponent : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0xD201 };

    /**
     * Sets the states of the actions in `list` that the component decides
     * (enabling type kCustomEnabling). `context` and `widget` may be null; the
     * host keeps the list.
     */
    virtual void UpdateActionStates(
        IActiveContext* context, IActionStateList* list, GSysPoint mousePoint, IPMUnknown* widget) = 0;
    virtual void UpdateActionStates(IActionStateList* list) = 0;
    /** Carries out `action`, chosen from a menu or by a keyboard shortcut. `context` and `widget` may be null. */
    virtual void DoAction(IActiveContext* context, ActionID action, GSysPoint mousePoint, IPMUnknown* widget) = 0;
    virtual void DoAction(ActionID action) = 0;

protected:
    ~IActionComponent() = default;
};
