/*
 * Answers the player's COM automation calls by passing them to a shared Backend and turning its
 * results into out-values and HRESULTs. A client starts at the class factory or the app and works
 * down through source, playlists, playlist and tracks to a track; each object is made on demand
 * and shares the same backend. Playlist and track names, counts and lookups come from what was
 * read when the object was made, while playing, shuffle, repeat, volume and mute go to the
 * backend. The Answer overloads write plain out-values, and ResultOf maps errors.
 */
#include <player/AutomationObjects.h>

#include <com/BSTR.h>
#include <com/ComObject.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace player {

namespace {

// Handed to the ComObject base of every object made here; LiveObjectCount reads it.
com::LiveCount gLiveObjects{0};

using BackendPtr = std::shared_ptr<Backend>;
using com::HandOut;
using com::MakeObject;

// MissingFile and Refused both become E_FAIL, so a client cannot tell them apart, and the reason
// text goes no further than this.
HRESULT ResultOf(const Error& error)
{
    switch (error.failure) {
    case Failure::InvalidArgument:
        return E_INVALIDARG;
    case Failure::MissingFile:
    case Failure::Refused:
        return E_FAIL;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new Failure is left out.
    return E_UNEXPECTED;
}

HRESULT ResultOf(const Result<void>& result) { return result ? S_OK : ResultOf(result.error()); }

// Out-values, as every object answers them.

HRESULT Answer(std::u16string_view text, BSTR* out)
{
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    // Empty text gives a zero-length BSTR, not null, so null means that memory ran out.
    return *out ? S_OK : E_OUTOFMEMORY;
}
HRESULT Answer(std::int32_t value, LONG* out)
{
    *out = value;
    return S_OK;
}
// VARIANT_TRUE is -1, not 1, so the bool is mapped instead of cast.
HRESULT Answer(bool value, VARIANT_BOOL* out)
{
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT Answer(PlayerState state, LONG* out) { return Answer(static_cast<std::int32_t>(state), out); }
HRESULT Answer(RepeatMode mode, LONG* out) { return Answer(static_cast<std::int32_t>(mode), out); }

/** A backend's answer: its value into `out`, or its failure. */
template <class T, class Out>
HRESULT Answer(const Result<T>& result, Out* out)
{
    // The value's type picks the overload: a Result<bool> ends in the VARIANT_BOOL one, a
    // Result<PlayerState> in the one that casts to a number. On failure `out` is not written.
    return result ? Answer(*result, out) : ResultOf(result.error());
}

// Caps a larger count at LONG's maximum, where plain narrowing could turn it negative.
LONG CountOf(std::size_t n) { return LONG(std::min<std::size_t>(n, std::numeric_limits<LONG>::max())); }

/** The 0-based place of 1-based `index` among `count`; nothing outside 1..count. */
std::optional<std::size_t> FromOneBased(LONG index, std::size_t count)
{
    // With a count of 3, indexes 1 to 3 give 0 to 2, while 0 and 4 give nothing. The test against
    // 1 also keeps 0 from wrapping round to a huge place in the subtraction below.
    if (index < 1 || std::size_t(index) > count)
        return std::nullopt;
    return std::size_t(index - 1);
}

/** Where an object sits; LocationOf finds it through this base. */
struct Located {
    // Fixed at construction: the object keeps the position its playlist had when read, even if
    // playlists come or go later.
    const ObjectLocation location;
};

// Common base of the objects: it counts them as alive, records where they sit and holds a share of
// the backend, which therefore lives as long as an object that can call it.
template <class Interface>
class AutomationObject : public com::ComObject<Interface>, public Located {
protected:
    // Without `where` neither position is set, as for the app, the source, the playlists
    // collection and the factory.
    explicit AutomationObject(BackendPtr backend, ObjectLocation where = {})
        : com::ComObject<Interface>(&gLiveObjects), Located{where}, backend_(std::move(backend))
    {
    }

    Backend& Player() const { return *backend_; }
    const BackendPtr& Shared() const { return backend_; }

private:
    BackendPtr backend_;
};

class TrackObject final : public AutomationObject<IPlayerTrack> {
public:
    // The base is initialised before the members, so the position is read before anything is moved
    // out of `playlist`. Only the id is kept, which is all that Play needs.
    TrackObject(BackendPtr backend, PlaylistInfo playlist, std::size_t entry, Track track)
        : AutomationObject(std::move(backend), {playlist.position, entry}),
          playlist_(std::move(playlist.id)), entry_(entry), track_(std::move(track))
    {
    }

    HRESULT get_Name(BSTR* name) override { return name ? Answer(track_.name, name) : E_POINTER; }
    HRESULT get_Album(BSTR* album) override { return album ? Answer(track_.album, album) : E_POINTER; }
    HRESULT get_Artist(BSTR* artist) override { return artist ? Answer(track_.artist, artist) : E_POINTER; }
    HRESULT get_Size(LONG* bytes) override { return bytes ? Answer(track_.sizeBytes, bytes) : E_POINTER; }
    // The backend gets the entry number and not the name, so two tracks of the same name in a
    // playlist stay apart.
    HRESULT Play() override { return ResultOf(Player().PlayEntry(playlist_, entry_)); }

private:
    PlaylistId playlist_;
    std::size_t entry_;
    Track track_;
};

// Count, indexes and names all refer to the one list read by get_Tracks, so they agree with each
// other even if the playlist changes meanwhile.
class TracksObject final : public AutomationObject<IPlayerTracks> {
public:
    TracksObject(BackendPtr backend, PlaylistInfo playlist, TrackList tracks)
        : AutomationObject(std::move(backend), {playlist.position, std::nullopt}),
          playlist_(std::move(playlist)), tracks_(std::move(tracks))
    {
    }

    HRESULT get_Count(LONG* count) override { return count ? Answer(CountOf(tracks_.size()), count) : E_POINTER; }
    HRESULT get_Item(LONG index, IPlayerTrack** track) override
    {
        if (!track)
            return E_POINTER;
        *track = nullptr;
        const auto entry = FromOneBased(index, tracks_.size());
        // The out-pointer is already null here, so a bad index leaves the client with null and not
        // with an old pointer.
        return entry ? HandOut(Make(*entry), track) : DISP_E_BADINDEX;
    }
    HRESULT get_ItemByName(BSTR name, IPlayerTrack** track) override
    {
        if (!track)
            return E_POINTER;
        *track = nullptr;
        // The match is exact, and the first of several tracks of the same name wins; the others
        // are reached by index only.
        const auto entry = tracks_.Find(com::StringView(name));
        return entry ? HandOut(Make(*entry), track) : DISP_E_BADINDEX;
    }

private:
    // Makes a new object at each call, so asking twice for one index gives two objects with equal
    // locations. The playlist and track are copied because this collection must serve later calls
    // too.
    com::ComPtr<TrackObject> Make(std::size_t entry) const
    {
        return MakeObject<TrackObject>(Shared(), playlist_, entry, tracks_[entry]);
    }

    PlaylistInfo playlist_;
    TrackList tracks_;
};

class PlaylistObject final : public AutomationObject<IPlayerPlaylist> {
public:
    PlaylistObject(BackendPtr backend, PlaylistInfo playlist)
        : AutomationObject(std::move(backend), {playlist.position, std::nullopt}), playlist_(std::move(playlist))
    {
    }

    HRESULT get_Name(BSTR* name) override { return name ? Answer(playlist_.name, name) : E_POINTER; }
    HRESULT PlayFirstTrack() override { return ResultOf(Player().PlayFirstTrack(playlist_.id)); }
    HRESULT get_Shuffle(VARIANT_BOOL* shuffle) override
    {
        return shuffle ? Answer(Player().Shuffle(playlist_.id), shuffle) : E_POINTER;
    }
    // Any nonzero value counts as true, so a client passing 1 gets the same as with VARIANT_TRUE.
    HRESULT put_Shuffle(VARIANT_BOOL shuffle) override { return ResultOf(Player().SetShuffle(playlist_.id, shuffle != 0)); }
    HRESULT get_SongRepeat(LONG* mode) override { return mode ? Answer(Player().Repeat(playlist_.id), mode) : E_POINTER; }
    HRESULT put_SongRepeat(LONG mode) override
    {
        // Checked before the cast, which would make a RepeatMode of a number that names none; -1
        // and 3 are refused without asking the backend.
        if (mode < kRepeatOff || mode > kRepeatAll)
            return E_INVALIDARG;
        return ResultOf(Player().SetRepeat(playlist_.id, static_cast<RepeatMode>(mode)));
    }
    HRESULT get_Tracks(IPlayerTracks** tracks) override
    {
        if (!tracks)
            return E_POINTER;
        *tracks = nullptr;
        // Read anew at each call: a client that wants the present tracks must ask for the
        // collection again.
        Result<TrackList> listed = Player().Tracks(playlist_.id);
        if (!listed)
            return ResultOf(listed.error());
        // The list is moved out of the Result, which is done with; playlist_ is copied, as this
        // object goes on using it.
        return HandOut(MakeObject<TracksObject>(Shared(), playlist_, *std::move(listed)), tracks);
    }

private:
    PlaylistInfo playlist_;
};

class PlaylistsObject final : public AutomationObject<IPlayerPlaylists> {
public:
    PlaylistsObject(BackendPtr backend, std::vector<PlaylistInfo> playlists)
        : AutomationObject(std::move(backend)), playlists_(std::move(playlists))
    {
    }

    HRESULT get_Count(LONG* count) override { return count ? Answer(CountOf(playlists_.size()), count) : E_POINTER; }
    HRESULT get_Item(LONG index, IPlayerPlaylist** playlist) override
    {
        if (!playlist)
            return E_POINTER;
        *playlist = nullptr;
        const auto found = FromOneBased(index, playlists_.size());
        // The new object's location comes from the position in the PlaylistInfo, as the backend
        // filled it in, and not from `index`.
        return found ? HandOut(MakeObject<PlaylistObject>(Shared(), playlists_[*found]), playlist) : DISP_E_BADINDEX;
    }
    HRESULT get_ItemByName(BSTR name, IPlayerPlaylist** playlist) override
    {
        if (!playlist)
            return E_POINTER;
        *playlist = nullptr;
        const std::u16string_view wanted = com::StringView(name);
        // Searches in listing order, so the first of several playlists with the same name is the
        // one found.
        const auto found = std::find_if(playlists_.begin(), playlists_.end(),
                                        [&](const PlaylistInfo& candidate) { return candidate.name == wanted; });
        return found != playlists_.end() ? HandOut(MakeObject<PlaylistObject>(Shared(), *found), playlist)
                                         : DISP_E_BADINDEX;
    }

private:
    std::vector<PlaylistInfo> playlists_;
};

class SourceObject final : public AutomationObject<IPlayerSource> {
public:
    explicit SourceObject(BackendPtr backend) : AutomationObject(std::move(backend)) {}

    HRESULT get_Name(BSTR* name) override { return name ? Answer(Player().SourceName(), name) : E_POINTER; }
    HRESULT get_Playlists(IPlayerPlaylists** playlists) override
    {
        if (!playlists)
            return E_POINTER;
        *playlists = nullptr;
        Result<std::vector<PlaylistInfo>> listed = Player().Playlists();
        if (!listed)
            return ResultOf(listed.error());
        return HandOut(MakeObject<PlaylistsObject>(Shared(), *std::move(listed)), playlists);
    }
};

class AppObject final : public AutomationObject<IPlayerApp> {
public:
    explicit AppObject(BackendPtr backend) : AutomationObject(std::move(backend)) {}

    HRESULT Play() override { return ResultOf(Player().Play()); }
    HRESULT Pause() override { return ResultOf(Player().Pause()); }
    HRESULT NextTrack() override { return ResultOf(Player().NextTrack()); }
    HRESULT PreviousTrack() override { return ResultOf(Player().PreviousTrack()); }
    HRESULT get_PlayerState(LONG* state) override { return state ? Answer(Player().State(), state) : E_POINTER; }
    HRESULT get_SoundVolume(LONG* volume) override { return volume ? Answer(Player().Volume(), volume) : E_POINTER; }
    // Passed on as it is: 150 is not refused here, since the backend holds the volume within 0 to
    // 100.
    HRESULT put_SoundVolume(LONG volume) override { return ResultOf(Player().SetVolume(volume)); }
    HRESULT get_Mute(VARIANT_BOOL* mute) override { return mute ? Answer(Player().Muted(), mute) : E_POINTER; }
    HRESULT put_Mute(VARIANT_BOOL mute) override { return ResultOf(Player().SetMuted(mute != 0)); }
    HRESULT get_CurrentTrack(IPlayerTrack** track) override
    {
        if (!track)
            return E_POINTER;
        *track = nullptr;
        Result<std::optional<CurrentEntry>> current = Player().CurrentTrack();
        if (!current)
            return ResultOf(current.error());
        // Having no current track is no error: the client gets S_OK with a null pointer, so it
        // must test the pointer as well as the HRESULT.
        if (!current->has_value())
            return S_OK;
        // The first value() is the Result's, the second the optional's. Each throws when there is
        // nothing to give, so both tests above must come first.
        CurrentEntry& entry = current.value().value();
        return HandOut(MakeObject<TrackObject>(Shared(), std::move(entry.playlist), entry.entry, std::move(entry.track)),
                       track);
    }
    HRESULT get_CurrentPlaylist(IPlayerPlaylist** playlist) override
    {
        if (!playlist)
            return E_POINTER;
        *playlist = nullptr;
        Result<std::optional<PlaylistInfo>> current = Player().CurrentPlaylist();
        if (!current)
            return ResultOf(current.error());
        // As in get_CurrentTrack, no current playlist means S_OK and null.
        if (!current->has_value())
            return S_OK;
        return HandOut(MakeObject<PlaylistObject>(Shared(), std::move(current.value().value())), playlist);
    }
    HRESULT get_LibrarySource(IPlayerSource** source) override
    {
        // Asks nothing of the backend, so a player out of reach shows only once the source is
        // used.
        return source ? HandOut(MakeObject<SourceObject>(Shared()), source) : E_POINTER;
    }
};

class AppFactory final : public AutomationObject<IClassFactory> {
public:
    explicit AppFactory(BackendPtr backend) : AutomationObject(std::move(backend)) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Each instance is a new app object over the same backend, so all clients steer one
        // player.
        const auto app = MakeObject<AppObject>(Shared());
        // QueryInterface takes the client's reference and `app` drops its own on return; an
        // interface the object lacks thus leaves nothing alive.
        return app ? app->QueryInterface(iid, object) : E_OUTOFMEMORY;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

} // namespace

std::size_t LiveObjectCount() { return gLiveObjects.load(); }

com::ComPtr<IPlayerApp> CreateApp(std::shared_ptr<Backend> backend)
{
    return MakeObject<AppObject>(std::move(backend));
}

com::ComPtr<IClassFactory> CreateAppFactory(std::shared_ptr<Backend> backend)
{
    return MakeObject<AppFactory>(std::move(backend));
}

std::optional<ObjectLocation> LocationOf(IUnknown* object)
{
    // A cast sideways from IUnknown to the Located base, which works whatever interface the object
    // serves. Null and objects of other classes give null. The third track of the second playlist
    // answers playlist 1, entry 2.
    if (const auto* located = dynamic_cast<const Located*>(object))
        return located->location;
    return std::nullopt;
}

} // namespace player
