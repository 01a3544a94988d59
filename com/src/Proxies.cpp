#include "Proxies.h"

#include <com/BSTR.h>
#include <com/ComObject.h>
#include <com/PlayerAutomation.h>

#include <atomic>
#include <cstring>

namespace com {

namespace {
LiveCount gLiveProxies{0};
} // namespace

std::size_t LiveProxyCount() { return gLiveProxies.load(); }

namespace remote {

namespace {

using wire::InterfaceKind;
using M = wire::Method;

using wire::Traits;

HRESULT MakeProxy(std::shared_ptr<Connection> connection, std::uint32_t handle, InterfaceKind kind, void** object);

// Arguments, as the request's `arg`.
struct NoArg {};
struct IidArg {
    const IID& iid;
};

bool Fits(NoArg) { return true; }
bool Fits(LONG) { return true; }
bool Fits(VARIANT_BOOL) { return true; }
bool Fits(IidArg) { return true; }
bool Fits(BSTR text) { return std::size_t(SysStringLen(text)) * sizeof(OLECHAR) < wire::kMaxMessageBytes; }

void Put(wire::Value::Builder value, NoArg) { value.setNone(); }
void Put(wire::Value::Builder value, LONG number) { value.setLong(number); }
void Put(wire::Value::Builder value, VARIANT_BOOL flag) { value.setVariantBool(flag); }
void Put(wire::Value::Builder value, IidArg arg) { wire::SetGuid(value.initIid(), arg.iid); }
void Put(wire::Value::Builder value, BSTR text)
{
    if (!text) {
        value.setNullText();
        return;
    }
    value.setText(kj::arrayPtr(reinterpret_cast<const kj::byte*>(text), SysStringLen(text) * sizeof(OLECHAR)));
}

// Out-values. Take answers S_OK, E_OUTOFMEMORY, or kMismatch for a reply of the wrong shape.
constexpr HRESULT kMismatch = RPC_E_DISCONNECTED;

struct NoOut {};
struct ObjectOut {
    InterfaceKind kind;
    void** slot;
    /** QueryInterface and createInstance: success must come with an object. */
    bool required;
};
template <class I>
ObjectOut Out(I** slot)
{
    return {Traits<I>::kind, reinterpret_cast<void**>(slot), false};
}

bool Valid(NoOut) { return true; }
template <class T>
bool Valid(T* slot)
{
    return slot != nullptr;
}
bool Valid(ObjectOut out) { return out.slot != nullptr; }

void Clear(NoOut) {}
template <class T>
void Clear(T* slot)
{
    *slot = T{};
}
void Clear(ObjectOut out) { *out.slot = nullptr; }

HRESULT Take(wire::Value::Reader value, NoOut, const std::shared_ptr<Connection>&)
{
    return value.isNone() ? S_OK : kMismatch;
}
HRESULT Take(wire::Value::Reader value, LONG* slot, const std::shared_ptr<Connection>&)
{
    if (!value.isLong())
        return kMismatch;
    *slot = value.getLong();
    return S_OK;
}
HRESULT Take(wire::Value::Reader value, VARIANT_BOOL* slot, const std::shared_ptr<Connection>&)
{
    if (!value.isVariantBool())
        return kMismatch;
    *slot = value.getVariantBool();
    return S_OK;
}
HRESULT Take(wire::Value::Reader value, BSTR* slot, const std::shared_ptr<Connection>&)
{
    if (value.isNullText())
        return S_OK;
    if (!value.isText())
        return kMismatch;
    const capnp::Data::Reader units = value.getText();
    if (units.size() % sizeof(OLECHAR) != 0)
        return kMismatch;
    const auto length = UINT(units.size() / sizeof(OLECHAR));
    *slot = SysAllocStringLen(nullptr, length);
    if (!*slot)
        return E_OUTOFMEMORY;
    // An empty text may come as a null list, whose begin() is null.
    if (units.size() != 0)
        std::memcpy(*slot, units.begin(), units.size());
    return S_OK;
}
HRESULT Take(wire::Value::Reader value, ObjectOut out, const std::shared_ptr<Connection>& connection)
{
    if (!value.isObject())
        return kMismatch;
    const std::uint32_t handle = value.getObject();
    if (handle == 0)
        return out.required ? kMismatch : S_OK;
    return MakeProxy(connection, handle, out.kind, out.slot);
}

/** Makes one call for a proxy: out-value cleared first, set only on success. */
template <class Arg, class Out>
HRESULT Invoke(const std::shared_ptr<Connection>& connection, std::uint32_t handle, wire::Method method,
               const Arg& arg, Out out, const GUID* clsid = nullptr)
{
    if (!Valid(out))
        return E_POINTER;
    Clear(out);
    if (!Fits(arg))
        return E_INVALIDARG;
    return connection->Call(
        handle, method,
        [&](wire::Request::Builder request) {
            Put(request.initArg(), arg);
            if (clsid)
                wire::SetGuid(request.initClsid(), *clsid);
        },
        [&](wire::Reply::Reader reply) {
            const HRESULT hr = reply.getHr();
            if (FAILED(hr))
                return hr;
            const HRESULT taken = Take(reply.getResult(), out, connection);
            if (taken == kMismatch)
                return connection->Fail(RPC_E_DISCONNECTED);
            return FAILED(taken) ? taken : hr;
        });
}

/** What every proxy holds: its connection and its handle, given back when the proxy goes. */
class ProxyCore {
public:
    ProxyCore(std::shared_ptr<Connection> connection, std::uint32_t handle)
        : connection_(std::move(connection)), handle_(handle)
    {
    }
    ProxyCore(const ProxyCore&) = delete;
    ProxyCore& operator=(const ProxyCore&) = delete;
    ~ProxyCore()
    {
        // The last proxy of a tree just closes the connection, which drops every handle.
        if (connection_.use_count() > 1)
            connection_->ReleaseHandle(handle_);
    }

    template <class Arg, class Out>
    HRESULT Invoke(wire::Method method, const Arg& arg, Out out)
    {
        return remote::Invoke(connection_, handle_, method, arg, out);
    }

    HRESULT Query(REFIID iid, void** object)
    {
        const InterfaceKind kind = wire::KindOfIID(iid);
        if (kind == InterfaceKind::None) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return Invoke(M::QUERY_INTERFACE, IidArg{iid}, ObjectOut{kind, object, true});
    }

private:
    std::shared_ptr<Connection> connection_;
    std::uint32_t handle_;
};

template <class I>
class Proxy : public ComObject<I> {
public:
    using Interface = I;

    Proxy(std::shared_ptr<Connection> connection, std::uint32_t handle)
        : ComObject<I>(&gLiveProxies), core_(std::move(connection), handle)
    {
    }

protected:
    /** Interfaces beyond its own are the server's to answer. */
    HRESULT QueryOther(REFIID iid, void** object) override { return core_.Query(iid, object); }

    ProxyCore core_;
};

class UnknownProxy final : public Proxy<IUnknown> {
public:
    using Proxy::Proxy;
};

class AppProxy final : public Proxy<IPlayerApp> {
public:
    using Proxy::Proxy;
    HRESULT Play() override { return core_.Invoke(M::APP_PLAY, NoArg{}, NoOut{}); }
    HRESULT Pause() override { return core_.Invoke(M::APP_PAUSE, NoArg{}, NoOut{}); }
    HRESULT NextTrack() override { return core_.Invoke(M::APP_NEXT_TRACK, NoArg{}, NoOut{}); }
    HRESULT PreviousTrack() override { return core_.Invoke(M::APP_PREVIOUS_TRACK, NoArg{}, NoOut{}); }
    HRESULT get_PlayerState(LONG* state) override { return core_.Invoke(M::APP_GET_PLAYER_STATE, NoArg{}, state); }
    HRESULT get_SoundVolume(LONG* volume) override
    {
        return core_.Invoke(M::APP_GET_SOUND_VOLUME, NoArg{}, volume);
    }
    HRESULT put_SoundVolume(LONG volume) override { return core_.Invoke(M::APP_PUT_SOUND_VOLUME, volume, NoOut{}); }
    HRESULT get_Mute(VARIANT_BOOL* mute) override { return core_.Invoke(M::APP_GET_MUTE, NoArg{}, mute); }
    HRESULT put_Mute(VARIANT_BOOL mute) override { return core_.Invoke(M::APP_PUT_MUTE, mute, NoOut{}); }
    HRESULT get_CurrentTrack(IPlayerTrack** track) override
    {
        return core_.Invoke(M::APP_GET_CURRENT_TRACK, NoArg{}, Out(track));
    }
    HRESULT get_CurrentPlaylist(IPlayerPlaylist** playlist) override
    {
        return core_.Invoke(M::APP_GET_CURRENT_PLAYLIST, NoArg{}, Out(playlist));
    }
    HRESULT get_LibrarySource(IPlayerSource** source) override
    {
        return core_.Invoke(M::APP_GET_LIBRARY_SOURCE, NoArg{}, Out(source));
    }
};

class SourceProxy final : public Proxy<IPlayerSource> {
public:
    using Proxy::Proxy;
    HRESULT get_Name(BSTR* name) override { return core_.Invoke(M::SOURCE_GET_NAME, NoArg{}, name); }
    HRESULT get_Playlists(IPlayerPlaylists** playlists) override
    {
        return core_.Invoke(M::SOURCE_GET_PLAYLISTS, NoArg{}, Out(playlists));
    }
};

class PlaylistsProxy final : public Proxy<IPlayerPlaylists> {
public:
    using Proxy::Proxy;
    HRESULT get_Count(LONG* count) override { return core_.Invoke(M::PLAYLISTS_GET_COUNT, NoArg{}, count); }
    HRESULT get_Item(LONG index, IPlayerPlaylist** playlist) override
    {
        return core_.Invoke(M::PLAYLISTS_GET_ITEM, index, Out(playlist));
    }
    HRESULT get_ItemByName(BSTR name, IPlayerPlaylist** playlist) override
    {
        return core_.Invoke(M::PLAYLISTS_GET_ITEM_BY_NAME, name, Out(playlist));
    }
};

class PlaylistProxy final : public Proxy<IPlayerPlaylist> {
public:
    using Proxy::Proxy;
    HRESULT get_Name(BSTR* name) override { return core_.Invoke(M::PLAYLIST_GET_NAME, NoArg{}, name); }
    HRESULT PlayFirstTrack() override { return core_.Invoke(M::PLAYLIST_PLAY_FIRST_TRACK, NoArg{}, NoOut{}); }
    HRESULT get_Shuffle(VARIANT_BOOL* shuffle) override
    {
        return core_.Invoke(M::PLAYLIST_GET_SHUFFLE, NoArg{}, shuffle);
    }
    HRESULT put_Shuffle(VARIANT_BOOL shuffle) override
    {
        return core_.Invoke(M::PLAYLIST_PUT_SHUFFLE, shuffle, NoOut{});
    }
    HRESULT get_SongRepeat(LONG* mode) override { return core_.Invoke(M::PLAYLIST_GET_SONG_REPEAT, NoArg{}, mode); }
    HRESULT put_SongRepeat(LONG mode) override { return core_.Invoke(M::PLAYLIST_PUT_SONG_REPEAT, mode, NoOut{}); }
    HRESULT get_Tracks(IPlayerTracks** tracks) override
    {
        return core_.Invoke(M::PLAYLIST_GET_TRACKS, NoArg{}, Out(tracks));
    }
};

class TracksProxy final : public Proxy<IPlayerTracks> {
public:
    using Proxy::Proxy;
    HRESULT get_Count(LONG* count) override { return core_.Invoke(M::TRACKS_GET_COUNT, NoArg{}, count); }
    HRESULT get_Item(LONG index, IPlayerTrack** track) override
    {
        return core_.Invoke(M::TRACKS_GET_ITEM, index, Out(track));
    }
    HRESULT get_ItemByName(BSTR name, IPlayerTrack** track) override
    {
        return core_.Invoke(M::TRACKS_GET_ITEM_BY_NAME, name, Out(track));
    }
};

class TrackProxy final : public Proxy<IPlayerTrack> {
public:
    using Proxy::Proxy;
    HRESULT get_Name(BSTR* name) override { return core_.Invoke(M::TRACK_GET_NAME, NoArg{}, name); }
    HRESULT get_Album(BSTR* album) override { return core_.Invoke(M::TRACK_GET_ALBUM, NoArg{}, album); }
    HRESULT get_Artist(BSTR* artist) override { return core_.Invoke(M::TRACK_GET_ARTIST, NoArg{}, artist); }
    HRESULT get_Size(LONG* bytes) override { return core_.Invoke(M::TRACK_GET_SIZE, NoArg{}, bytes); }
    HRESULT Play() override { return core_.Invoke(M::TRACK_PLAY, NoArg{}, NoOut{}); }
};

template <class P>
HRESULT Make(std::shared_ptr<Connection>& connection, std::uint32_t handle, void** object)
{
    P* proxy = new (std::nothrow) P(connection, handle);
    if (!proxy)
        return E_OUTOFMEMORY;
    *object = static_cast<typename P::Interface*>(proxy);
    return S_OK;
}

HRESULT MakeProxy(std::shared_ptr<Connection> connection, std::uint32_t handle, InterfaceKind kind, void** object)
{
    HRESULT hr = E_OUTOFMEMORY;
    switch (kind) {
    case InterfaceKind::Unknown:
        hr = Make<UnknownProxy>(connection, handle, object);
        break;
    case InterfaceKind::App:
        hr = Make<AppProxy>(connection, handle, object);
        break;
    case InterfaceKind::Source:
        hr = Make<SourceProxy>(connection, handle, object);
        break;
    case InterfaceKind::Playlists:
        hr = Make<PlaylistsProxy>(connection, handle, object);
        break;
    case InterfaceKind::Playlist:
        hr = Make<PlaylistProxy>(connection, handle, object);
        break;
    case InterfaceKind::Tracks:
        hr = Make<TracksProxy>(connection, handle, object);
        break;
    case InterfaceKind::Track:
        hr = Make<TrackProxy>(connection, handle, object);
        break;
    case InterfaceKind::None:
        break;
    }
    // The server holds a reference for a handle nobody will use.
    if (FAILED(hr))
        connection->ReleaseHandle(handle);
    return hr;
}

} // namespace

HRESULT CreateRemoteInstance(const std::shared_ptr<Connection>& connection, REFCLSID clsid, REFIID iid,
                             void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    const InterfaceKind kind = wire::KindOfIID(iid);
    if (kind == InterfaceKind::None)
        return E_NOINTERFACE;
    return Invoke(connection, 0, M::CREATE_INSTANCE, IidArg{iid}, ObjectOut{kind, object, true}, &clsid);
}

} // namespace remote
} // namespace com
