/*
 * Gives the full forms of the update and action calls empty bodies and forwards the short forms to
 * them with null pointers and a default point, so both forms end in the longer one.
 */
#include <sdk/CActionComponent.h>

CActionComponent::CActionComponent(IPMUnknown* boss) : CPMUnknown<IActionComponent>(boss) {}

CActionComponent::~CActionComponent() = default;

void CActionComponent::UpdateActionStates(IActiveContext*, IActionStateList*, GSysPoint, IPMUnknown*) {}

void CActionComponent::UpdateActionStates(IActionStateList* list)
{
    UpdateActionStates(nullptr, list, GSysPoint{}, nullptr);
}

void CActionComponent::DoAction(IActiveContext*, ActionID, GSysPoint, IPMUnknown*) {}

void CActionComponent::DoAction(ActionID action) { DoAction(nullptr, action, GSysPoint{}, nullptr); }
