#include "Wire.h"

#include <com/BSTR.h>
#include <com/ComPtr.h>
#include <com/Remote.h>
#include <com/Server.h>

#include <capnp/serialize.h>
#include <kj/exception.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <unordered_map>

namespace com {

namespace {

using wire::InterfaceKind;
using wire::Traits;
using M = wire::Method;

/** The most handles one client may hold. */
constexpr std::size_t kMaxHandles = std::size_t(1) << 16;
/** A session's own input room: requests up to this size take nothing from the budget. */
constexpr std::size_t kReceiveRoom = 4096;
/** The least room offered for the next receive while a request is incomplete. */
constexpr std::size_t kLeastReceive = 512;

/** The interface pointer `object` of kind `kind`, as its IUnknown. */
IUnknown* AsUnknown(void* object, InterfaceKind kind)
{
    switch (kind) {
    case InterfaceKind::App:
        return static_cast<IPlayerApp*>(object);
    case InterfaceKind::Source:
        return static_cast<IPlayerSource*>(object);
    case InterfaceKind::Playlists:
        return static_cast<IPlayerPlaylists*>(object);
    case InterfaceKind::Playlist:
        return static_cast<IPlayerPlaylist*>(object);
    case InterfaceKind::Tracks:
        return static_cast<IPlayerTracks*>(object);
    case InterfaceKind::Track:
        return static_cast<IPlayerTrack*>(object);
    case InterfaceKind::Unknown:
    case InterfaceKind::None:
        break;
    }
    return static_cast<IUnknown*>(object);
}

/** A BSTR argument: text or nullText; false for anything else. */
bool ReadText(wire::Value::Reader arg, BString& text)
{
    if (arg.isNullText())
        return true;
    if (!arg.isText())
        return false;
    const capnp::Data::Reader units = arg.getText();
    if (units.size() % sizeof(OLECHAR) != 0)
        return false;
    text.reset(SysAllocStringLen(nullptr, UINT(units.size() / sizeof(OLECHAR))));
    if (!text.get())
        throw std::bad_alloc();
    // An empty text may come as a null list, whose begin() is null.
    if (units.size() != 0)
        std::memcpy(text.get(), units.begin(), units.size());
    return true;
}

} // namespace

struct ServerSession::State {
    struct Entry {
        ComPtr<IUnknown> object;
        InterfaceKind kind;
    };

    CLSID clsid;
    ComPtr<IClassFactory> factory;
    std::unordered_map<std::uint32_t, Entry> handles;
    std::uint32_t nextHandle = 1;
    /** Received bytes, as words; a request that is not complete yet sits at the front. */
    std::vector<std::uint64_t> input = std::vector<std::uint64_t>(kReceiveRoom / sizeof(std::uint64_t));
    std::size_t used = 0;
    /** The first segment of every reply; zero between uses. */
    std::array<std::uint64_t, 128> scratch{};
    /** Where room beyond kReceiveRoom is charged; what is charged now. */
    BufferBudget* budget = nullptr;
    std::size_t charged = 0;
    std::size_t outputLimit = std::numeric_limits<std::size_t>::max();
    std::uint64_t taken = 0;

    ~State() { Charge(kReceiveRoom); }

    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(input.data()); }
    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(input.data()); }
    std::size_t Capacity() const { return input.size() * sizeof(std::uint64_t); }
    /** The size of the message at the front of the input; 0 while unknown, kBadFrame for a bad one. */
    std::size_t FrontSize() const { return used ? wire::FramedSize(Bytes(), used) : 0; }
    /** The capacity the next receive wants: the whole of an incomplete message, else some room to spare. */
    std::size_t Wanted() const
    {
        std::size_t want = used + kLeastReceive;
        if (const std::size_t front = FrontSize(); front != 0 && front != wire::kBadFrame && front > used)
            want = front;
        return std::min(std::max(want, kReceiveRoom), wire::kMaxMessageBytes + kReceiveRoom);
    }
    /** Makes what the budget holds for this session match a capacity of `capacity`; false when it cannot take it. */
    bool Charge(std::size_t capacity)
    {
        const std::size_t extra = capacity > kReceiveRoom ? capacity - kReceiveRoom : 0;
        if (budget && extra > charged && !budget->Take(extra - charged))
            return false;
        if (budget && extra < charged)
            budget->Give(charged - extra);
        charged = extra;
        return true;
    }

    bool Handle(kj::ArrayPtr<const capnp::word> words, std::vector<std::byte>& output);
    HRESULT Dispatch(wire::Request::Reader request, wire::Value::Builder result);

    template <class I>
    I* Target(Entry& entry)
    {
        return entry.kind == Traits<I>::kind ? static_cast<I*>(entry.object.get()) : nullptr;
    }

    /** Gives `object` a new handle, its reference moving into the table. */
    HRESULT HandOut(ComPtr<IUnknown> object, InterfaceKind kind, HRESULT hr, wire::Value::Builder result)
    {
        if (!object) {
            result.setObject(0);
            return hr;
        }
        if (handles.size() >= kMaxHandles)
            return E_OUTOFMEMORY;
        while (nextHandle == 0 || handles.count(nextHandle))
            ++nextHandle;
        const std::uint32_t handle = nextHandle++;
        handles.emplace(handle, Entry{std::move(object), kind});
        result.setObject(handle);
        return hr;
    }

    template <class I>
    HRESULT Call(Entry& entry, wire::Value::Reader arg, HRESULT (I::*method)())
    {
        I* target = Target<I>(entry);
        if (!target)
            return E_NOTIMPL;
        if (!arg.isNone())
            return E_INVALIDARG;
        return (target->*method)();
    }

    template <class I>
    HRESULT GetLong(Entry& entry, wire::Value::Reader arg, wire::Value::Builder result, HRESULT (I::*method)(LONG*))
    {
        I* target = Target<I>(entry);
        if (!target)
            return E_NOTIMPL;
        if (!arg.isNone())
            return E_INVALIDARG;
        LONG value = 0;
        const HRESULT hr = (target->*method)(&value);
        if (SUCCEEDED(hr))
            result.setLong(value);
        return hr;
    }

    template <class I>
    HRESULT PutLong(Entry& entry, wire::Value::Reader arg, HRESULT (I::*method)(LONG))
    {
        I* target = Target<I>(entry);
        if (!target)
            return E_NOTIMPL;
        if (!arg.isLong())
            return E_INVALIDARG;
        return (target->*method)(arg.getLong());
    }

    template <class I>
    HRESULT GetBool(Entry& entry, wire::Value::Reader arg, wire::Value::Builder result,
                    HRESULT (I::*method)(VARIANT_BOOL*))
    {
        I* target = Target<I>(entry);
        if (!target)
            return E_NOTIMPL;
        if (!arg.isNone())
            return E_INVALIDARG;
        VARIANT_BOOL value = VARIANT_FALSE;
        const HRESULT hr = (target->*method)(&value);
        if (SUCCEEDED(hr))
            result.setVariantBool(value);
        return hr;
    }

    template <class I>
    HRESULT PutBool(Entry& entry, wire::Value::Reader arg, HRESULT (I::*method)(VARIANT_BOOL))
    {
        I* target = Target<I>(entry);
        if (!target)
            return E_NOTIMPL;
        if (!arg.isVariantBool())
            return E_INVALIDARG;
        return (target->*method)(arg.getVariantBool());
    }

    template <class I>
    HRESULT GetText(Entry& entry, wire::Value::Reader arg, wire::Value::Builder result, HRESULT (I::*method)(BSTR*))
    {
        I* target = Target<I>(entry);
        if (!target)
            return E_NOTIMPL;
        if (!arg.isNone())
            return E_INVALIDARG;
        BString text;
        const HRESULT hr = (target->*method)(text.out());
        if (FAILED(hr))
            return hr;
        if (!text.get()) {
            result.setNullText();
            return hr;
        }
        const std::size_t bytes = std::size_t(SysStringLen(text.get())) * sizeof(OLECHAR);
        // The reply must fit in a message.
        if (bytes > wire::kMaxMessageBytes - 1024)
            return E_OUTOFMEMORY;
        result.setText(kj::arrayPtr(reinterpret_cast<const kj::byte*>(text.get()), bytes));
        return hr;
    }

    template <class I, class Out>
    HRESULT GetObject(Entry& entry, wire::Value::Reader arg, wire::Value::Builder result, HRESULT (I::*method)(Out**))
    {
        I* target = Target<I>(entry);
        if (!target)
            return E_NOTIMPL;
        if (!arg.isNone())
            return E_INVALIDARG;
        Out* raw = nullptr;
        const HRESULT hr = (target->*method)(&raw);
        ComPtr<IUnknown> object(raw);
        return SUCCEEDED(hr) ? HandOut(std::move(object), Traits<Out>::kind, hr, result) : hr;
    }

    template <class I, class Out>
    HRESULT GetObjectByLong(Entry& entry, wire::Value::Reader arg, wire::Value::Builder result,
                            HRESULT (I::*method)(LONG, Out**))
    {
        I* target = Target<I>(entry);
        if (!target)
            return E_NOTIMPL;
        if (!arg.isLong())
            return E_INVALIDARG;
        Out* raw = nullptr;
        const HRESULT hr = (target->*method)(arg.getLong(), &raw);
        ComPtr<IUnknown> object(raw);
        return SUCCEEDED(hr) ? HandOut(std::move(object), Traits<Out>::kind, hr, result) : hr;
    }

    template <class I, class Out>
    HRESULT GetObjectByText(Entry& entry, wire::Value::Reader arg, wire::Value::Builder result,
                            HRESULT (I::*method)(BSTR, Out**))
    {
        I* target = Target<I>(entry);
        if (!target)
            return E_NOTIMPL;
        BString name;
        if (!ReadText(arg, name))
            return E_INVALIDARG;
        Out* raw = nullptr;
        const HRESULT hr = (target->*method)(name.get(), &raw);
        ComPtr<IUnknown> object(raw);
        return SUCCEEDED(hr) ? HandOut(std::move(object), Traits<Out>::kind, hr, result) : hr;
    }

    /** QueryInterface or CreateInstance: the interface asked for, as a new handle. */
    HRESULT Produce(wire::Value::Reader arg, wire::Value::Builder result, IUnknown* source)
    {
        if (!arg.isIid())
            return E_INVALIDARG;
        const IID iid = wire::GetGuid(arg.getIid());
        const InterfaceKind kind = wire::KindOfIID(iid);
        if (kind == InterfaceKind::None)
            return E_NOINTERFACE;
        void* raw = nullptr;
        const HRESULT hr = source ? source->QueryInterface(iid, &raw) : factory->CreateInstance(nullptr, iid, &raw);
        ComPtr<IUnknown> object(raw ? AsUnknown(raw, kind) : nullptr);
        if (FAILED(hr))
            return hr;
        if (!object)
            return E_UNEXPECTED;
        return HandOut(std::move(object), kind, hr, result);
    }
};

HRESULT ServerSession::State::Dispatch(wire::Request::Reader request, wire::Value::Builder result)
{
    const wire::Value::Reader arg = request.getArg();
    const std::uint32_t handle = request.getHandle();
    const M method = request.getMethod();
    if (method == M::CREATE_INSTANCE) {
        if (handle != 0)
            return E_NOTIMPL;
        if (!request.hasClsid())
            return E_INVALIDARG;
        if (wire::GetGuid(request.getClsid()) != clsid)
            return CLASS_E_CLASSNOTAVAILABLE;
        return Produce(arg, result, nullptr);
    }
    const auto found = handles.find(handle);
    if (found == handles.end())
        return E_HANDLE;
    Entry& e = found->second;
    switch (method) {
    case M::QUERY_INTERFACE:
        return Produce(arg, result, e.object.get());

    case M::APP_PLAY:
        return Call(e, arg, &IPlayerApp::Play);
    case M::APP_PAUSE:
        return Call(e, arg, &IPlayerApp::Pause);
    case M::APP_NEXT_TRACK:
        return Call(e, arg, &IPlayerApp::NextTrack);
    case M::APP_PREVIOUS_TRACK:
        return Call(e, arg, &IPlayerApp::PreviousTrack);
    case M::APP_GET_PLAYER_STATE:
        return GetLong(e, arg, result, &IPlayerApp::get_PlayerState);
    case M::APP_GET_SOUND_VOLUME:
        return GetLong(e, arg, result, &IPlayerApp::get_SoundVolume);
    case M::APP_PUT_SOUND_VOLUME:
        return PutLong(e, arg, &IPlayerApp::put_SoundVolume);
    case M::APP_GET_MUTE:
        return GetBool(e, arg, result, &IPlayerApp::get_Mute);
    case M::APP_PUT_MUTE:
        return PutBool(e, arg, &IPlayerApp::put_Mute);
    case M::APP_GET_CURRENT_TRACK:
        return GetObject(e, arg, result, &IPlayerApp::get_CurrentTrack);
    case M::APP_GET_CURRENT_PLAYLIST:
        return GetObject(e, arg, result, &IPlayerApp::get_CurrentPlaylist);
    case M::APP_GET_LIBRARY_SOURCE:
        return GetObject(e, arg, result, &IPlayerApp::get_LibrarySource);

    case M::SOURCE_GET_NAME:
        return GetText(e, arg, result, &IPlayerSource::get_Name);
    case M::SOURCE_GET_PLAYLISTS:
        return GetObject(e, arg, result, &IPlayerSource::get_Playlists);

    case M::PLAYLISTS_GET_COUNT:
        return GetLong(e, arg, result, &IPlayerPlaylists::get_Count);
    case M::PLAYLISTS_GET_ITEM:
        return GetObjectByLong(e, arg, result, &IPlayerPlaylists::get_Item);
    case M::PLAYLISTS_GET_ITEM_BY_NAME:
        return GetObjectByText(e, arg, result, &IPlayerPlaylists::get_ItemByName);

    case M::PLAYLIST_GET_NAME:
        return GetText(e, arg, result, &IPlayerPlaylist::get_Name);
    case M::PLAYLIST_PLAY_FIRST_TRACK:
        return Call(e, arg, &IPlayerPlaylist::PlayFirstTrack);
    case M::PLAYLIST_GET_SHUFFLE:
        return GetBool(e, arg, result, &IPlayerPlaylist::get_Shuffle);
    case M::PLAYLIST_PUT_SHUFFLE:
        return PutBool(e, arg, &IPlayerPlaylist::put_Shuffle);
    case M::PLAYLIST_GET_SONG_REPEAT:
        return GetLong(e, arg, result, &IPlayerPlaylist::get_SongRepeat);
    case M::PLAYLIST_PUT_SONG_REPEAT:
        return PutLong(e, arg, &IPlayerPlaylist::put_SongRepeat);
    case M::PLAYLIST_GET_TRACKS:
        return GetObject(e, arg, result, &IPlayerPlaylist::get_Tracks);

    case M::TRACKS_GET_COUNT:
        return GetLong(e, arg, result, &IPlayerTracks::get_Count);
    case M::TRACKS_GET_ITEM:
        return GetObjectByLong(e, arg, result, &IPlayerTracks::get_Item);
    case M::TRACKS_GET_ITEM_BY_NAME:
        return GetObjectByText(e, arg, result, &IPlayerTracks::get_ItemByName);

    case M::TRACK_GET_NAME:
        return GetText(e, arg, result, &IPlayerTrack::get_Name);
    case M::TRACK_GET_ALBUM:
        return GetText(e, arg, result, &IPlayerTrack::get_Album);
    case M::TRACK_GET_ARTIST:
        return GetText(e, arg, result, &IPlayerTrack::get_Artist);
    case M::TRACK_GET_SIZE:
        return GetLong(e, arg, result, &IPlayerTrack::get_Size);
    case M::TRACK_PLAY:
        return Call(e, arg, &IPlayerTrack::Play);

    case M::CREATE_INSTANCE:
    case M::RELEASE:
        break;
    }
    return E_NOTIMPL;
}

namespace {

void AppendFramed(kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments, const wire::Frame& frame,
                  std::vector<std::byte>& output)
{
    const auto* header = reinterpret_cast<const std::byte*>(frame.header.data());
    output.insert(output.end(), header, header + frame.headerBytes);
    for (const auto& segment : segments) {
        const auto* bytes = reinterpret_cast<const std::byte*>(segment.begin());
        output.insert(output.end(), bytes, bytes + segment.size() * sizeof(capnp::word));
    }
}

} // namespace

bool ServerSession::State::Handle(kj::ArrayPtr<const capnp::word> words, std::vector<std::byte>& output)
{
    capnp::FlatArrayMessageReader message(words, wire::ReaderLimits());
    const wire::Request::Reader request = message.getRoot<wire::Request>();
    if (request.getMethod() == M::RELEASE) {
        // A handle released twice is the client's own loss; nothing to answer.
        handles.erase(request.getHandle());
        return true;
    }
    {
        capnp::MallocMessageBuilder reply(kj::arrayPtr(reinterpret_cast<capnp::word*>(scratch.data()), scratch.size()));
        wire::Reply::Builder root = reply.initRoot<wire::Reply>();
        wire::Value::Builder result = root.initResult();
        HRESULT hr = E_FAIL;
        try {
            hr = Dispatch(request, result);
        } catch (const kj::Exception&) {
            throw;
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (const std::exception&) {
            // An object's method threw: the client gets a failure, the server goes on.
            hr = E_UNEXPECTED;
        }
        root.setHr(hr);
        if (FAILED(hr))
            result.setNone();
        const auto segments = reply.getSegmentsForOutput();
        wire::Frame frame;
        if (wire::MakeFrame(segments, frame)) {
            AppendFramed(segments, frame, output);
            return true;
        }
    }
    // Too large to send: a failure instead.
    capnp::MallocMessageBuilder reply(kj::arrayPtr(reinterpret_cast<capnp::word*>(scratch.data()), scratch.size()));
    wire::Reply::Builder root = reply.initRoot<wire::Reply>();
    root.setHr(E_OUTOFMEMORY);
    root.initResult().setNone();
    const auto segments = reply.getSegmentsForOutput();
    wire::Frame frame;
    wire::MakeFrame(segments, frame);
    AppendFramed(segments, frame, output);
    return true;
}

ServerSession::ServerSession(REFCLSID clsid, IClassFactory* factory) : state_(std::make_unique<State>())
{
    state_->clsid = clsid;
    if (factory)
        factory->AddRef();
    state_->factory.reset(factory);
}

ServerSession::~ServerSession() = default;

std::size_t ServerSession::HandleCount() const { return state_->handles.size(); }

void ServerSession::SetBudget(BufferBudget* budget)
{
    State& s = *state_;
    s.Charge(kReceiveRoom);
    s.budget = budget;
    s.Charge(s.Capacity());
}

void ServerSession::SetOutputLimit(std::size_t bytes) { state_->outputLimit = bytes; }

bool ServerSession::AwaitingRest() const
{
    const State& s = *state_;
    const std::size_t front = s.FrontSize();
    return s.used != 0 && front != wire::kBadFrame && (front == 0 || s.used < front);
}

bool ServerSession::RequestsWaiting() const
{
    const State& s = *state_;
    const std::size_t front = s.FrontSize();
    return front != 0 && front != wire::kBadFrame && s.used >= front;
}

std::uint64_t ServerSession::MessagesTaken() const { return state_->taken; }

std::span<std::byte> ServerSession::InputSpace()
{
    State& s = *state_;
    // A message waiting to complete may need room up to the largest message.
    const std::size_t want = s.Wanted();
    if (want > s.Capacity()) {
        const std::size_t words = (want + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
        if (!s.Charge(words * sizeof(std::uint64_t)))
            return {};
        s.input.resize(words);
    }
    return {reinterpret_cast<std::byte*>(s.Bytes()) + s.used, s.Capacity() - s.used};
}

bool ServerSession::Received(std::size_t count, std::vector<std::byte>& output)
{
    State& s = *state_;
    s.used += std::min(count, s.Capacity() - s.used);
    std::size_t offset = 0;
    bool intact = true;
    try {
        while (intact && output.size() < s.outputLimit) {
            const std::size_t size = wire::FramedSize(s.Bytes() + offset, s.used - offset);
            if (size == wire::kBadFrame) {
                intact = false;
                break;
            }
            if (size == 0 || s.used - offset < size)
                break;
            const auto* words = reinterpret_cast<const capnp::word*>(s.Bytes() + offset);
            intact = s.Handle(kj::arrayPtr(words, size / sizeof(capnp::word)), output);
            offset += size;
            ++s.taken;
        }
    } catch (const kj::Exception&) {
        // A message that does not decode: nothing after it can be trusted either.
        intact = false;
    }
    if (!intact)
        return false;
    if (offset != 0) {
        std::memmove(s.Bytes(), s.Bytes() + offset, s.used - offset);
        s.used -= offset;
    }
    // The room a large request took goes back once it ran.
    if (s.Capacity() > kReceiveRoom && s.Wanted() <= kReceiveRoom) {
        s.input.resize(kReceiveRoom / sizeof(std::uint64_t));
        s.input.shrink_to_fit();
        s.Charge(s.Capacity());
    }
    return true;
}

bool ServerSession::Feed(std::span<const std::byte> bytes, std::vector<std::byte>& output)
{
    while (!bytes.empty()) {
        const std::span<std::byte> space = InputSpace();
        if (space.empty())
            return false;
        const std::size_t count = std::min(space.size(), bytes.size());
        std::memcpy(space.data(), bytes.data(), count);
        if (!Received(count, output))
            return false;
        bytes = bytes.subspan(count);
    }
    return true;
}

} // namespace com
