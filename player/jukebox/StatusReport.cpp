/*
 * Builds the JSON status object by asking the player's automation interface for one property at a
 * time. A single Reader checks each call's HRESULT, so a property that fails becomes null and the
 * remaining ones are still read. Nested objects are fetched step by step, from the app to its
 * library source, the playlists and each playlist's track count. The JSON type is ordered, so keys
 * appear in the order they are first assigned here.
 */
#include "StatusReport.h"

#include <utf/Codec.h>

#include <com/BSTR.h>
#include <com/ComPtr.h>

#include <string>

namespace jukebox {
namespace {

using com::ComPtr;
using Json = nlohmann::ordered_json;

/** Collects the first failing call's name for the report's `error`. */
struct Reader {
    Json error;

    // Only S_OK passes: S_FALSE counts as a failure too and would be recorded as "failed with
    // 0x00000001". Later failures still return false but leave the first message in place.
    bool Check(HRESULT hr, const char* call)
    {
        if (hr == S_OK)
            return true;
        if (error.is_null()) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
            error = std::string(call) + " failed with " + code;
        }
        return false;
    }

    template <class Get>
    Json Text(Get get, const char* call)
    {
        com::BString text;
        if (!Check(get(text.out()), call))
            return nullptr;
        return utf::ToUtf8(text.view());
    }
};

const char* StateName(LONG state)
{
    switch (state) {
    case kPlayerStopped: return "stopped";
    case kPlayerPlaying: return "playing";
    case kPlayerPaused: return "paused";
    default: return "unknown";
    }
}

} // namespace

nlohmann::ordered_json ReadStatus(IPlayerApp* app)
{
    Reader r;
    Json status = Json::object();

    LONG state = 0;
    // Json() is null, so a failed read is not mistaken for the 0 that the local starts with.
    status["state"] = r.Check(app->get_PlayerState(&state), "get_PlayerState") ? Json(StateName(state)) : Json();
    LONG volume = 0;
    status["volume"] = r.Check(app->get_SoundVolume(&volume), "get_SoundVolume") ? Json(volume) : Json();
    VARIANT_BOOL mute = VARIANT_FALSE;
    status["mute"] = r.Check(app->get_Mute(&mute), "get_Mute") ? Json(mute == VARIANT_TRUE) : Json();

    ComPtr<IPlayerPlaylist> current;
    status["currentPlaylist"] = nullptr;
    // S_OK with a null pointer means there is no current playlist: the field stays null and no
    // error is recorded.
    if (r.Check(app->get_CurrentPlaylist(current.out()), "get_CurrentPlaylist") && current)
        status["currentPlaylist"] = r.Text([&](BSTR* s) { return current->get_Name(s); }, "playlist.get_Name");

    ComPtr<IPlayerTrack> track;
    status["currentTrack"] = nullptr;
    if (r.Check(app->get_CurrentTrack(track.out()), "get_CurrentTrack") && track) {
        Json t = Json::object();
        t["name"] = r.Text([&](BSTR* s) { return track->get_Name(s); }, "track.get_Name");
        t["album"] = r.Text([&](BSTR* s) { return track->get_Album(s); }, "track.get_Album");
        t["artist"] = r.Text([&](BSTR* s) { return track->get_Artist(s); }, "track.get_Artist");
        status["currentTrack"] = t;
    }

    Json playlists = Json::array();
    ComPtr<IPlayerSource> source;
    ComPtr<IPlayerPlaylists> collection;
    LONG count = 0;
    // The chain stops at the first step that fails or yields null, which leaves "playlists" an
    // empty array, not null.
    if (r.Check(app->get_LibrarySource(source.out()), "get_LibrarySource") && source &&
        r.Check(source->get_Playlists(collection.out()), "source.get_Playlists") && collection &&
        r.Check(collection->get_Count(&count), "playlists.get_Count")) {
        // Items are numbered from 1, so a count of 3 reads items 1, 2 and 3.
        for (LONG i = 1; i <= count; ++i) {
            ComPtr<IPlayerPlaylist> playlist;
            // An unreadable item is left out: if item 2 of 3 fails, the array holds items 1 and 3,
            // so array positions need not match item numbers.
            if (!r.Check(collection->get_Item(i, playlist.out()), "playlists.get_Item") || !playlist)
                continue;
            Json p = Json::object();
            p["name"] = r.Text([&](BSTR* s) { return playlist->get_Name(s); }, "playlist.get_Name");
            VARIANT_BOOL shuffle = VARIANT_FALSE;
            p["shuffle"] = r.Check(playlist->get_Shuffle(&shuffle), "playlist.get_Shuffle")
                               ? Json(shuffle == VARIANT_TRUE)
                               : Json();
            LONG repeat = 0;
            p["repeatMode"] = r.Check(playlist->get_SongRepeat(&repeat), "playlist.get_SongRepeat") ? Json(repeat)
                                                                                                     : Json();
            ComPtr<IPlayerTracks> tracks;
            LONG trackCount = 0;
            // An empty playlist gives 0; null means the count could not be read.
            p["tracks"] = r.Check(playlist->get_Tracks(tracks.out()), "playlist.get_Tracks") && tracks &&
                                  r.Check(tracks->get_Count(&trackCount), "tracks.get_Count")
                              ? Json(trackCount)
                              : Json();
            playlists.push_back(std::move(p));
        }
    }
    status["playlists"] = std::move(playlists);
    // The key is present only after a failure, so clients can test for its existence.
    if (!r.error.is_null())
        status["error"] = r.error;
    return status;
}

} // namespace jukebox
