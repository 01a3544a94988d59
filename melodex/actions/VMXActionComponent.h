#pragma once
// Carries out the plug-in's actions (menu items and keyboard shortcuts) and
// sets the check mark of "Always start turned off". Keeps nothing between calls.

#include <sdk/CActionComponent.h>

class VMXActionComponent : public CActionComponent {
public:
    explicit VMXActionComponent(IPMUnknown* boss) : CActionComponent(boss) {}
    ~VMXActionComponent() override = default;

    /** Walks the list from its last entry; only "Always start turned off" gets a state. */
    void UpdateActionStates(IActiveContext* context, IActionStateList* list, GSysPoint mousePoint,
                            IPMUnknown* widget) override;
    /** Counts the operation, then carries the action out. */
    void DoAction(IActiveContext* context, ActionID action, GSysPoint mousePoint, IPMUnknown* widget) override;

    using CActionComponent::DoAction;
    using CActionComponent::UpdateActionStates;

private:
    static void ShowViewLevel(int16 level);
    static void CycleViews();
    static void FlipStartActive();
};
