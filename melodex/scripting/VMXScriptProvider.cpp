/*
 * Turns script events into bridge calls. An event's ID selects one branch of HandleEvent, which
 * first reads the parameters it needs through the typed readers, then calls VMXUtils, and finally
 * either packs the answer into the event data or broadcasts a panel refresh. A failed parameter
 * read leaves the branch before the player is touched. Trouble inside the bridge does not reach
 * the script as an error code; it shows in the returned value, which is then empty or shorter.
 */
#include "scripting/VMXScriptProvider.h"

#include "plugin/VMXID.h"
#include "plugin/VMXRegistration.h"
#include "utils/VMXPanelRefresh.h"
#include "utils/VMXUtils.h"

VMX_REGISTER_IMPLEMENTATION(VMXScriptProvider, kVMXScriptProviderImpl);

namespace {

/** The parameter `code` as a string; false when it is missing or no string, or there is no event data. */
bool ReadString(IScriptEventData* data, ScriptID code, PMString& value)
{
    if (!data)
        return false;
    // The extraction's own result is dropped: a missing parameter shows up when the typed getter
    // below fails, so one test covers both a missing value and one of the wrong kind.
    ScriptData parameter;
    (void)data->ExtractRequestData(code, parameter);
    return parameter.GetPMString(value) == kSuccess;
}

bool ReadBoolean(IScriptEventData* data, ScriptID code, bool16& value)
{
    if (!data)
        return false;
    ScriptData parameter;
    (void)data->ExtractRequestData(code, parameter);
    return parameter.GetBoolean(&value) == kSuccess;
}

bool ReadInt16(IScriptEventData* data, ScriptID code, int16& value)
{
    if (!data)
        return false;
    ScriptData parameter;
    (void)data->ExtractRequestData(code, parameter);
    return parameter.GetInt16(&value) == kSuccess;
}

/** Hands `names` back as a list of strings, in order. */
void ReturnStrings(IScriptEventData* data, const K2Vector<PMString>& names)
{
    // Without event data there is nowhere to put the result; it is dropped and the event still
    // succeeds.
    if (!data)
        return;
    K2Vector<ScriptData> items;
    items.reserve(std::size_t(names.size()));
    for (const PMString& name : names) {
        ScriptData item;
        item.SetPMString(name);
        items.push_back(std::move(item));
    }
    // An empty `names` still sets a return value, a list with no items.
    ScriptData result;
    result.SetList(items);
    data->SetReturnData(result);
}

constexpr ErrorCode kEventFailed = 1;

} // namespace

ErrorCode VMXScriptProvider::HandleEvent(ScriptID eventID, IScriptEventData* data, IScript* /*object*/)
{
    // Counting comes before the dispatch, so unknown events and events with bad parameters are
    // counted too.
    VMXUtils::CountOperation();

    if (eventID == kVMXPlayPauseScriptID) {
        VMXUtils::PlayPause();
        VMXBroadcastPanelRefresh();
    } else if (eventID == kVMXPlayScriptID) {
        VMXUtils::Play();
        VMXBroadcastPanelRefresh();
    } else if (eventID == kVMXPauseScriptID) {
        VMXUtils::Pause();
        VMXBroadcastPanelRefresh();
    } else if (eventID == kVMXPreviousTrackScriptID) {
        VMXUtils::PreviousTrack();
        VMXBroadcastPanelRefresh();
    } else if (eventID == kVMXNextTrackScriptID) {
        VMXUtils::NextTrack();
        VMXBroadcastPanelRefresh();
    } else if (eventID == kVMXPlaylistsScriptID) {
        K2Vector<PMString> names;
        // The bridge empties the list first and stops at a failure, so what is returned may be
        // empty or hold just the names read so far.
        VMXUtils::GetPlaylistNames(names);
        ReturnStrings(data, names);
    } else if (eventID == kVMXCurrentPlaylistScriptID) {
        // Stays empty when the bridge cannot find the current playlist, and is returned like that.
        PMString name;
        VMXUtils::GetCurrentPlaylistName(name);
        ScriptData result;
        result.SetPMString(name);
        if (data)
            data->SetReturnData(result);
    } else if (eventID == kVMXChangePlaylistScriptID) {
        PMString playlist;
        if (!ReadString(data, kVMXPlaylistParamID, playlist))
            return kEventFailed;
        VMXUtils::PlayPlaylist(playlist);
    } else if (eventID == kVMXCurrentTrackScriptID) {
        K2Vector<PMString> info;
        // Gives three strings, or none when there is no current track.
        VMXUtils::GetCurrentTrackInfo(info);
        ReturnStrings(data, info);
    } else if (eventID == kVMXTracksScriptID) {
        PMString playlist;
        if (!ReadString(data, kVMXPlaylistParamID, playlist))
            return kEventFailed;
        K2Vector<PMString> names;
        VMXUtils::GetTrackNames(playlist, names);
        ReturnStrings(data, names);
    } else if (eventID == kVMXPlayTrackScriptID) {
        // The track's name is read before the playlist's.
        PMString track;
        PMString playlist;
        // The || stops at the first failure: without a track name the playlist parameter is not
        // read at all.
        if (!ReadString(data, kVMXTrackNameParamID, track) || !ReadString(data, kVMXPlaylistParamID, playlist))
            return kEventFailed;
        VMXUtils::PlayTrack(playlist, track);
        VMXBroadcastPanelRefresh();
    } else if (eventID == kVMXSetShuffleScriptID) {
        bool16 on = 0;
        if (!ReadBoolean(data, kVMXToValueParamID, on))
            return kEventFailed;
        VMXUtils::SetShuffle(on);
    } else if (eventID == kVMXSetRepeatModeScriptID) {
        int16 mode = 0;
        if (!ReadInt16(data, kVMXToValueParamID, mode))
            return kEventFailed;
        // The script type is 16 bits wide and the bridge takes 32; the widening keeps the value
        // and its sign.
        VMXUtils::SetRepeatMode(int32(mode));
    } else if (eventID == kVMXSetVolumeScriptID) {
        int16 volume = 0;
        if (!ReadInt16(data, kVMXToValueParamID, volume))
            return kEventFailed;
        VMXUtils::SetVolume(int32(volume));
    } else if (eventID == kVMXSetMuteScriptID) {
        bool16 on = 0;
        if (!ReadBoolean(data, kVMXToValueParamID, on))
            return kEventFailed;
        VMXUtils::SetMute(on);
    } else {
        // Reached by an ID that no branch above matches.
        return kEventFailed;
    }
    return kSuccess;
}
