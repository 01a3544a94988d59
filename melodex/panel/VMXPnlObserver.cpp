// The panel observer's notification handling.

#include "panel/VMXPnlObserver.h"

#include "plugin/VMXID.h"
#include "plugin/VMXLog.h"
#include "plugin/VMXRegistration.h"
#include "prefs/IVMXPrefs.h"
#include "utils/VMXUtils.h"

#include <sdk/CmdUtils.h>
#include <sdk/HostIDs.h>
#include <sdk/ICommand.h>
#include <sdk/IControlView.h>
#include <sdk/IPanelControlData.h>
#include <sdk/IPanelTimer.h>
#include <sdk/ISubject.h>
#include <sdk/InterfacePtr.h>
#include <sdk/WidgetMessages.h>

// Links the class into the registration list at static initialisation; VMXPlugIn::Register later
// walks that list and hands the host its create and destroy functions.
VMX_REGISTER_IMPLEMENTATION(VMXPnlObserver, kVMXPnlObserverImpl);

namespace {


// Attach and detach both loop over these lists, which keeps the two matched. A button added here
// also needs a branch in ButtonPressed, or its presses are counted and then ignored.
constexpr WidgetID kButtons[] = {kVMXPlayPauseButtonWidgetID,  kVMXPrevButtonWidgetID,
                                 kVMXNextButtonWidgetID,       kVMXRefreshPlaylistButtonWidgetID,
                                 kVMXShuffleButtonWidgetID,    kVMXPlaylistModeButtonWidgetID,
                                 kVMXOnOffButtonWidgetID,      kVMXMuteButtonWidgetID};
constexpr WidgetID kDropDowns[] = {kVMXPlaylistDropDownWidgetID, kVMXTrackListDropDownWidgetID};

} // namespace

VMXPnlObserver::VMXPnlObserver(IPMUnknown* boss) : CObserver(boss, IID_IOBSERVER) {}

void VMXPnlObserver::AttachToSubjects()
{
    // Runs before anything is attached, so on a fresh opening the changes that set-up makes to the
    // widgets do not come back through HandleChange.
    InitializePanel();
    InterfacePtr<IPanelControlData> children(this, IID_IPANELCONTROLDATA);
    if (!children) {
        VMX_LOG_FAILURE();
        return;
    }
    for (WidgetID button : kButtons)
        AttachToWidget(children, button, IID_ITRIGGERCONTROLDATA);
    for (WidgetID list : kDropDowns)
        AttachToWidget(children, list, IID_ISTRINGLISTCONTROLDATA);
    InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
    if (InterfacePtr<ISubject> subject(prefs.get(), IID_ISUBJECT); subject)
        subject->AttachObserver(this, IID_IVMXPrefs, IID_IOBSERVER);
}

void VMXPnlObserver::DetachFromSubjects()
{
    InterfacePtr<IPanelControlData> children(this, IID_IPANELCONTROLDATA);
    if (!children) {
        VMX_LOG_FAILURE();
        return;
    }
    // The protocols and the observer interface must repeat those used when attaching, because
    // together they identify the attachment to remove.
    for (WidgetID button : kButtons)
        DetachFromWidget(children, button, IID_ITRIGGERCONTROLDATA);
    for (WidgetID list : kDropDowns)
        DetachFromWidget(children, list, IID_ISTRINGLISTCONTROLDATA);
    InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
    if (InterfacePtr<ISubject> subject(prefs.get(), IID_ISUBJECT); subject)
        subject->DetachObserver(this, IID_IVMXPrefs, IID_IOBSERVER);
}

void VMXPnlObserver::AttachToWidget(IPanelControlData* children, WidgetID widget, PMIID protocol)
{
    InterfacePtr<IControlView> view(children->QueryWidget(widget));
    InterfacePtr<ISubject> subject(view.get(), IID_ISUBJECT);
    // One check covers a missing widget and a missing subject. The widget is logged and left out,
    // and the caller's loop goes on with the next.
    if (!subject) {
        VMX_LOG_FAILURE();
        return;
    }
    subject->AttachObserver(this, protocol, IID_IOBSERVER);
}

void VMXPnlObserver::DetachFromWidget(IPanelControlData* children, WidgetID widget, PMIID protocol)
{
    InterfacePtr<IControlView> view(children->QueryWidget(widget));
    InterfacePtr<ISubject> subject(view.get(), IID_ISUBJECT);
    if (!subject) {
        VMX_LOG_FAILURE();
        return;
    }
    subject->DetachObserver(this, protocol, IID_IOBSERVER);
}

void VMXPnlObserver::HandleChange(MessageID change, ISubject* subject, PMIID protocol, void* /*changedBy*/)
{
    // Everything under the preferences protocol ends in this branch, so broadcasts are not counted
    // as user operations.
    if (protocol == IID_IVMXPrefs) {
        if (change == kVMXRefreshPanelMessage) {
            RefreshFromPlayerState(gPlayerState);
        } else if (change == kVMXClearDetailsMessage) {
            // The timer is stopped first so that it does not ask for another clearing; without a
            // timer the details are cleared all the same.
            if (InterfacePtr<IPanelTimer> timer(this, IID_IPANELTIMER); timer)
                timer->Stop();
            ClearSongDetails();
        }
        return;
    }
    if (change == kButtonPressedMessage) {
        // Counted before the press is acted on. InitializePanel does its set-up only while the
        // count is zero, so the first press or selection rules it out for the rest of this run.
        VMXUtils::CountOperation();
        InterfacePtr<IControlView> view(subject, IID_ICONTROLVIEW);
        if (!view) {
            VMX_LOG_FAILURE();
            return;
        }
        ButtonPressed(view);
        return;
    }
    if (protocol == IID_ISTRINGLISTCONTROLDATA && change == kSelectionChangedMessage) {
        VMXUtils::CountOperation();
        InterfacePtr<IControlView> view(subject, IID_ICONTROLVIEW);
        if (!view) {
            VMX_LOG_FAILURE();
            return;
        }
        if (view->GetWidgetID() == kVMXPlaylistDropDownWidgetID)
            RefreshTrackList();
        else if (view->GetWidgetID() == kVMXTrackListDropDownWidgetID)
            PlaySelectedTrack(view);
    }
}

void VMXPnlObserver::ButtonPressed(IControlView* button)
{
    const WidgetID id = button->GetWidgetID();
    if (id == kVMXPlayPauseButtonWidgetID) {
        PMString playlist = kNullString;
        // Any non-zero result resets the name, so the player gets an empty one when no playlist is
        // selected.
        if (GetSelectedPlaylistName(playlist) != 0)
            playlist = kNullString;
        // The player calls return the state to show, and a null result leaves the panel as it was.
        RefreshFromPlayerState(VMXUtils::PlayPausePlaylist(playlist));
    } else if (id == kVMXPrevButtonWidgetID) {
        RefreshFromPlayerState(VMXUtils::PreviousTrack());
    } else if (id == kVMXNextButtonWidgetID) {
        RefreshFromPlayerState(VMXUtils::NextTrack());
    } else if (id == kVMXRefreshPlaylistButtonWidgetID) {
        RefreshFromPlayerState(VMXUtils::RefreshPlayerState());
    } else if (id == kVMXShuffleButtonWidgetID) {
        // The icon is the state: the new one stays even when the player fails.
        const bool wasOff = button->GetRsrcID() == kVMXShuffleOffIconID;
        // The old icon must be read before this line replaces it, or the opposite value would be
        // sent. From the off icon, 139, the button changes to 140 and the player gets 1.
        button->SetRsrcID(wasOff ? kVMXShuffleOnIconID : kVMXShuffleOffIconID);
        VMXUtils::SetShuffle(wasOff ? 1 : 0);
        button->Invalidate();
    } else if (id == kVMXPlaylistModeButtonWidgetID) {
        // Play once, repeat the playlist, repeat the song, in the order of the tip.
        const RsrcID icon = button->GetRsrcID();
        // The mode numbers do not follow the icon order: 141 becomes 142 with mode 2, 142 becomes
        // 143 with mode 1, and 143 becomes 141 with mode 0. Any other icon changes nothing and is
        // only redrawn.
        if (icon == kVMXRepeatOffIconID) {
            button->SetRsrcID(kVMXRepeatAllIconID);
            VMXUtils::SetRepeatMode(2);
        } else if (icon == kVMXRepeatAllIconID) {
            button->SetRsrcID(kVMXRepeatOneIconID);
            VMXUtils::SetRepeatMode(1);
        } else if (icon == kVMXRepeatOneIconID) {
            button->SetRsrcID(kVMXRepeatOffIconID);
            VMXUtils::SetRepeatMode(0);
        }
        button->Invalidate();
    } else if (id == kVMXOnOffButtonWidgetID) {
        OnOffPressed(button);
    } else if (id == kVMXMuteButtonWidgetID) {
        VMXUtils::ToggleMute();
        RefreshFromPlayerState(gPlayerState);
    }
}

void VMXPnlObserver::OnOffPressed(IControlView* button)
{
    // Read once, because the same value picks the new state here and the stored one below,
    // whatever ApplyOnOffState does to the button. Icon 145 switches the panel on and stores 1;
    // icon 144 switches it off and stores 0.
    const RsrcID icon = button->GetRsrcID();
    if (icon == kVMXOnIconID)
        ApplyOnOffState(false);
    else if (icon == kVMXOffIconID)
        ApplyOnOffState(true);
    button->Invalidate();

    // The panel has already switched by now, so a failure from here on loses only the stored
    // preference.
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
    data->SetActiveState(icon == kVMXOffIconID ? 1 : 0);
    CmdUtils::ProcessCommand(command);
}
