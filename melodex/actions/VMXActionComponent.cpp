/*
 * Turns action IDs into calls. Player actions go to VMXUtils and are followed by a panel refresh,
 * view actions go to the panel's detail-level controller, and the start preference is changed
 * through a command. Panel and preferences are looked up anew on each call, so a view action may
 * find no panel; it then logs and changes nothing. UpdateActionStates reads the same preference
 * that FlipStartActive sets, which keeps the check mark in step with it.
 */
#include "actions/VMXActionComponent.h"

#include "plugin/VMXID.h"
#include "plugin/VMXLog.h"
#include "plugin/VMXRegistration.h"
#include "prefs/IVMXPrefs.h"
#include "utils/VMXPanelRefresh.h"
#include "utils/VMXUtils.h"

#include <sdk/CmdUtils.h>
#include <sdk/IActionStateList.h>
#include <sdk/ICommand.h>
#include <sdk/IPanelDetailController.h>
#include <sdk/IPanelUtils.h>
#include <sdk/InterfacePtr.h>
#include <sdk/UtilsBoss.h>

VMX_REGISTER_IMPLEMENTATION(VMXActionComponent, kVMXActionComponentImpl);

namespace {

/** The panel's detail-level controller; logs when there is no panel. */
InterfacePtr<IPanelDetailController> QueryPanelDetailController()
{
    InterfacePtr<IPMUnknown> panel;
    {
        InterfacePtr<IPanelUtils> utils(UtilsBoss::QueryUtils<IPanelUtils>());
        if (utils)
            panel.reset(utils->QueryPanelByWidgetID(kVMXPanelWidgetID));
    }
    if (!panel) {
        VMX_LOG_FAILURE();
        return {};
    }
    // Can still be null when the panel has no such controller, so callers test the result.
    return InterfacePtr<IPanelDetailController>(panel, IID_IPANELDETAILCONTROLLER);
}

} // namespace

void VMXActionComponent::DoAction(IActiveContext* /*context*/, ActionID action, GSysPoint /*mousePoint*/,
                                  IPMUnknown* /*widget*/)
{
    // Counted before the ID is looked at, so an action that matches nothing below counts too.
    VMXUtils::CountOperation();
    // The player actions refresh the panel also after a failure (the bridge
    // has shown its alert): it then shows the last state it knows.
    if (action == kVMXAboutActionID || action == kVMXPopupAboutThisActionID) {
        VMXUtils::ShowAboutBox();
    } else if (action == kVMXPlayPauseActionID) {
        VMXUtils::PlayPause();
        VMXBroadcastPanelRefresh();
    } else if (action == kVMXPreviousActionID) {
        VMXUtils::PreviousTrack();
        VMXBroadcastPanelRefresh();
    } else if (action == kVMXForwardActionID) {
        VMXUtils::NextTrack();
        VMXBroadcastPanelRefresh();
    } else if (action == kVMXRefreshActionID) {
        VMXUtils::RefreshPlayerState();
        VMXBroadcastPanelRefresh();
    } else if (action == kVMXMuteActionID) {
        VMXUtils::ToggleMute();
        VMXBroadcastPanelRefresh();
    } else if (action == kVMXAlwaysStartInactiveActionID) {
        FlipStartActive();
    } else if (action == kVMXDetail2ActionID) {
        ShowViewLevel(2);
    } else if (action == kVMXDetail3ActionID) {
        ShowViewLevel(3);
    } else if (action == kVMXDetail4ActionID) {
        ShowViewLevel(4);
    } else if (action == kVMXDetail5ActionID) {
        ShowViewLevel(5);
    } else if (action == kVMXDetailActionID) {
        CycleViews();
    }
    // Anything else, the panel's show/hide action and the separator included, does nothing more.
}

void VMXActionComponent::UpdateActionStates(IActiveContext* /*context*/, IActionStateList* list,
                                            GSysPoint /*mousePoint*/, IPMUnknown* /*widget*/)
{
    if (!list)
        return;
    // Entries with other IDs keep the state they came with.
    for (int32 i = list->Length() - 1; i >= 0; --i) {
        if (list->GetNthAction(i) != kVMXAlwaysStartInactiveActionID)
            continue;
        InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
        // The item stands for "not StartActive": checked unless StartActive holds.
        const bool startActive = prefs && prefs->GetStartActive();
        // Missing preferences count as not StartActive, so the item is then checked as well.
        list->SetNthActionState(i, startActive ? kEnabledAction : int16(kEnabledAction | kSelectedAction));
    }
}

void VMXActionComponent::ShowViewLevel(int16 level)
{
    if (InterfacePtr<IPanelDetailController> controller = QueryPanelDetailController(); controller)
        controller->ShowDetailLevel(level);
}

// Steps down one level at a time to 2, then jumps back up. With 5 levels and none remembered by
// the controller, repeated calls go 5, 4, 3, 2, 5; from level 1 the first call expands.
void VMXActionComponent::CycleViews()
{
    InterfacePtr<IPanelDetailController> controller = QueryPanelDetailController();
    if (!controller)
        return;
    if (controller->GetDetailLevel() > 2)
        controller->ShowLess();
    else
        controller->Expand();
}

// Two objects share the IVMXPrefs interface here: the workspace's copy is only read, and the
// command's copy carries the new value. The change takes effect through ProcessCommand, not by
// writing to the workspace directly.
void VMXActionComponent::FlipStartActive()
{
    InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
    if (!prefs) {
        VMX_LOG_FAILURE();
        return;
    }
    InterfacePtr<ICommand> command(VMXUtils::CreateSetPrefsCmd());
    if (!command) {
        VMX_LOG_FAILURE();
        return;
    }
    InterfacePtr<IVMXPrefs> data(command, IID_IVMXPrefs);
    if (!data) {
        VMX_LOG_FAILURE();
        return;
    }
    data->SetStartActive(prefs->GetStartActive() ? 0 : 1);
    CmdUtils::ProcessCommand(command);
}
