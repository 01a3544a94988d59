#pragma once
// The plug-in's identifiers. All of its own IDs count upward from the prefix,
// each within its own ID space.

#include <sdk/HostIDs.h>
#include <velmar/VelmarIDs.h>

inline constexpr uint32 kVMXPrefix = 0xA8230;
inline constexpr PluginID kVMXPluginID{kVMXPrefix};

// Boss classes.
inline constexpr ClassID kVMXActionComponentBoss{kVMXPrefix + 0};
inline constexpr ClassID kVMXPanelWidgetBoss{kVMXPrefix + 1};
inline constexpr ClassID kVMXStartupShutdownBoss{kVMXPrefix + 2};
inline constexpr ClassID kVMXScriptProviderBoss{kVMXPrefix + 3};
inline constexpr ClassID kVMXSetPrefsCmdBoss{kVMXPrefix + 4};

// Implementations.
inline constexpr ImplementationID kVMXActionComponentImpl{kVMXPrefix + 0};
inline constexpr ImplementationID kVMXStartupShutdownImpl{kVMXPrefix + 1};
inline constexpr ImplementationID kVMXCommonObserverImpl{kVMXPrefix + 2};
inline constexpr ImplementationID kVMXPnlObserverImpl{kVMXPrefix + 3};
inline constexpr ImplementationID kVMXScriptProviderImpl{kVMXPrefix + 4};
inline constexpr ImplementationID kVMXPrefsImpl{kVMXPrefix + 5};
inline constexpr ImplementationID kVMXPersistPrefsImpl{kVMXPrefix + 6};
inline constexpr ImplementationID kVMXSetPrefsCmdImpl{kVMXPrefix + 7};

// Interfaces.
inline constexpr PMIID IID_IVMXPrefs{kVMXPrefix + 0};

// Broadcasts on the session workspace's subject, protocol IID_IVMXPrefs.
/** The shared player state was refreshed: show it. */
inline constexpr MessageID kVMXRefreshPanelMessage{kVMXPrefix + 1};
/** The song details have been shown long enough: clear them. */
inline constexpr MessageID kVMXClearDetailsMessage{kVMXPrefix + 2};
/** Sent to the maker's shared services, protocol IID_IVELMARCOMMON, when the log level is refreshed. */
inline constexpr MessageID kVMXLogLevelRefreshMessage{kVMXPrefix + 0};

// Actions, carried out by the action component.
inline constexpr ActionID kVMXAboutActionID{kVMXPrefix + 0x0};
/** Shows or hides the panel; the host carries it out. */
inline constexpr ActionID kVMXPanelWidgetActionID{kVMXPrefix + 0x1};
inline constexpr ActionID kVMXSeparator1ActionID{kVMXPrefix + 0x2};
inline constexpr ActionID kVMXPopupAboutThisActionID{kVMXPrefix + 0x3};
inline constexpr ActionID kVMXPlayPauseActionID{kVMXPrefix + 0x4};
inline constexpr ActionID kVMXPreviousActionID{kVMXPrefix + 0x5};
inline constexpr ActionID kVMXForwardActionID{kVMXPrefix + 0x6};
inline constexpr ActionID kVMXAlwaysStartInactiveActionID{kVMXPrefix + 0x7};
/** "Cycle views": no declaration names it. */
inline constexpr ActionID kVMXDetailActionID{kVMXPrefix + 0x8};
inline constexpr ActionID kVMXRefreshActionID{kVMXPrefix + 0x9};
inline constexpr ActionID kVMXMuteActionID{kVMXPrefix + 0xA};
inline constexpr ActionID kVMXDetail2ActionID{kVMXPrefix + 0xB};
inline constexpr ActionID kVMXDetail3ActionID{kVMXPrefix + 0xC};
inline constexpr ActionID kVMXDetail4ActionID{kVMXPrefix + 0xD};
inline constexpr ActionID kVMXDetail5ActionID{kVMXPrefix + 0xE};

// Widgets.
inline constexpr WidgetID kVMXPanelWidgetID{kVMXPrefix + 0x0};
inline constexpr WidgetID kVMXPlayPauseButtonWidgetID{kVMXPrefix + 0x2};
inline constexpr WidgetID kVMXPrevButtonWidgetID{kVMXPrefix + 0x3};
inline constexpr WidgetID kVMXNextButtonWidgetID{kVMXPrefix + 0x4};
inline constexpr WidgetID kVMXPlaylistDropDownWidgetID{kVMXPrefix + 0x5};
inline constexpr WidgetID kVMXRefreshPlaylistButtonWidgetID{kVMXPrefix + 0x6};
inline constexpr WidgetID kVMXPlaylistClusterWidgetID{kVMXPrefix + 0x7};
inline constexpr WidgetID kVMXTrackListClusterWidgetID{kVMXPrefix + 0x8};
inline constexpr WidgetID kVMXSongDetailsClusterWidgetID{kVMXPrefix + 0x9};
inline constexpr WidgetID kVMXTrackListDropDownWidgetID{kVMXPrefix + 0xA};
inline constexpr WidgetID kVMXTitleTextWidgetID{kVMXPrefix + 0xB};
inline constexpr WidgetID kVMXAlbumTextWidgetID{kVMXPrefix + 0xC};
inline constexpr WidgetID kVMXArtistTextWidgetID{kVMXPrefix + 0xD};
inline constexpr WidgetID kVMXControlClusterWidgetID{kVMXPrefix + 0xE};
inline constexpr WidgetID kVMXShuffleButtonWidgetID{kVMXPrefix + 0xF};
inline constexpr WidgetID kVMXPlaylistModeButtonWidgetID{kVMXPrefix + 0x10};
inline constexpr WidgetID kVMXOnOffButtonWidgetID{kVMXPrefix + 0x11};
inline constexpr WidgetID kVMXMuteButtonWidgetID{kVMXPrefix + 0x12};

// Icon resources of the panel's buttons.
inline constexpr RsrcID kVMXPlayPauseIconID{135};
inline constexpr RsrcID kVMXPrevIconID{136};
inline constexpr RsrcID kVMXNextIconID{137};
inline constexpr RsrcID kVMXRefreshIconID{138};
inline constexpr RsrcID kVMXShuffleOffIconID{139};
inline constexpr RsrcID kVMXShuffleOnIconID{140};
inline constexpr RsrcID kVMXRepeatOffIconID{141};
inline constexpr RsrcID kVMXRepeatAllIconID{142};
inline constexpr RsrcID kVMXRepeatOneIconID{143};
inline constexpr RsrcID kVMXOnIconID{144};
inline constexpr RsrcID kVMXOffIconID{145};
inline constexpr RsrcID kVMXMuteIconID{146};

// Script elements: the scripting events.
inline constexpr ScriptElementID kVMXPlayPauseEventScriptElement{kVMXPrefix + 0x1};
inline constexpr ScriptElementID kVMXPlayEventScriptElement{kVMXPrefix + 0x2};
inline constexpr ScriptElementID kVMXPauseEventScriptElement{kVMXPrefix + 0x3};
inline constexpr ScriptElementID kVMXPreviousTrackEventScriptElement{kVMXPrefix + 0x4};
inline constexpr ScriptElementID kVMXNextTrackEventScriptElement{kVMXPrefix + 0x5};
inline constexpr ScriptElementID kVMXCurrentPlaylistEventScriptElement{kVMXPrefix + 0x6};
inline constexpr ScriptElementID kVMXChangePlaylistEventScriptElement{kVMXPrefix + 0x7};
inline constexpr ScriptElementID kVMXCurrentTrackEventScriptElement{kVMXPrefix + 0x8};
inline constexpr ScriptElementID kVMXPlaylistsEventScriptElement{kVMXPrefix + 0x9};
inline constexpr ScriptElementID kVMXPlayTrackEventScriptElement{kVMXPrefix + 0xA};
inline constexpr ScriptElementID kVMXTracksEventScriptElement{kVMXPrefix + 0xB};
inline constexpr ScriptElementID kVMXSetShuffleEventScriptElement{kVMXPrefix + 0xC};
inline constexpr ScriptElementID kVMXSetRepeatModeEventScriptElement{kVMXPrefix + 0xD};
inline constexpr ScriptElementID kVMXSetVolumeEventScriptElement{kVMXPrefix + 0xE};
inline constexpr ScriptElementID kVMXSetMuteEventScriptElement{kVMXPrefix + 0xF};

// Script IDs of the events, on which the script provider dispatches.
inline constexpr ScriptID kVMXPlayPauseScriptID = MakeScriptID("VmPP");
inline constexpr ScriptID kVMXPlayScriptID = MakeScriptID("VmPl");
inline constexpr ScriptID kVMXPauseScriptID = MakeScriptID("VmPa");
inline constexpr ScriptID kVMXPreviousTrackScriptID = MakeScriptID("VmPT");
inline constexpr ScriptID kVMXNextTrackScriptID = MakeScriptID("VmNT");
inline constexpr ScriptID kVMXPlaylistsScriptID = MakeScriptID("VmGP");
inline constexpr ScriptID kVMXCurrentPlaylistScriptID = MakeScriptID("VmCP");
inline constexpr ScriptID kVMXChangePlaylistScriptID = MakeScriptID("VmSP");
inline constexpr ScriptID kVMXCurrentTrackScriptID = MakeScriptID("VmGt");
inline constexpr ScriptID kVMXTracksScriptID = MakeScriptID("VmGT");
inline constexpr ScriptID kVMXPlayTrackScriptID = MakeScriptID("VmCT");
inline constexpr ScriptID kVMXSetShuffleScriptID = MakeScriptID("VmSS");
inline constexpr ScriptID kVMXSetRepeatModeScriptID = MakeScriptID("VmSR");
inline constexpr ScriptID kVMXSetVolumeScriptID = MakeScriptID("VmSV");
inline constexpr ScriptID kVMXSetMuteScriptID = MakeScriptID("VmSM");

// Parameter codes of the events.
/** "playlist": the name of a playlist. */
inline constexpr ScriptID kVMXPlaylistParamID = MakeScriptID("VMpl");
/** "named": the name of a track. */
inline constexpr ScriptID kVMXTrackNameParamID = MakeScriptID("VMtn");
/** "toValue": the new value of a setting. */
inline constexpr ScriptID kVMXToValueParamID = MakeScriptID("VMtv");

// Log levels of the maker's log.
inline constexpr uint16 kVMXLogLevelError = 30;
inline constexpr uint16 kVMXLogLevelInfo = 20;
