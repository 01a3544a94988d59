// Playlists and tracks: listing them, the current ones, and starting one by name.

#include "utils/VMXBridgeSupport.h"
#include "utils/VMXUtils.h"

using com::ComPtr;
using namespace VMXBridge;

namespace {

/** The library source's playlist collection; false (alert shown) when a step fails. */
bool OpenPlaylists(IPlayerApp* player, int32 sourceStep, int32 collectionStep, ComPtr<IPlayerPlaylists>& playlists)
{
    // The step numbers come from the caller, so the number in the alert tells which operation
    // failed as well as where: 1018 is the library source in GetPlaylistNames, 1060 the same step
    // in GetTrackNames. Keep them distinct when adding a caller.
    ComPtr<IPlayerSource> source;
    if (!Obtained(player->get_LibrarySource(source.out()), source)) {
        Alert(sourceStep);
        return false;
    }
    if (!Obtained(source->get_Playlists(playlists.out()), playlists)) {
        Alert(collectionStep);
        return false;
    }
    return true;
}

/** The playlist called `name`; false (alert shown) when it is not found. */
bool FindPlaylist(IPlayerPlaylists* playlists, const PMString& name, int32 step, ComPtr<IPlayerPlaylist>& playlist)
{
    // Held in a local so that the COM string outlives the call and is released on both ways out.
    com::BString wanted = ToBSTR(name);
    if (!Obtained(playlists->get_ItemByName(wanted.get(), playlist.out()), playlist)) {
        Alert(step);
        return false;
    }
    return true;
}

} // namespace

void VMXUtils::GetPlaylistNames(K2Vector<PMString>& names)
{
    // Cleared before connecting, so that a failure leaves an empty list and not the caller's old
    // names.
    names.clear();
    ComPtr<IPlayerApp> player;
    if (!Connect(player))
        return Alert(1014);
    ComPtr<IPlayerPlaylists> playlists;
    if (!OpenPlaylists(player.get(), 1018, 1022, playlists))
        return;
    LONG count = 0;
    if (playlists->get_Count(&count) != S_OK)
        return Alert(1026);
    // The player's collections count from 1: with a count of 3 the items are 1, 2 and 3.
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IPlayerPlaylist> item;
        // A playlist that cannot be fetched is skipped without an alert, while an unreadable name
        // below ends the listing and keeps the names already added. A position in `names` may
        // therefore differ from the player's index.
        if (!Obtained(playlists->get_Item(i, item.out()), item))
            continue;
        com::BString name;
        if (item->get_Name(name.out()) != S_OK)
            return Alert(1033);
        names.push_back(FromBSTR(name.get()));
    }
}

// `name` is assigned only at the very end; on each failure the caller's value stays as it was.
void VMXUtils::GetCurrentPlaylistName(PMString& name)
{
    ComPtr<IPlayerApp> player;
    if (!Connect(player))
        return Alert(989);
    ComPtr<IPlayerPlaylist> playlist;
    if (!Obtained(player->get_CurrentPlaylist(playlist.out()), playlist))
        return Alert(993);
    com::BString text;
    if (playlist->get_Name(text.out()) != S_OK)
        return Alert(997);
    name = FromBSTR(text.get());
}

void VMXUtils::GetCurrentTrackInfo(K2Vector<PMString>& info)
{
    info.clear();
    ComPtr<IPlayerApp> player;
    if (!Connect(player))
        return Alert(1155);
    ComPtr<IPlayerTrack> track;
    if (!Obtained(player->get_CurrentTrack(track.out()), track))
        return Alert(1159);
    // From here on there are always three entries, because ReadString gives an empty string for a
    // property that fails. Callers can rely on the order name, album, artist.
    info.push_back(ReadString([&](BSTR* s) { return track->get_Name(s); }));
    info.push_back(ReadString([&](BSTR* s) { return track->get_Album(s); }));
    info.push_back(ReadString([&](BSTR* s) { return track->get_Artist(s); }));
}

// Acts like a play button next to a playlist: if the named one is already current it toggles
// between pause and play, otherwise it starts that playlist at its first track. Returns the shared
// record, which is refreshed only if the steps before it succeeded and may be null if it was never
// filled.
VMXPlayerState* VMXUtils::PlayPausePlaylist(const PMString& playlistName)
{
    ComPtr<IPlayerApp> player;
    if (!Connect(player)) {
        Alert(811);
        return gPlayerState;
    }
    // If the current playlist cannot be read this stays kNullString, so a real playlist name takes
    // the branch that starts it afresh.
    PMString current = kNullString;
    {
        ComPtr<IPlayerPlaylist> playlist;
        if (Obtained(player->get_CurrentPlaylist(playlist.out()), playlist))
            current = ReadString([&](BSTR* s) { return playlist->get_Name(s); });
    }
    if (current == playlistName) {
        // The alert has been shown already, and the record keeps its last values.
        if (!TogglePlayPause(player.get(), 828))
            return gPlayerState;
    } else {
        ComPtr<IPlayerPlaylists> playlists;
        ComPtr<IPlayerPlaylist> playlist;
        // FindPlaylist runs only once OpenPlaylists has filled `playlists`; the order of the two
        // tests matters.
        if (!OpenPlaylists(player.get(), 836, 840, playlists) ||
            !FindPlaylist(playlists.get(), playlistName, 844, playlist))
            return gPlayerState;
        playlist->PlayFirstTrack();
    }
    FillPlayerState(player.get());
    return gPlayerState;
}

// Always starts at the first track, even if the playlist is already playing, and leaves the shared
// record alone, unlike PlayPausePlaylist.
void VMXUtils::PlayPlaylist(const PMString& playlistName)
{
    ComPtr<IPlayerApp> player;
    if (!Connect(player))
        return Alert(959);
    ComPtr<IPlayerPlaylists> playlists;
    ComPtr<IPlayerPlaylist> playlist;
    if (!OpenPlaylists(player.get(), 963, 967, playlists) || !FindPlaylist(playlists.get(), playlistName, 971, playlist))
        return;
    playlist->PlayFirstTrack();
}

void VMXUtils::GetTrackNames(const PMString& playlistName, K2Vector<PMString>& names)
{
    names.clear();
    ComPtr<IPlayerApp> player;
    if (!Connect(player))
        return Alert(1052);
    ComPtr<IPlayerPlaylists> playlists;
    ComPtr<IPlayerPlaylist> playlist;
    if (!OpenPlaylists(player.get(), 1060, 1064, playlists) ||
        !FindPlaylist(playlists.get(), playlistName, 1068, playlist))
        return;
    ComPtr<IPlayerTracks> tracks;
    if (!Obtained(playlist->get_Tracks(tracks.out()), tracks))
        return Alert(1072);
    LONG count = 0;
    if (tracks->get_Count(&count) != S_OK)
        return Alert(1076);
    // Skipped tracks make `names` shorter than `count`: of 5 tracks with one of size 0, 4 names
    // are returned. Tracks are therefore addressed by name, as PlayTrack does, and not by position
    // in this list.
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IPlayerTrack> track;
        if (!Obtained(tracks->get_Item(i, track.out()), track))
            continue;
        com::BString name;
        if (track->get_Name(name.out()) != S_OK)
            return Alert(1084);
        // A size that cannot be read counts as 0: the track is left out.
        LONG size = 0;
        track->get_Size(&size);
        if (size > 0)
            names.push_back(FromBSTR(name.get()));
    }
}

VMXPlayerState* VMXUtils::PlayTrack(const PMString& playlistName, const PMString& trackName)
{
    ComPtr<IPlayerApp> player;
    if (!Connect(player)) {
        Alert(1110);
        return gPlayerState;
    }
    {
        // The block releases the playlist and track objects before the refresh below fetches its
        // own.
        ComPtr<IPlayerPlaylists> playlists;
        ComPtr<IPlayerPlaylist> playlist;
        if (!OpenPlaylists(player.get(), 1114, 1118, playlists) ||
            !FindPlaylist(playlists.get(), playlistName, 1122, playlist))
            return gPlayerState;
        ComPtr<IPlayerTracks> tracks;
        if (!Obtained(playlist->get_Tracks(tracks.out()), tracks)) {
            Alert(1126);
            return gPlayerState;
        }
        // A track that is not found plays nothing, silently.
        com::BString wanted = ToBSTR(trackName);
        ComPtr<IPlayerTrack> track;
        if (Obtained(tracks->get_ItemByName(wanted.get(), track.out()), track))
            track->Play();
    }
    // Runs even if the track was not found, so the record then shows what the player is doing
    // anyway.
    FillPlayerState(player.get());
    return gPlayerState;
}
