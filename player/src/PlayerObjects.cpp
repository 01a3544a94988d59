#include <player/PlayerObjects.h>

#include <player/ComObject.h>

#include <com/BSTR.h>
#include <com/Runtime.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace player {

namespace {

std::atomic<std::size_t> gLiveObjects{0};

using ModelPtr = std::shared_ptr<PlayerModel>;

/** Where an object sits; LocationOf finds it through this base. */
struct Located {
    const ObjectLocation location;
};

/** The base of the objects over the model. */
template <class Interface>
class PlayerObject : public ComObject<Interface>, public Located {
protected:
    explicit PlayerObject(ModelPtr model, ObjectLocation where = {})
        : ComObject<Interface>(gLiveObjects), Located{where}, model_(std::move(model))
    {
    }

    PlayerModel& Model() const { return *model_; }
    const ModelPtr& SharedModel() const { return model_; }

private:
    ModelPtr model_;
};

HRESULT ResultOf(Status status)
{
    switch (status) {
    case Status::Ok:
        return S_OK;
    case Status::InvalidArgument:
        return E_INVALIDARG;
    case Status::MissingFile:
        return E_FAIL;
    }
    return E_UNEXPECTED;
}

class TrackObject final : public PlayerObject<IPlayerTrack> {
public:
    TrackObject(ModelPtr model, std::size_t playlist, std::size_t entry)
        : PlayerObject(std::move(model), {playlist, entry})
    {
    }

    HRESULT get_Name(BSTR* name) override { return ReturnString(Info().name, name); }
    HRESULT get_Album(BSTR* album) override { return ReturnString(Info().album, album); }
    HRESULT get_Artist(BSTR* artist) override { return ReturnString(Info().artist, artist); }
    HRESULT get_Size(LONG* bytes) override { return ReturnValue(Info().sizeBytes, bytes); }
    HRESULT Play() override { return ResultOf(Model().PlayTrack(*location.playlist, *location.entry)); }

private:
    const Track& Info() const
    {
        return Model().TrackAt(Model().PlaylistTracks(*location.playlist)[*location.entry]);
    }
};

class TracksObject final : public PlayerObject<IPlayerTracks> {
public:
    TracksObject(ModelPtr model, std::size_t playlist) : PlayerObject(std::move(model), {playlist, std::nullopt}) {}

    HRESULT get_Count(LONG* count) override { return ReturnValue(ToLong(Entries().size()), count); }
    HRESULT get_Item(LONG index, IPlayerTrack** track) override
    {
        if (!track)
            return E_POINTER;
        *track = nullptr;
        const auto entry = FromOneBased(index, Entries().size());
        if (!entry)
            return DISP_E_BADINDEX;
        return HandOut(MakeObject<TrackObject>(SharedModel(), *location.playlist, *entry), track);
    }
    HRESULT get_ItemByName(BSTR name, IPlayerTrack** track) override
    {
        if (!track)
            return E_POINTER;
        *track = nullptr;
        const std::u16string_view wanted = com::StringView(name);
        const auto& entries = Entries();
        for (std::size_t entry = 0; entry < entries.size(); ++entry)
            if (Model().TrackAt(entries[entry]).name == wanted)
                return HandOut(MakeObject<TrackObject>(SharedModel(), *location.playlist, entry), track);
        return DISP_E_BADINDEX;
    }

private:
    const std::vector<std::size_t>& Entries() const { return Model().PlaylistTracks(*location.playlist); }
};

class PlaylistObject final : public PlayerObject<IPlayerPlaylist> {
public:
    PlaylistObject(ModelPtr model, std::size_t playlist) : PlayerObject(std::move(model), {playlist, std::nullopt})
    {
    }

    HRESULT get_Name(BSTR* name) override { return ReturnString(Model().PlaylistName(Index()), name); }
    HRESULT PlayFirstTrack() override { return ResultOf(Model().PlayFirstTrack(Index())); }
    HRESULT get_Shuffle(VARIANT_BOOL* shuffle) override { return ReturnBool(Model().Shuffle(Index()), shuffle); }
    HRESULT put_Shuffle(VARIANT_BOOL shuffle) override { return ResultOf(Model().SetShuffle(Index(), shuffle != 0)); }
    HRESULT get_SongRepeat(LONG* mode) override { return ReturnValue(Model().Repeat(Index()), mode); }
    HRESULT put_SongRepeat(LONG mode) override { return ResultOf(Model().SetRepeat(Index(), mode)); }
    HRESULT get_Tracks(IPlayerTracks** tracks) override
    {
        if (!tracks)
            return E_POINTER;
        return HandOut(MakeObject<TracksObject>(SharedModel(), Index()), tracks);
    }

private:
    std::size_t Index() const { return *location.playlist; }
};

class PlaylistsObject final : public PlayerObject<IPlayerPlaylists> {
public:
    explicit PlaylistsObject(ModelPtr model) : PlayerObject(std::move(model)) {}

    HRESULT get_Count(LONG* count) override { return ReturnValue(ToLong(Model().PlaylistCount()), count); }
    HRESULT get_Item(LONG index, IPlayerPlaylist** playlist) override
    {
        if (!playlist)
            return E_POINTER;
        *playlist = nullptr;
        const auto found = FromOneBased(index, Model().PlaylistCount());
        if (!found)
            return DISP_E_BADINDEX;
        return HandOut(MakeObject<PlaylistObject>(SharedModel(), *found), playlist);
    }
    HRESULT get_ItemByName(BSTR name, IPlayerPlaylist** playlist) override
    {
        if (!playlist)
            return E_POINTER;
        *playlist = nullptr;
        const std::u16string_view wanted = com::StringView(name);
        for (std::size_t i = 0; i < Model().PlaylistCount(); ++i)
            if (Model().PlaylistName(i) == wanted)
                return HandOut(MakeObject<PlaylistObject>(SharedModel(), i), playlist);
        return DISP_E_BADINDEX;
    }
};

class SourceObject final : public PlayerObject<IPlayerSource> {
public:
    explicit SourceObject(ModelPtr model) : PlayerObject(std::move(model)) {}

    HRESULT get_Name(BSTR* name) override { return ReturnString(Model().SourceName(), name); }
    HRESULT get_Playlists(IPlayerPlaylists** playlists) override
    {
        if (!playlists)
            return E_POINTER;
        return HandOut(MakeObject<PlaylistsObject>(SharedModel()), playlists);
    }
};

class AppObject final : public PlayerObject<IPlayerApp> {
public:
    explicit AppObject(ModelPtr model) : PlayerObject(std::move(model)) {}

    HRESULT Play() override
    {
        Model().Play();
        return S_OK;
    }
    HRESULT Pause() override
    {
        Model().Pause();
        return S_OK;
    }
    HRESULT NextTrack() override
    {
        Model().NextTrack();
        return S_OK;
    }
    HRESULT PreviousTrack() override
    {
        Model().PreviousTrack();
        return S_OK;
    }
    HRESULT get_PlayerState(LONG* state) override { return ReturnValue(Model().State(), state); }
    HRESULT get_SoundVolume(LONG* volume) override { return ReturnValue(Model().Volume(), volume); }
    HRESULT put_SoundVolume(LONG volume) override
    {
        Model().SetVolume(volume);
        return S_OK;
    }
    HRESULT get_Mute(VARIANT_BOOL* mute) override { return ReturnBool(Model().Muted(), mute); }
    HRESULT put_Mute(VARIANT_BOOL mute) override
    {
        Model().SetMute(mute != 0);
        return S_OK;
    }
    HRESULT get_CurrentTrack(IPlayerTrack** track) override
    {
        if (!track)
            return E_POINTER;
        *track = nullptr;
        const auto entry = Model().CurrentEntry();
        if (!entry)
            return S_OK;
        return HandOut(MakeObject<TrackObject>(SharedModel(), *Model().CurrentPlaylist(), *entry), track);
    }
    HRESULT get_CurrentPlaylist(IPlayerPlaylist** playlist) override
    {
        if (!playlist)
            return E_POINTER;
        *playlist = nullptr;
        const auto current = Model().CurrentPlaylist();
        if (!current)
            return S_OK;
        return HandOut(MakeObject<PlaylistObject>(SharedModel(), *current), playlist);
    }
    HRESULT get_LibrarySource(IPlayerSource** source) override
    {
        if (!source)
            return E_POINTER;
        return HandOut(MakeObject<SourceObject>(SharedModel()), source);
    }
};

class AppFactory final : public PlayerObject<IClassFactory> {
public:
    explicit AppFactory(ModelPtr model) : PlayerObject(std::move(model)) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        const auto app = CreatePlayerApp(SharedModel());
        if (!app)
            return E_OUTOFMEMORY;
        return app->QueryInterface(iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

} // namespace

std::size_t LiveObjectCount() { return gLiveObjects.load(); }

com::ComPtr<IPlayerApp> CreatePlayerApp(std::shared_ptr<PlayerModel> model)
{
    auto app = MakeObject<AppObject>(std::move(model));
    return com::ComPtr<IPlayerApp>(app.detach());
}

com::ComPtr<IClassFactory> CreatePlayerAppFactory(std::shared_ptr<PlayerModel> model)
{
    auto factory = MakeObject<AppFactory>(std::move(model));
    return com::ComPtr<IClassFactory>(factory.detach());
}

std::optional<ObjectLocation> LocationOf(IUnknown* object)
{
    if (const auto* located = dynamic_cast<const Located*>(object))
        return located->location;
    return std::nullopt;
}

ClassObjectRegistration::ClassObjectRegistration(REFCLSID clsid, IUnknown* factory)
{
    const HRESULT hr = CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
    if (FAILED(hr)) {
        cookie_ = 0;
        char text[64];
        std::snprintf(text, sizeof text, "cannot register the class object (0x%08X)", unsigned(hr));
        throw std::runtime_error(text);
    }
}

ClassObjectRegistration::ClassObjectRegistration(ClassObjectRegistration&& other) noexcept
    : cookie_(std::exchange(other.cookie_, 0))
{
}

ClassObjectRegistration& ClassObjectRegistration::operator=(ClassObjectRegistration&& other) noexcept
{
    if (this != &other) {
        Revoke();
        cookie_ = std::exchange(other.cookie_, 0);
    }
    return *this;
}

ClassObjectRegistration::~ClassObjectRegistration() { Revoke(); }

void ClassObjectRegistration::Revoke()
{
    if (cookie_ != 0)
        CoRevokeClassObject(std::exchange(cookie_, 0));
}

ClassObjectRegistration RegisterPlayerApp(std::shared_ptr<PlayerModel> model)
{
    const auto factory = CreatePlayerAppFactory(std::move(model));
    if (!factory)
        throw std::bad_alloc();
    return ClassObjectRegistration(CLSID_PlayerApp, factory.get());
}

} // namespace player
