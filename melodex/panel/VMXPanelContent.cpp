// What the panel observer writes into the panel's widgets.

#include "panel/VMXPnlObserver.h"

#include "plugin/VMXID.h"
#include "plugin/VMXLog.h"
#include "prefs/IVMXPrefs.h"
#include "utils/VMXUtils.h"

#include <sdk/CAlert.h>
#include <sdk/HostIDs.h>
#include <sdk/IControlView.h>
#include <sdk/IDropDownListController.h>
#include <sdk/IPanelControlData.h>
#include <sdk/IPanelDetailController.h>
#include <sdk/IPanelTimer.h>
#include <sdk/IStringListControlData.h>
#include <sdk/ISubject.h>
#include <sdk/ITextControlData.h>
#include <sdk/InterfacePtr.h>
#include <sdk/WidgetMessages.h>

namespace {

// The order must match the texts array in SetSongDetails, which pairs the two by index.
constexpr WidgetID kSongDetails[] = {kVMXTitleTextWidgetID, kVMXAlbumTextWidgetID, kVMXArtistTextWidgetID};

/** A drop-down list's view, selection and strings; `ok` false when any is missing. */
struct DropDown {
    InterfacePtr<IControlView> view;
    InterfacePtr<IDropDownListController> selection;
    InterfacePtr<IStringListControlData> strings;
    bool ok = false;
};

// Accepts null children, so callers can pass on a panel query they have not checked; they need to
// test only `ok`.
DropDown FindDropDown(IPanelControlData* children, WidgetID id)
{
    DropDown d;
    if (!children)
        return d;
    d.view.reset(children->QueryWidget(id));
    d.selection = InterfacePtr<IDropDownListController>(d.view.get(), IID_IDROPDOWNLISTCONTROLLER);
    d.strings = InterfacePtr<IStringListControlData>(d.view.get(), IID_ISTRINGLISTCONTROLDATA);
    d.ok = d.view && d.selection && d.strings;
    return d;
}

void EnableWhen(IControlView* view, bool enable)
{
    if (enable)
        view->Enable();
    else
        view->Disable();
}

/** Sets the three song-detail texts; false (logged) when one is missing. */
bool SetSongDetails(IPanelControlData* children, const PMString& title, const PMString& album,
                    const PMString& artist)
{
    // Texts are written one by one: if the album widget is missing, the title has already been set
    // when this returns false.
    const PMString* texts[] = {&title, &album, &artist};
    for (std::size_t i = 0; i < 3; ++i) {
        InterfacePtr<IControlView> view(children->QueryWidget(kSongDetails[i]));
        InterfacePtr<ITextControlData> text(view.get(), IID_ITEXTCONTROLDATA);
        if (!text) {
            VMX_LOG_FAILURE();
            return false;
        }
        text->SetString(*texts[i]);
    }
    return true;
}

bool ClearDetails(IPanelControlData* children) { return SetSongDetails(children, kNullString, kNullString, kNullString); }

/** The button `id`; logged when missing. */
InterfacePtr<IControlView> FindButton(IPanelControlData* children, WidgetID id)
{
    InterfacePtr<IControlView> view(children->QueryWidget(id));
    if (!view)
        VMX_LOG_FAILURE();
    return view;
}

} // namespace

// Returns 0 with the name filled in, or 1 when the list is missing or nothing is chosen. On 1 the
// name is left untouched, so callers must not read it as a result.
int32 VMXPnlObserver::GetSelectedPlaylistName(PMString& name)
{
    InterfacePtr<IPanelControlData> children(this, IID_IPANELCONTROLDATA);
    const DropDown playlists = FindDropDown(children, kVMXPlaylistDropDownWidgetID);
    if (!playlists.ok) {
        VMX_LOG_FAILURE();
        return 1;
    }
    const int32 selected = playlists.selection->GetSelected();
    if (selected < 0)
        return 1;
    name = playlists.strings->GetString(selected);
    return 0;
}

// Brings the panel in line with a player state, in the order playlists, tracks, song texts, mode
// buttons, timer. A null state changes nothing. A missing widget ends the work at that point with
// the earlier parts already updated, except for the track list, which is logged and passed over.
void VMXPnlObserver::RefreshFromPlayerState(const VMXPlayerState* state)
{
    if (!state)
        return;
    InterfacePtr<IPanelControlData> children(this, IID_IPANELCONTROLDATA);
    if (!children)
        return;

    // Read before the list is cleared, since clearing also drops the selection.
    PMString earlier = kNullString;
    if (GetSelectedPlaylistName(earlier) != 0)
        earlier = kNullString;

    // Filling and choosing neither redraws nor notifies: it must not look like a person's choice.
    const DropDown playlists = FindDropDown(children, kVMXPlaylistDropDownWidgetID);
    if (!playlists.ok) {
        VMX_LOG_FAILURE();
        return;
    }
    playlists.strings->Clear(kFalse, kFalse);
    for (const PMString& name : state->playlistNames)
        playlists.strings->AddString(name, IStringListControlData::kEnd, kTrue, kTrue);
    // The player's playlist wins; without one the earlier choice is kept. If "Jazz" was chosen and
    // the state names no playlist, "Jazz" is chosen again, and if it has left the list, nothing
    // is.
    const PMString& wanted = state->playlistName.IsEmpty() ? earlier : state->playlistName;
    if (const int32 index = playlists.strings->GetIndex(wanted); index >= 0)
        playlists.selection->Select(index, kFalse, kFalse);
    EnableWhen(playlists.view, playlists.strings->Length() > 0);

    // Read back from the list instead of taken from `wanted`, which may not have been found in it.
    PMString now = kNullString;
    if (GetSelectedPlaylistName(now) != 0)
        now = kNullString;
    // The tracks are listed again only when the chosen playlist differs. This must come before the
    // track is selected below, because refilling drops the track selection.
    if (now != earlier)
        RefreshTrackList();

    if (const DropDown tracks = FindDropDown(children, kVMXTrackListDropDownWidgetID); tracks.ok) {
        if (!state->trackName.IsEmpty()) {
            // A track that is not in the list leaves the current selection as it is.
            if (const int32 index = tracks.strings->GetIndex(state->trackName); index >= 0)
                tracks.selection->Select(index, kFalse, kFalse);
        } else {
            tracks.selection->Deselect(kFalse, kFalse);
        }
        // A list with tracks still stays disabled while no playlist is chosen.
        EnableWhen(tracks.view, !now.IsEmpty() && tracks.strings->Length() > 0);
    } else {
        VMX_LOG_FAILURE();
    }

    // An album or artist shows only with a track name.
    const bool playing = !state->trackName.IsEmpty();
    if (!(playing ? SetSongDetails(children, state->trackName, state->album, state->artist) : ClearDetails(children)))
        return;

    InterfacePtr<IControlView> shuffle = FindButton(children, kVMXShuffleButtonWidgetID);
    if (!shuffle)
        return;
    shuffle->SetRsrcID(state->shuffle ? kVMXShuffleOnIconID : kVMXShuffleOffIconID);
    shuffle->Invalidate();

    InterfacePtr<IControlView> repeat = FindButton(children, kVMXPlaylistModeButtonWidgetID);
    if (!repeat)
        return;
    // 0, 1 and 2 each have an icon; with any other value the button keeps the one it has.
    if (state->repeatMode == 0)
        repeat->SetRsrcID(kVMXRepeatOffIconID);
    else if (state->repeatMode == 2)
        repeat->SetRsrcID(kVMXRepeatAllIconID);
    else if (state->repeatMode == 1)
        repeat->SetRsrcID(kVMXRepeatOneIconID);
    repeat->Invalidate();

    // Each refresh with a track name starts the delay again, so the song texts are cleared a full
    // kSongDetailsTimeout after the latest one. Without a track name no timer is started, as the
    // texts are already empty.
    if (playing) {
        if (InterfacePtr<IPanelTimer> timer(this, IID_IPANELTIMER); timer)
            timer->Start(&SongDetailsTimerProc, kSongDetailsTimeout);
        else
            CAlert::ModalAlert(PMString("failed", PMString::kNoTranslate), PMString("OK"), kNullString, kNullString,
                               1, 1);
    }
}

// Lists the tracks of the chosen playlist. With none chosen the list ends up empty and disabled,
// because it is cleared before the playlist is looked up.
void VMXPnlObserver::RefreshTrackList()
{
    InterfacePtr<IPanelControlData> children(this, IID_IPANELCONTROLDATA);
    const DropDown tracks = FindDropDown(children, kVMXTrackListDropDownWidgetID);
    if (!tracks.ok) {
        VMX_LOG_FAILURE();
        return;
    }
    tracks.strings->Clear(kFalse, kFalse);
    if (PMString playlist; GetSelectedPlaylistName(playlist) == 0) {
        // Listing does not change what the player plays.
        K2Vector<PMString> names;
        VMXUtils::GetTrackNames(playlist, names);
        for (const PMString& name : names)
            tracks.strings->AddString(name, IStringListControlData::kEnd, kTrue, kTrue);
    }
    EnableWhen(tracks.view, tracks.strings->Length() > 0);
}

// Takes the track list's view and reads the playlist from its own drop-down, as the player needs
// both names. Missing interfaces are logged, while having nothing chosen is a normal case and just
// returns.
void VMXPnlObserver::PlaySelectedTrack(IControlView* trackList)
{
    InterfacePtr<IDropDownListController> selection(trackList, IID_IDROPDOWNLISTCONTROLLER);
    InterfacePtr<IStringListControlData> strings(trackList, IID_ISTRINGLISTCONTROLDATA);
    if (!selection || !strings) {
        VMX_LOG_FAILURE();
        return;
    }
    PMString playlist;
    const int32 selected = selection->GetSelected();
    if (GetSelectedPlaylistName(playlist) != 0 || strings->Length() < 1 || selected < 0)
        return;
    // Shows the state that the play call returns; if that is null, the panel stays as it was.
    RefreshFromPlayerState(VMXUtils::PlayTrack(playlist, strings->GetString(selected)));
}

// Empties the three texts only; the selections in both drop-downs stay.
void VMXPnlObserver::ClearSongDetails()
{
    InterfacePtr<IPanelControlData> children(this, IID_IPANELCONTROLDATA);
    if (!children) {
        VMX_LOG_FAILURE();
        return;
    }
    ClearDetails(children);
}

// Switches the whole panel on or off. A missing widget ends the work there, so the detail level
// changes and the player is called only once all the buttons and lists have been set.
void VMXPnlObserver::ApplyOnOffState(bool on)
{
    InterfacePtr<IPanelControlData> children(this, IID_IPANELCONTROLDATA);
    if (!children) {
        VMX_LOG_FAILURE();
        return;
    }
    InterfacePtr<IControlView> onOff = FindButton(children, kVMXOnOffButtonWidgetID);
    if (!onOff)
        return;
    onOff->SetRsrcID(on ? kVMXOnIconID : kVMXOffIconID);

    for (WidgetID id : {kVMXPrevButtonWidgetID, kVMXPlayPauseButtonWidgetID, kVMXNextButtonWidgetID,
                        kVMXRefreshPlaylistButtonWidgetID}) {
        InterfacePtr<IControlView> button = FindButton(children, id);
        if (!button)
            return;
        EnableWhen(button, on);
    }
    const std::pair<WidgetID, RsrcID> modes[] = {{kVMXShuffleButtonWidgetID, kVMXShuffleOffIconID},
                                                 {kVMXPlaylistModeButtonWidgetID, kVMXRepeatOffIconID}};
    // Switching off also resets both mode icons. Switching on leaves them alone, because the
    // refresh at the end sets them from the player's state.
    for (const auto& [id, offIcon] : modes) {
        InterfacePtr<IControlView> button = FindButton(children, id);
        if (!button)
            return;
        EnableWhen(button, on);
        if (!on)
            button->SetRsrcID(offIcon);
    }
    // The drop-downs keep their entries.
    for (WidgetID id : {kVMXMuteButtonWidgetID, kVMXPlaylistDropDownWidgetID, kVMXTrackListDropDownWidgetID}) {
        InterfacePtr<IControlView> widget = FindButton(children, id);
        if (!widget)
            return;
        EnableWhen(widget, on);
    }
    if (!ClearDetails(children))
        return;

    InterfacePtr<IPanelDetailController> levels(this, IID_IPANELDETAILCONTROLLER);
    if (!levels) {
        VMX_LOG_FAILURE();
        return;
    }
    // Collapse remembers the level shown, and Expand goes back to it, so switching off and on
    // keeps the chosen view.
    if (on)
        levels->Expand();
    else
        levels->Collapse();
    // Comes last because it corrects what was set above: the drop-downs were enabled without
    // regard to their contents, and the refresh disables those that are empty. Switching off makes
    // no call to the player.
    if (on)
        RefreshFromPlayerState(VMXUtils::Play());
}

// Sets the panel's first state, and does so only while no operation has been counted in this
// session; after that it would overwrite what the operation showed.
void VMXPnlObserver::InitializePanel()
{
    InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
    if (!prefs) {
        VMX_LOG_FAILURE();
        return;
    }
    // An operation of this run came first: the set-up has nothing left to do.
    if (prefs->GetSessionOpCount() != 0)
        return;
    InterfacePtr<IPanelControlData> children(this, IID_IPANELCONTROLDATA);
    const DropDown playlists = FindDropDown(children, kVMXPlaylistDropDownWidgetID);
    if (!playlists.ok) {
        VMX_LOG_FAILURE();
        return;
    }
    EnableWhen(playlists.view, playlists.strings->Length() > 0);
    if (!ClearDetails(children))
        return;
    // Both settings must hold for the panel to start on. With an active state of 1 and StartActive
    // 0 it starts off and collapsed. Starting on also runs VMXUtils::Play through ApplyOnOffState.
    ApplyOnOffState(prefs->GetActiveState() && prefs->GetStartActive());
}

// A plain function with no panel at hand, so it sends a message through the preferences' subject.
// Observers attached there under IID_IVMXPrefs receive it, and one that has detached in the
// meantime is not called.
int32 SongDetailsTimerProc()
{
    InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
    if (InterfacePtr<ISubject> subject(prefs.get(), IID_ISUBJECT); subject)
        subject->Change(kVMXClearDetailsMessage, IID_IVMXPrefs, nullptr);
    return 0;
}
