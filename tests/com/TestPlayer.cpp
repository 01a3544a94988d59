/*
 * Implements the test player behind the six interfaces as thin objects over one shared PlayerData.
 * Control runs from the factory to the application and on through source, playlists, playlist and
 * tracks to a track; each step makes a new object that holds a share of the data and, where
 * needed, 0-based positions in its lists. A change made through one object is therefore seen by
 * all others made from the same factory. Nothing here locks, so calls on one library must not
 * overlap, and its lists must not shrink while objects still point into them.
 */
#include "TestPlayer.h"

#include <com/BSTR.h>
#include <com/ComObject.h>


namespace comtest {

namespace {

com::LiveCount gLive{0};

/** The base of the test player's objects: counted among the live ones unless told otherwise. */
template <class I>
class Object : public com::ComObject<I> {
public:
    // With counted false the base gets a null counter, so the object does not appear in
    // LiveObjects.
    explicit Object(std::shared_ptr<PlayerData> data, bool counted = true)
        : com::ComObject<I>(counted ? &gLive : nullptr), data_(std::move(data))
    {
    }

protected:
    PlayerData& Data() { return *data_; }
    // Gives the owning pointer itself, so that child objects can share the data and keep it alive
    // after their parent is gone.
    const std::shared_ptr<PlayerData>& Shared() { return data_; }

private:
    std::shared_ptr<PlayerData> data_;
};

using com::HandOut;
using com::MakeObject;

// Passes the length explicitly, so embedded NULs are copied too. An empty text still gives an
// allocated BSTR of length 0; null comes back only when the allocation fails.
HRESULT Text(const std::u16string& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// T is deduced from both arguments and must agree, which is why list sizes are converted to LONG
// before they get here.
template <class T>
HRESULT Value(T value, T* out)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

/** The 0-based position of 1-based `index` in a list of `count`; nothing outside. */
std::optional<std::size_t> Position(LONG index, std::size_t count)
{
    // The lower bound needs its own test: 0 is not above the count and would wrap around when 1 is
    // subtracted. With a count of 3, 1 gives 0, 3 gives 2, and 0, 4 and -1 give nothing.
    if (index < 1 || std::size_t(index) > count)
        return std::nullopt;
    return std::size_t(index - 1);
}

class Track final : public Object<IPlayerTrack> {
public:
    // The positions are not checked here. The callers take them from Position, from a loop over
    // the list or from the current entry.
    Track(std::shared_ptr<PlayerData> data, std::size_t playlist, std::size_t track)
        : Object(std::move(data)), playlist_(playlist), track_(track)
    {
    }
    HRESULT get_Name(BSTR* name) override { return Text(Self().name, name); }
    /** An empty album is answered as the null BSTR. */
    HRESULT get_Album(BSTR* album) override
    {
        // Tested here because the next line writes through the pointer before Text could check it.
        if (!album)
            return E_POINTER;
        *album = nullptr;
        return Self().album.empty() ? S_OK : Text(Self().album, album);
    }
    HRESULT get_Artist(BSTR* artist) override { return Text(Self().artist, artist); }
    HRESULT get_Size(LONG* bytes) override { return Value(Self().size, bytes); }
    HRESULT Play() override
    {
        Data().current = {playlist_, track_};
        Data().state = kPlayerPlaying;
        return S_OK;
    }

private:
    // Looked up again on each call instead of keeping a reference, which would dangle if the
    // vector moved its elements.
    const TrackData& Self() { return Data().playlists[playlist_].tracks[track_]; }
    std::size_t playlist_;
    std::size_t track_;
};

class Tracks final : public Object<IPlayerTracks> {
public:
    Tracks(std::shared_ptr<PlayerData> data, std::size_t playlist) : Object(std::move(data)), playlist_(playlist) {}
    HRESULT get_Count(LONG* count) override { return Value(LONG(List().size()), count); }
    HRESULT get_Item(LONG index, IPlayerTrack** track) override
    {
        if (!track)
            return E_POINTER;
        *track = nullptr;
        // Runs before the index is checked, so also for an index out of range. The list size is
        // read afterwards and includes what the hook may have changed.
        if (Data().onTrackItem)
            Data().onTrackItem();
        const auto at = Position(index, List().size());
        return at ? HandOut(MakeObject<Track>(Shared(), playlist_, *at), track) : DISP_E_BADINDEX;
    }
    HRESULT get_ItemByName(BSTR name, IPlayerTrack** track) override
    {
        if (!track)
            return E_POINTER;
        *track = nullptr;
        for (std::size_t i = 0; i < List().size(); ++i) {
            // Compares whole strings, length included, so "Na" does not match "Na\0me". With equal
            // names the first one wins.
            if (List()[i].name == com::StringView(name))
                return HandOut(MakeObject<Track>(Shared(), playlist_, i), track);
        }
        return DISP_E_BADINDEX;
    }

private:
    const std::vector<TrackData>& List() { return Data().playlists[playlist_].tracks; }
    std::size_t playlist_;
};

class Playlist final : public Object<IPlayerPlaylist> {
public:
    Playlist(std::shared_ptr<PlayerData> data, std::size_t playlist) : Object(std::move(data)), playlist_(playlist) {}
    HRESULT get_Name(BSTR* name) override { return Text(Self().name, name); }
    HRESULT PlayFirstTrack() override
    {
        // An empty playlist, such as the sample's third, fails and leaves the current track and
        // the state as they were.
        if (Self().tracks.empty())
            return E_FAIL;
        Data().current = {playlist_, 0};
        Data().state = kPlayerPlaying;
        return S_OK;
    }
    HRESULT get_Shuffle(VARIANT_BOOL* shuffle) override { return Value(Self().shuffle, shuffle); }
    HRESULT put_Shuffle(VARIANT_BOOL shuffle) override
    {
        Self().shuffle = shuffle;
        return S_OK;
    }
    HRESULT get_SongRepeat(LONG* mode) override { return Value(Self().repeat, mode); }
    HRESULT put_SongRepeat(LONG mode) override
    {
        // A refused mode leaves the stored one in place.
        if (mode < kRepeatOff || mode > kRepeatAll)
            return E_INVALIDARG;
        Self().repeat = mode;
        return S_OK;
    }
    HRESULT get_Tracks(IPlayerTracks** tracks) override
    {
        if (!tracks)
            return E_POINTER;
        return HandOut(MakeObject<Tracks>(Shared(), playlist_), tracks);
    }

private:
    PlaylistData& Self() { return Data().playlists[playlist_]; }
    std::size_t playlist_;
};

class Playlists final : public Object<IPlayerPlaylists> {
public:
    using Object::Object;
    HRESULT get_Count(LONG* count) override { return Value(LONG(Data().playlists.size()), count); }
    HRESULT get_Item(LONG index, IPlayerPlaylist** playlist) override
    {
        if (!playlist)
            return E_POINTER;
        *playlist = nullptr;
        const auto at = Position(index, Data().playlists.size());
        return at ? HandOut(MakeObject<Playlist>(Shared(), *at), playlist) : DISP_E_BADINDEX;
    }
    HRESULT get_ItemByName(BSTR name, IPlayerPlaylist** playlist) override
    {
        if (!playlist)
            return E_POINTER;
        *playlist = nullptr;
        for (std::size_t i = 0; i < Data().playlists.size(); ++i) {
            // A null name compares as the empty string and so finds the sample's unnamed third
            // playlist.
            if (Data().playlists[i].name == com::StringView(name))
                return HandOut(MakeObject<Playlist>(Shared(), i), playlist);
        }
        return DISP_E_BADINDEX;
    }
};

class Source final : public Object<IPlayerSource> {
public:
    using Object::Object;
    HRESULT get_Name(BSTR* name) override { return Text(Data().sourceName, name); }
    HRESULT get_Playlists(IPlayerPlaylists** playlists) override
    {
        if (!playlists)
            return E_POINTER;
        return HandOut(MakeObject<Playlists>(Shared()), playlists);
    }
};

class App final : public Object<IPlayerApp> {
public:
    using Object::Object;
    HRESULT Play() override
    {
        // Only when nothing is current is a track chosen, and only from the first playlist: if
        // that is empty, Play fails even if others have tracks. After a pause the current track is
        // kept.
        if (!Data().current && !Data().playlists.empty() && !Data().playlists[0].tracks.empty())
            Data().current = {0, 0};
        if (!Data().current)
            return E_FAIL;
        Data().state = kPlayerPlaying;
        return S_OK;
    }
    HRESULT Pause() override
    {
        // Pausing a player that is not playing changes nothing and still succeeds.
        if (Data().state == kPlayerPlaying)
            Data().state = kPlayerPaused;
        return S_OK;
    }
    HRESULT NextTrack() override { return Step(+1); }
    HRESULT PreviousTrack() override
    {
        // Runs before the step, even when the step then fails because nothing is current.
        if (Data().onPreviousTrack)
            Data().onPreviousTrack();
        return Step(-1);
    }
    HRESULT get_PlayerState(LONG* state) override { return Value(Data().state, state); }
    HRESULT get_SoundVolume(LONG* volume) override { return Value(Data().volume, volume); }
    HRESULT put_SoundVolume(LONG volume) override
    {
        // Both 0 and 100 are accepted; a refused value leaves the old volume.
        if (volume < 0 || volume > 100)
            return E_INVALIDARG;
        Data().volume = volume;
        return S_OK;
    }
    HRESULT get_Mute(VARIANT_BOOL* mute) override { return Value(Data().mute, mute); }
    HRESULT put_Mute(VARIANT_BOOL mute) override
    {
        // Stored as given, so a 1 is read back as 1 and not as VARIANT_TRUE.
        Data().mute = mute;
        return S_OK;
    }
    HRESULT get_CurrentTrack(IPlayerTrack** track) override
    {
        if (!track)
            return E_POINTER;
        *track = nullptr;
        // No current track is a normal state, so it is answered with S_OK and a null object.
        // Callers must check the pointer as well as the result.
        if (!Data().current)
            return S_OK;
        return HandOut(MakeObject<Track>(Shared(), Data().current->first, Data().current->second), track);
    }
    HRESULT get_CurrentPlaylist(IPlayerPlaylist** playlist) override
    {
        if (!playlist)
            return E_POINTER;
        *playlist = nullptr;
        if (!Data().current)
            return S_OK;
        return HandOut(MakeObject<Playlist>(Shared(), Data().current->first), playlist);
    }
    HRESULT get_LibrarySource(IPlayerSource** source) override
    {
        if (!source)
            return E_POINTER;
        return HandOut(MakeObject<Source>(Shared()), source);
    }

private:
    // Moves within the current playlist and wraps at both ends; the player state stays as it is.
    HRESULT Step(int by)
    {
        if (!Data().current)
            return E_FAIL;
        // Bound by reference, so the assignment to track below changes the stored current entry.
        auto& [playlist, track] = *Data().current;
        const std::size_t count = Data().playlists[playlist].tracks.size();
        // Also keeps the remainder below from dividing by zero.
        if (count == 0)
            return E_FAIL;
        // The count is added first so that a step back from 0 does not go negative. With 3 tracks,
        // back from 0 is (0 + 2) % 3 = 2, and forward from 2 is (2 + 4) % 3 = 0.
        track = (track + std::size_t(int(count) + by)) % count;
        return S_OK;
    }
};

class Factory final : public Object<IClassFactory> {
public:
    // Not counted, because whoever runs the server holds the factory all along and LiveObjects
    // could otherwise never reach 0.
    explicit Factory(std::shared_ptr<PlayerData> data) : Object(std::move(data), false) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // A new application for each call, all on the same data.
        const auto app = MakeObject<App>(Shared());
        if (!app)
            return E_OUTOFMEMORY;
        // QueryInterface adds the caller's reference and the local one is dropped on return. If
        // the interface is refused, the new object goes away with it.
        return app->QueryInterface(iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

} // namespace

std::shared_ptr<PlayerData> SampleLibrary()
{
    auto data = std::make_shared<PlayerData>();
    using namespace std::string_literals;
    // The names test exact comparison: the second track's name is the first one's up to its NUL.
    // The s suffix keeps NULs inside and at the end of the literals.
    data->playlists = {
        {u"Morning \U0001D11E"s,
         {
             {u"Na\0me"s, u"Album"s, u"Artist"s, 4'000'000},
             {u"Na"s, u"\U0001F3B5 surrogate pair"s, u"lone \xD800 surrogate"s, 0},
             {u"Third"s, u""s, u"\0"s, 123},
         },
         VARIANT_FALSE,
         kRepeatOff},
        {u"Evening"s, {{u"Only"s, u"Side B"s, u"Somebody"s, 1}}, VARIANT_TRUE, kRepeatAll},
        {u""s, {}, VARIANT_FALSE, kRepeatOne},
    };
    // Each call returns a new library, so players built from separate calls do not affect each
    // other.
    return data;
}

com::ComPtr<IClassFactory> MakeFactory(std::shared_ptr<PlayerData> data)
{
    return MakeObject<Factory>(std::move(data));
}

// A momentary value: objects may be released on a server thread meanwhile, so tests poll it.
std::size_t LiveObjects() { return gLive.load(); }

} // namespace comtest
