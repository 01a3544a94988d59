// The shared player-state record, its refresh, and the transport commands.

#include "utils/VMXBridgeSupport.h"
#include "utils/VMXUtils.h"

#include <memory>

using com::ComPtr;
using namespace VMXBridge;

// Null until the first successful connection fills it, and again after DiscardPlayerState. It does
// not own the record, so users must not delete it.
VMXPlayerState* gPlayerState = nullptr;

namespace {

// Owns the record behind gPlayerState.
std::unique_ptr<VMXPlayerState> gPlayerStateRecord;

/** The shape of the commands without arguments: connect, command, refresh. */
template <class Command>
VMXPlayerState* RunCommand(int32 connectStep, Command command)
{
    ComPtr<IPlayerApp> player;
    if (!Connect(player)) {
        Alert(connectStep);
        return gPlayerState;
    }
    // The command's result is not looked at; the refresh that follows records whatever state the
    // player is really in. It has to come second, or the record would show the state before the
    // command.
    command(player.get());
    VMXUtils::FillPlayerState(player.get());
    return gPlayerState;
}

} // namespace

void VMXUtils::FillPlayerState(IPlayerApp* player)
{
    if (!player)
        return;
    // Created once and then updated in place, so a pointer returned earlier sees later refreshes
    // too.
    if (!gPlayerState) {
        gPlayerStateRecord = std::make_unique<VMXPlayerState>();
        gPlayerStateRecord->trackName = gPlayerStateRecord->album = gPlayerStateRecord->artist =
            gPlayerStateRecord->playlistName = kNullString;
        gPlayerState = gPlayerStateRecord.get();
    }
    VMXPlayerState& state = *gPlayerState;

    ComPtr<IPlayerTrack> track;
    if (Obtained(player->get_CurrentTrack(track.out()), track)) {
        state.trackName = ReadString([&](BSTR* s) { return track->get_Name(s); });
        state.album = ReadString([&](BSTR* s) { return track->get_Album(s); });
        state.artist = ReadString([&](BSTR* s) { return track->get_Artist(s); });
        // Lets go of the track before the next calls to the player.
        track.reset();
    } else {
        state.artist = state.album = state.trackName = kNullString;
    }

    ComPtr<IPlayerPlaylist> playlist;
    // Without a current playlist, shuffle, repeat mode and playlist name keep their last values,
    // whereas the track fields above are emptied.
    if (Obtained(player->get_CurrentPlaylist(playlist.out()), playlist)) {
        // A read that fails leaves the value of the last refresh.
        VARIANT_BOOL shuffle = VARIANT_FALSE;
        if (playlist->get_Shuffle(&shuffle) == S_OK)
            state.shuffle = FromVariantBool(shuffle) ? 1 : 0;
        LONG repeat = 0;
        if (playlist->get_SongRepeat(&repeat) == S_OK)
            state.repeatMode = repeat;
        state.playlistName = ReadString([&](BSTR* s) { return playlist->get_Name(s); });
        playlist.reset();
    }

    // Emptied before the library is opened: if a step below fails, the list stays empty, with no
    // alert.
    state.playlistNames.clear();
    ComPtr<IPlayerSource> source;
    ComPtr<IPlayerPlaylists> playlists;
    LONG count = 0;
    if (!Obtained(player->get_LibrarySource(source.out()), source) ||
        !Obtained(source->get_Playlists(playlists.out()), playlists) || playlists->get_Count(&count) != S_OK)
        return;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IPlayerPlaylist> item;
        if (!Obtained(playlists->get_Item(i, item.out()), item))
            continue;
        com::BString name;
        // Ends the list here but keeps the names already added.
        if (item->get_Name(name.out()) != S_OK) {
            Alert(774);
            break;
        }
        state.playlistNames.push_back(FromBSTR(name.get()));
    }
}

VMXPlayerState* VMXUtils::RefreshPlayerState()
{
    // An empty command leaves just connect and refresh.
    return RunCommand(795, [](IPlayerApp*) {});
}

VMXPlayerState* VMXUtils::PlayPause()
{
    ComPtr<IPlayerApp> player;
    if (!Connect(player)) {
        Alert(867);
        return gPlayerState;
    }
    if (!TogglePlayPause(player.get(), 870))
        return gPlayerState;
    FillPlayerState(player.get());
    return gPlayerState;
}

VMXPlayerState* VMXUtils::Play()
{
    return RunCommand(890, [](IPlayerApp* p) { p->Play(); });
}

VMXPlayerState* VMXUtils::Pause()
{
    return RunCommand(907, [](IPlayerApp* p) { p->Pause(); });
}

VMXPlayerState* VMXUtils::PreviousTrack()
{
    return RunCommand(925, [](IPlayerApp* p) { p->PreviousTrack(); });
}

VMXPlayerState* VMXUtils::NextTrack()
{
    return RunCommand(942, [](IPlayerApp* p) { p->NextTrack(); });
}

void VMXUtils::ToggleMute()
{
    // The returned record is ignored; the call is made for the mute change and the refresh.
    RunCommand(1315, [](IPlayerApp* p) {
        // An unreadable mute counts as sound on, so the toggle mutes.
        VARIANT_BOOL mute = VARIANT_FALSE;
        p->get_Mute(&mute);
        p->put_Mute(FromVariantBool(mute) ? VARIANT_FALSE : VARIANT_TRUE);
    });
}

void VMXUtils::DiscardPlayerState()
{
    // The public pointer is cleared first, so it never points at a destroyed record. Pointers
    // handed out earlier become invalid, and the next FillPlayerState makes a new record.
    gPlayerState = nullptr;
    gPlayerStateRecord.reset();
}
