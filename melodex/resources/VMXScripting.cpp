// The scripting-element resource: the fifteen events scripts can call on the
// application, and the provider element that hands them to the script
// provider. The events stand in the resource's own order, which is not the
// order of their element IDs.

#include "VMXResources.h"

#include "plugin/VMXID.h"

using namespace pmres;

namespace {

using Kind = ScriptType::Kind;

// A ScriptType is a kind plus, for lists, a length. These values are shared by the table below, so
// a change here alters each event that uses them.
constexpr ScriptType kNothing{Kind::Nothing};
constexpr ScriptType kString{Kind::String};
constexpr ScriptType kInt16{Kind::Int16};
constexpr ScriptType kBoolean{Kind::Boolean};
// Length 0 stands for a list of no fixed length: the playlist and track lists grow with the
// library.
constexpr ScriptType kAnyStringList{Kind::StringList, 0};
// The three strings are track name, album and artist, in the order GetCurrentTrackInfo pushes
// them.
constexpr ScriptType kThreeStrings{Kind::StringList, 3};

ScriptParameter Playlist() { return {kVMXPlaylistParamID, "playlist", "Name of playlist", kString}; }
ScriptParameter TrackName() { return {kVMXTrackNameParamID, "named", "Name of track", kString}; }
// Four events share this one parameter ID, and only the type differs: Boolean for shuffle and
// mute, Int16 for repeat mode and volume. The type must agree with the reader HandleEvent uses for
// that event, ReadBoolean or ReadInt16.
ScriptParameter ToValue(ScriptType type, const char* description)
{
    return {kVMXToValueParamID, "toValue", description, type};
}

// Fills in what the table rows have in common. A row that stops after the description declares an
// event with no result and no parameters.
ScriptEvent Event(ScriptElementID element, ScriptID scriptID, const char* name, const char* description,
                  ScriptType returns = kNothing, const char* returnDescription = "",
                  std::vector<ScriptParameter> parameters = {})
{
    return {element, scriptID, name, description, returns, returnDescription, std::move(parameters), kAnyScriptVersion};
}

// Each script ID here needs its own branch in VMXScriptProvider::HandleEvent; an ID without one is
// answered with an error. Parameters are fetched there by ID, so their order within a row does not
// affect the reading.
std::vector<ScriptEvent> VMXEvents()
{
    return {
        Event(kVMXPlayPauseEventScriptElement, kVMXPlayPauseScriptID, "velmar melodex playpause", "Play/Pause ITunes"),
        Event(kVMXPlayEventScriptElement, kVMXPlayScriptID, "velmar melodex play", "Play ITunes"),
        Event(kVMXPauseEventScriptElement, kVMXPauseScriptID, "velmar melodex pause", "Pause ITunes"),
        Event(kVMXPreviousTrackEventScriptElement, kVMXPreviousTrackScriptID, "velmar melodex previous track",
              "Previous Track ITunes"),
        Event(kVMXNextTrackEventScriptElement, kVMXNextTrackScriptID, "velmar melodex next track",
              "Next Track ITunes"),
        Event(kVMXPlaylistsEventScriptElement, kVMXPlaylistsScriptID, "velmar melodex playlists",
              "Get array of all playlist names", kAnyStringList, "Array of all playlists"),
        Event(kVMXCurrentPlaylistEventScriptElement, kVMXCurrentPlaylistScriptID, "velmar melodex current playlist",
              "Get name of current playlist", kString, "Name of current playlist"),
        Event(kVMXChangePlaylistEventScriptElement, kVMXChangePlaylistScriptID, "velmar melodex changeto",
              "Change playlist", kNothing, "", {Playlist()}),
        Event(kVMXCurrentTrackEventScriptElement, kVMXCurrentTrackScriptID, "velmar melodex current track",
              "Get info array of current track", kThreeStrings, "Track info array"),
        Event(kVMXTracksEventScriptElement, kVMXTracksScriptID, "velmar melodex tracks", "Get track array from",
              kAnyStringList, "Array of all tracks in current playlist", {Playlist()}),
        Event(kVMXPlayTrackEventScriptElement, kVMXPlayTrackScriptID, "velmar melodex play track",
              "Change track of playlist", kNothing, "", {Playlist(), TrackName()}),
        Event(kVMXSetShuffleEventScriptElement, kVMXSetShuffleScriptID, "velmar melodex set shuffle",
              "Change shuffle mode for current playlist", kNothing, "", {ToValue(kBoolean, "shuffle mode value")}),
        Event(kVMXSetRepeatModeEventScriptElement, kVMXSetRepeatModeScriptID, "velmar melodex set repeatmode",
              "Change repeat mode for current playlist", kNothing, "",
              {ToValue(kInt16, "repeat mode value (0 = off, 1 = single track, 2 = all)")}),
        Event(kVMXSetVolumeEventScriptElement, kVMXSetVolumeScriptID, "velmar melodex set volume", "Change volume",
              kNothing, "", {ToValue(kInt16, "volume (0 = off, 100 = max)")}),
        Event(kVMXSetMuteEventScriptElement, kVMXSetMuteScriptID, "velmar melodex set mute", "Mute volume", kNothing,
              "", {ToValue(kBoolean, "mute")}),
    };
}

} // namespace

void AddVMXScriptElements(ResourceSet& set)
{
    // The last number packs two halves: the language in the upper 16 bits and the product in the
    // lower. The shift binds tighter than the |, so no brackets are needed.
    ScriptElements resource{RsrcID{10}, {{0, 0, IID_ISCRIPTPROVIDER, kAnyLanguage << 16 | kAnyProduct}}, {}};
    // The provider starts with an empty event list, which the loop fills, so an event added to
    // VMXEvents is offered without another edit here.
    ScriptProviderElement provider{kVMXScriptProviderBoss, {kApplicationObjectScriptElement}, {}, kAnyScriptVersion};
    for (ScriptEvent& event : VMXEvents()) {
        // The element ID is taken before the event is moved from on the next line.
        provider.events.push_back(event.element);
        resource.elements.push_back(std::move(event));
    }
    // The provider goes in last, once its list is complete; moved in earlier, it would be stored
    // without the events. The resource ends with sixteen elements, fifteen events and this one.
    resource.elements.push_back(std::move(provider));
    set.resources.push_back(std::move(resource));
}
