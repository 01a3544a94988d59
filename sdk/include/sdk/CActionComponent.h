#pragma once
// Base for action components: built with the owning boss, like every
// implementation. The one-argument forms call the four-argument forms with no
// context, the point (0, 0) and no widget; those do nothing by default.

#include <sdk/CPMUnknown.h>
#include <sdk/IActionComponent.h>
#include <sdk/IActionStateList.h>

class CActionComponent : public CPMUnknown<IActionComponent> {
public:
    explicit CActionComponent(IPMUnknown* boss);
    virtual ~CActionComponent();

    void UpdateActionStates(
        IActiveContext* context, IActionStateList* list, GSysPoint mousePoint, IPMUnknown* widget) override;
    void UpdateActionStates(IActionStateList* list) override;
    void DoAction(IActiveContext* context, ActionID action, GSysPoint mousePoint, IPMUnknown* widget) override;
    void DoAction(ActionID action) override;
};
