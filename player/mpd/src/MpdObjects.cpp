/*
 * Presents one shared MpdPlayer to COM clients as a tree of small objects: the factory makes the
 * application, which leads to the library source, its playlists and their tracks, or straight to
 * the current playlist and song. Each object holds a shared pointer to the player, so a client may
 * release a parent and go on using its children. Lists of names and songs are read from MPD once,
 * when their collection object is made, while playback, modes and volume are asked of the player
 * on each call. Text is UTF-8 on the player's side and converted at this boundary.
 */
#include <player/MpdObjects.h>

#include <player/ComObject.h>
#include <utf/Codec.h>

#include <com/BSTR.h>

#include <optional>
#include <string>
#include <vector>

namespace player {
namespace {

// One counter for all the object types here: the MpdObject constructor passes it to every
// ComObject base.
std::atomic<std::size_t> gLiveMpdObjects{0};

using PlayerPtr = std::shared_ptr<MpdPlayer>;

HRESULT ReturnText(const std::string& utf8, BSTR* out) { return ReturnString(utf::ToUtf16(utf8), out); }

/** The base of the objects over the MPD player. */
template <class Interface>
class MpdObject : public ComObject<Interface> {
protected:
    explicit MpdObject(PlayerPtr player) : ComObject<Interface>(gLiveMpdObjects), player_(std::move(player)) {}

    MpdPlayer& Player() const { return *player_; }
    const PlayerPtr& SharedPlayer() const { return player_; }

private:
    PlayerPtr player_;
};

/** MPD gives no file sizes: a song the database has counts as 128 kbit/s of its length, at least 1 byte. */
LONG SizeOf(const MpdSong& song)
{
    if (!song.inDatabase)
        return 0;
    // 128 kbit/s is 16000 bytes per second, so a song of 200 seconds gives 3200000. A database
    // song of unknown length (0 seconds) gives 1, which keeps it apart from the 0 of a song the
    // database lacks. The cap is the largest LONG and applies from 134218 seconds on; it has to
    // come before the cast.
    return LONG(std::min<unsigned long>(std::max(1ul, song.durationSeconds * 16000ul), 0x7FFFFFFFul));
}

// A track plays in one of two ways, fixed by the constructor used: as an entry of a named
// playlist, or as a position in MPD's queue. The song's details are a copy, so the text and size
// getters answer without asking MPD.
class TrackObject final : public MpdObject<IPlayerTrack> {
public:
    /** A playlist's entry. */
    TrackObject(PlayerPtr player, MpdSong song, std::string playlist, std::size_t entry)
        : MpdObject(std::move(player)), song_(std::move(song)), playlist_(std::move(playlist)), entry_(entry)
    {
    }
    /** The current song, where it sits in MPD's queue. */
    TrackObject(PlayerPtr player, MpdSong song, std::size_t queuePosition)
        : MpdObject(std::move(player)), song_(std::move(song)), queuePosition_(queuePosition)
    {
    }

    HRESULT get_Name(BSTR* name) override { return ReturnText(song_.title, name); }
    HRESULT get_Album(BSTR* album) override { return ReturnText(song_.album, album); }
    HRESULT get_Artist(BSTR* artist) override { return ReturnText(song_.artist, artist); }
    HRESULT get_Size(LONG* bytes) override { return ReturnValue(SizeOf(song_), bytes); }
    HRESULT Play() override
    {
        // A queue position needs no playlist, so the current song can be played again even when it
        // isn't known which playlist filled the queue. For an entry, PlayEntry reads the playlist
        // anew and loads it if necessary.
        if (queuePosition_)
            return Player().PlayQueued(*queuePosition_);
        return Player().PlayEntry(playlist_, entry_);
    }

private:
    MpdSong song_;
    std::string playlist_;
    std::size_t entry_ = 0;
    // Decides which way Play goes. While it is set, playlist_ and entry_ keep their defaults and
    // mean nothing.
    std::optional<std::size_t> queuePosition_;
};

// A snapshot of one playlist's songs. Count, indexes and names agree with each other for the life
// of the object, even if the playlist changes in MPD meanwhile. Songs the database lacks stay in
// the list, so positions here are those of the full listing, as PlayEntry expects.
class TracksObject final : public MpdObject<IPlayerTracks> {
public:
    TracksObject(PlayerPtr player, std::string playlist, std::vector<MpdSong> songs)
        : MpdObject(std::move(player)), playlist_(std::move(playlist)), songs_(std::move(songs))
    {
    }

    HRESULT get_Count(LONG* count) override { return ReturnValue(ToLong(songs_.size()), count); }
    HRESULT get_Item(LONG index, IPlayerTrack** track) override
    {
        if (!track)
            return E_POINTER;
        *track = nullptr;
        // The position found is used twice: to pick the song, and as the entry number the track
        // later gives to PlayEntry. The two must stay the same number.
        const auto entry = FromOneBased(index, songs_.size());
        if (!entry)
            return DISP_E_BADINDEX;
        return HandOut(MakeObject<TrackObject>(SharedPlayer(), songs_[*entry], playlist_, *entry), track);
    }
    HRESULT get_ItemByName(BSTR name, IPlayerTrack** track) override
    {
        if (!track)
            return E_POINTER;
        *track = nullptr;
        // The comparison is exact, including case, and the first of several equal titles wins.
        // Titles of untagged songs come from their file names, so "rock/intro.mp3" without tags is
        // found as "intro".
        const std::string wanted = utf::ToUtf8(com::StringView(name));
        for (std::size_t entry = 0; entry < songs_.size(); ++entry)
            if (songs_[entry].title == wanted)
                return HandOut(MakeObject<TrackObject>(SharedPlayer(), songs_[entry], playlist_, entry), track);
        return DISP_E_BADINDEX;
    }

private:
    std::string playlist_;
    std::vector<MpdSong> songs_;
};

// Holds nothing but the playlist's name, so each call works on what MPD has under that name at
// that moment. A playlist deleted in the meantime shows up as a failure of the call, not of this
// object.
class PlaylistObject final : public MpdObject<IPlayerPlaylist> {
public:
    PlaylistObject(PlayerPtr player, std::string name) : MpdObject(std::move(player)), name_(std::move(name)) {}

    HRESULT get_Name(BSTR* name) override { return ReturnText(name_, name); }
    HRESULT PlayFirstTrack() override { return Player().StartPlaylist(name_); }
    // MPD's random, repeat and single modes are the player's; every playlist shows them.
    HRESULT get_Shuffle(VARIANT_BOOL* shuffle) override
    {
        if (!shuffle)
            return E_POINTER;
        // Read into a local first, so the caller's variable is left alone when MPD can't be asked.
        // The other getters of this kind do the same.
        bool random = false;
        const HRESULT hr = Player().Random(random);
        return FAILED(hr) ? hr : ReturnBool(random, shuffle);
    }
    // VARIANT_BOOL's true is -1, so the test is for nonzero and not for 1.
    HRESULT put_Shuffle(VARIANT_BOOL shuffle) override { return Player().SetRandom(shuffle != 0); }
    HRESULT get_SongRepeat(LONG* mode) override
    {
        if (!mode)
            return E_POINTER;
        std::int32_t repeat = 0;
        const HRESULT hr = Player().Repeat(repeat);
        return FAILED(hr) ? hr : ReturnValue(repeat, mode);
    }
    HRESULT put_SongRepeat(LONG mode) override { return Player().SetRepeat(std::int32_t(mode)); }
    HRESULT get_Tracks(IPlayerTracks** tracks) override
    {
        if (!tracks)
            return E_POINTER;
        *tracks = nullptr;
        // Fetched on every call: asking for the tracks again is how a client sees changes to the
        // playlist.
        std::vector<MpdSong> songs;
        if (const HRESULT hr = Player().Songs(name_, songs); FAILED(hr))
            return hr;
        return HandOut(MakeObject<TracksObject>(SharedPlayer(), name_, std::move(songs)), tracks);
    }

private:
    std::string name_;
};

// A snapshot of the playlist names. The library's own name comes first, because PlaylistNames puts
// it there before MPD's stored playlists.
class PlaylistsObject final : public MpdObject<IPlayerPlaylists> {
public:
    PlaylistsObject(PlayerPtr player, std::vector<std::string> names)
        : MpdObject(std::move(player)), names_(std::move(names))
    {
    }

    HRESULT get_Count(LONG* count) override { return ReturnValue(ToLong(names_.size()), count); }
    HRESULT get_Item(LONG index, IPlayerPlaylist** playlist) override
    {
        if (!playlist)
            return E_POINTER;
        *playlist = nullptr;
        const auto found = FromOneBased(index, names_.size());
        if (!found)
            return DISP_E_BADINDEX;
        return HandOut(MakeObject<PlaylistObject>(SharedPlayer(), names_[*found]), playlist);
    }
    HRESULT get_ItemByName(BSTR name, IPlayerPlaylist** playlist) override
    {
        if (!playlist)
            return E_POINTER;
        *playlist = nullptr;
        // Looks only in the snapshot, by exact match, so a playlist stored after this object was
        // made is found only through a new collection.
        const std::string wanted = utf::ToUtf8(com::StringView(name));
        for (const std::string& candidate : names_)
            if (candidate == wanted)
                return HandOut(MakeObject<PlaylistObject>(SharedPlayer(), candidate), playlist);
        return DISP_E_BADINDEX;
    }

private:
    std::vector<std::string> names_;
};

class SourceObject final : public MpdObject<IPlayerSource> {
public:
    explicit SourceObject(PlayerPtr player) : MpdObject(std::move(player)) {}

    HRESULT get_Name(BSTR* name) override { return ReturnText(kMpdLibraryName, name); }
    HRESULT get_Playlists(IPlayerPlaylists** playlists) override
    {
        if (!playlists)
            return E_POINTER;
        *playlists = nullptr;
        std::vector<std::string> names;
        if (const HRESULT hr = Player().PlaylistNames(names); FAILED(hr))
            return hr;
        return HandOut(MakeObject<PlaylistsObject>(SharedPlayer(), std::move(names)), playlists);
    }
};

class AppObject final : public MpdObject<IPlayerApp> {
public:
    explicit AppObject(PlayerPtr player) : MpdObject(std::move(player)) {}

    HRESULT Play() override { return Player().Play(); }
    HRESULT Pause() override { return Player().Pause(); }
    HRESULT NextTrack() override { return Player().Next(); }
    HRESULT PreviousTrack() override { return Player().Previous(); }
    HRESULT get_PlayerState(LONG* state) override
    {
        if (!state)
            return E_POINTER;
        PlayerState now = PlayerState::Stopped;
        const HRESULT hr = Player().State(now);
        return FAILED(hr) ? hr : ReturnValue(now, state);
    }
    HRESULT get_SoundVolume(LONG* volume) override
    {
        if (!volume)
            return E_POINTER;
        std::int32_t now = 0;
        const HRESULT hr = Player().Volume(now);
        return FAILED(hr) ? hr : ReturnValue(now, volume);
    }
    HRESULT put_SoundVolume(LONG volume) override { return Player().SetVolume(std::int32_t(volume)); }
    HRESULT get_Mute(VARIANT_BOOL* mute) override
    {
        if (!mute)
            return E_POINTER;
        bool muted = false;
        const HRESULT hr = Player().Muted(muted);
        return FAILED(hr) ? hr : ReturnBool(muted, mute);
    }
    HRESULT put_Mute(VARIANT_BOOL mute) override { return Player().SetMuted(mute != 0); }
    HRESULT get_CurrentTrack(IPlayerTrack** track) override
    {
        if (!track)
            return E_POINTER;
        *track = nullptr;
        std::optional<MpdSong> song;
        std::size_t position = 0;
        // Having no current song is not an error: hr is then a success code and the track stays
        // null. Callers have to check the pointer as well as the result.
        if (const HRESULT hr = Player().CurrentSong(song, position); FAILED(hr) || !song)
            return hr;
        return HandOut(MakeObject<TrackObject>(SharedPlayer(), std::move(*song), position), track);
    }
    HRESULT get_CurrentPlaylist(IPlayerPlaylist** playlist) override
    {
        if (!playlist)
            return E_POINTER;
        *playlist = nullptr;
        std::optional<std::string> name;
        // As with the current track, success with a null pointer means that no current playlist is
        // known or that MPD no longer has it.
        if (const HRESULT hr = Player().CurrentPlaylist(name); FAILED(hr) || !name)
            return hr;
        return HandOut(MakeObject<PlaylistObject>(SharedPlayer(), std::move(*name)), playlist);
    }
    HRESULT get_LibrarySource(IPlayerSource** source) override
    {
        if (!source)
            return E_POINTER;
        return HandOut(MakeObject<SourceObject>(SharedPlayer()), source);
    }
};

// Every CreateInstance makes a new application object, but all of them work on the same MpdPlayer,
// so they share its connection, mute state and current playlist.
class AppFactory final : public MpdObject<IClassFactory> {
public:
    explicit AppFactory(PlayerPtr player) : MpdObject(std::move(player)) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto app = MakeObject<AppObject>(SharedPlayer());
        if (!app)
            return E_OUTOFMEMORY;
        // QueryInterface gives the caller a reference of its own, which keeps the application
        // alive after `app` goes out of scope. For an interface it doesn't have, its error is
        // passed on.
        return app->QueryInterface(iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

} // namespace

// The player lives as long as the factory or any object reached through it, since each of them
// keeps a share of it.
com::ComPtr<IClassFactory> CreateMpdAppFactory(std::shared_ptr<MpdPlayer> player)
{
    auto factory = MakeObject<AppFactory>(std::move(player));
    return com::ComPtr<IClassFactory>(factory.detach());
}

} // namespace player
