#pragma once
// The panel's observer: reacts to the panel's buttons and drop-down lists and
// to the plug-in's own broadcasts, and fills the widgets from the bridge's
// shared player state. It keeps nothing: the panel's state lives in its
// widgets, in the player-state record and in the preferences.

#include <sdk/CObserver.h>
#include <sdk/PMString.h>

class IControlView;
class IPanelControlData;
struct VMXPlayerState;

/** How long the song details stay, in milliseconds. */
inline constexpr uint32 kSongDetailsTimeout = 20000;

class VMXPnlObserver : public CObserver {
public:
    explicit VMXPnlObserver(IPMUnknown* boss);
    ~VMXPnlObserver() override = default;

    void HandleChange(MessageID change, ISubject* subject, PMIID protocol, void* changedBy) override;
    /** The panel opened: its first set-up, then the widgets and the workspace's broadcasts. */
    void AttachToSubjects() override;
    /** The panel closed. The song-details timer keeps running. */
    void DetachFromSubjects() override;

    // What the panel shows.
    /** Fills the lists, the details and the mode buttons from `state`; null changes nothing. */
    void RefreshFromPlayerState(const VMXPlayerState* state);
    /** Switches the panel on (and the player playing) or off. */
    void ApplyOnOffState(bool on);
    /** The first set-up when the panel opens, while no operation has been counted in this run. */
    void InitializePanel();
    /** Lists the tracks of the selected playlist. */
    void RefreshTrackList();
    /** Plays the track selected in `trackList`, of the selected playlist. */
    void PlaySelectedTrack(IControlView* trackList);
    /** 0 with the selected playlist's name in `name`; 1 (name untouched) when nothing is selected. */
    int32 GetSelectedPlaylistName(PMString& name);
    void ClearSongDetails();

private:
    void AttachToWidget(IPanelControlData* children, WidgetID widget, PMIID protocol);
    void DetachFromWidget(IPanelControlData* children, WidgetID widget, PMIID protocol);
    void ButtonPressed(IControlView* button);
    void OnOffPressed(IControlView* button);
};

/** The panel timer's function: asks the panel, through the workspace, to clear the song details. */
int32 SongDetailsTimerProc();
