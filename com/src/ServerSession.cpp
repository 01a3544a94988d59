#include "Marshal.h"
#include "ReadAhead.h"
#include "Wire.h"

#include <com/BSTR.h>
#include <com/ComPtr.h>
#include <com/Remote.h>
#include <com/Server.h>

#include <capnp/serialize.h>
#include <kj/exception.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <type_traits>
#include <unordered_map>

namespace com {

namespace {

using M = wire::Method;

/** The most handles one client may hold. */
constexpr std::size_t kMaxHandles = std::size_t(1) << 16;
/** A session's own input room: requests up to this size take nothing from the budget. */
constexpr std::size_t kReceiveRoom = 4096;
/** The least room offered for the next receive while a request is incomplete. */
constexpr std::size_t kLeastReceive = 512;

/**
 * What an item-by-index call `Row` with `ahead` answers beside its object: the
 * object's reads and the items that follow, with theirs. Every object method
 * runs in Take, before a handle is given out in Put, so that a method that
 * throws leaves no handle behind.
 */
template <class Row>
class Following {
public:
    using Item = wire::ItemOf<Row>;

    /**
     * Reads `asked` and takes the items after `index` that `target` answers with
     * S_OK and an object: at most `ahead`, as many as `room` handles, the
     * text budget and the time budget (from `began`, the asked call's start)
     * allow, none after the first that fails.
     */
    template <class I>
    void Take(I* target, LONG index, Item* asked, std::size_t ahead, std::size_t room,
              std::chrono::steady_clock::time_point began)
    {
        std::size_t textLeft = wire::kAheadTextBytes;
        wire::RunReads<Item>(asked, askedReads_, textLeft);
        room = room > 0 ? room - 1 : 0;
        taken_.reserve(std::min(ahead, room));
        for (std::size_t k = 1; k <= ahead && taken_.size() < room; ++k) {
            if (index > std::numeric_limits<LONG>::max() - LONG(k))
                break;
            // A slow player answers the asked item about as soon as it would have alone.
            if (std::chrono::steady_clock::now() - began >= wire::kAheadTime)
                break;
            Taken item;
            if (CallMethod<Row>(target, LONG(index + LONG(k)), item.object.out()) != S_OK || !item.object)
                break;
            std::size_t left = textLeft;
            wire::RunReads<Item>(item.object.get(), item.reads, left);
            // An item with a read left out for want of room ends them: its reads would have to be asked for.
            bool whole = true;
            wire::EachRead<Item>([&](auto* row, std::size_t) {
                using Read = std::remove_pointer_t<decltype(row)>;
                whole = whole && std::get<wire::kReadPlace<Item, Read>>(item.reads).hr != E_OUTOFMEMORY;
            });
            if (!whole)
                break;
            textLeft = left;
            taken_.push_back(std::move(item));
        }
    }

    /** Writes what Take found into `reply`, each item that follows as a new handle. */
    template <class Context>
    void Put(wire::Reply::Builder reply, Context& context)
    {
        wire::PutReads<Item>(askedReads_, reply.initReads(capnp::uint(wire::kReadCount<Item>)), context);
        auto following = reply.initFollowing(capnp::uint(taken_.size()));
        for (std::size_t i = 0; i < taken_.size(); ++i) {
            wire::Item::Builder out = following[capnp::uint(i)];
            wire::PutReads<Item>(taken_[i].reads, out.initReads(capnp::uint(wire::kReadCount<Item>)), context);
            out.setObject(context.HandOut(ComPtr<IUnknown>(taken_[i].object.detach()), wire::kKindOf<Item>));
        }
    }

private:
    struct Taken {
        ComPtr<Item> object;
        wire::ReadValues<Item> reads;
    };
    wire::ReadValues<Item> askedReads_;
    std::vector<Taken> taken_;
};

/** Runs the described method `Row` of `target` with the request's argument, its result into `reply`. */
template <class Row, class I, class Context>
HRESULT Serve(I* target, wire::Request::Reader request, wire::Reply::Builder reply, Context& context)
{
    using In = wire::Marshal<typename Row::In>;
    using Out = wire::Marshal<typename Row::Out>;
    typename In::Held in{};
    if (const HRESULT taken = In::Take(request.getArg(), in, context); taken != S_OK)
        return taken == wire::kMalformed ? E_INVALIDARG : taken;
    typename Out::Held out{};
    [[maybe_unused]] const auto began = std::chrono::steady_clock::now();
    const HRESULT hr = CallMethod<Row>(target, In::View(in), Out::Slot(out));
    if (FAILED(hr))
        return hr;
    // The reply must fit in a message.
    if (!Out::Fits(Out::View(out)))
        return E_OUTOFMEMORY;
    if constexpr (wire::kItemByIndex<Row>) {
        const std::size_t ahead = std::min<std::size_t>(request.getAhead(), wire::kMaxAhead);
        if (ahead != 0 && hr == S_OK && Out::View(out)) {
            Following<Row> following;
            following.Take(target, In::View(in), Out::View(out), ahead, context.HandleRoom(), began);
            const HRESULT put = Out::Put(reply.getResult(), Out::View(out), context);
            if (FAILED(put))
                return put;
            following.Put(reply, context);
            return hr;
        }
    }
    const HRESULT put = Out::Put(reply.getResult(), Out::View(out), context);
    return FAILED(put) ? put : hr;
}

/** Runs the method of slot `method` among `I`'s; E_NOTIMPL when `I` has none of that slot. */
template <class I, class Context, class... Methods>
HRESULT ServeAmong(MethodList<Methods...>, I* target, std::uint16_t method, wire::Request::Reader request,
                   wire::Reply::Builder reply, Context& context)
{
    HRESULT hr = E_NOTIMPL;
    (void)((method == Methods::slot && (hr = Serve<Methods>(target, request, reply, context), true)) || ...);
    return hr;
}

} // namespace

struct ServerSession::State {
    struct Entry {
        ComPtr<IUnknown> object;
        wire::Kind kind;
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
    HRESULT Dispatch(wire::Request::Reader request, wire::Reply::Builder reply);

    /** How many more handles the table takes. */
    std::size_t HandleRoom() const { return kMaxHandles - std::min(kMaxHandles, handles.size()); }

    /** Gives `object` a new handle, its reference moving into the table; 0 when the table is full. */
    std::uint32_t HandOut(ComPtr<IUnknown> object, wire::Kind kind)
    {
        if (handles.size() >= kMaxHandles)
            return 0;
        while (nextHandle == 0 || handles.count(nextHandle))
            ++nextHandle;
        const std::uint32_t handle = nextHandle++;
        handles.emplace(handle, Entry{std::move(object), kind});
        return handle;
    }

    /** QueryInterface or CreateInstance: the interface asked for, as a new handle. */
    HRESULT Produce(wire::Value::Reader arg, wire::Value::Builder result, IUnknown* source)
    {
        IID iid;
        if (wire::Marshal<IID>::Take(arg, iid, *this) != S_OK)
            return E_INVALIDARG;
        const auto kind = wire::KindOfIID(iid);
        if (!kind)
            return E_NOINTERFACE;
        return wire::VisitKind(*kind, [&](auto* kindOf) {
            using I = std::remove_pointer_t<decltype(kindOf)>;
            ComPtr<I> object;
            const HRESULT hr = source ? source->QueryInterface(iid, object.out_void())
                                      : factory->CreateInstance(nullptr, iid, object.out_void());
            if (FAILED(hr))
                return hr;
            if (!object)
                return E_UNEXPECTED;
            const HRESULT put = wire::Marshal<I*>::Put(result, object.get(), *this);
            return FAILED(put) ? put : hr;
        });
    }
};

HRESULT ServerSession::State::Dispatch(wire::Request::Reader request, wire::Reply::Builder reply)
{
    const wire::Value::Reader arg = request.getArg();
    const wire::Value::Builder result = reply.getResult();
    const std::uint32_t handle = request.getHandle();
    const std::uint16_t method = request.getMethod();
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
    Entry& entry = found->second;
    if (method == M::QUERY_INTERFACE)
        return Produce(arg, result, entry.object.get());
    return wire::VisitKind(entry.kind, [&](auto* kindOf) {
        using I = std::remove_pointer_t<decltype(kindOf)>;
        if constexpr (std::is_same_v<I, IUnknown>) {
            return E_NOTIMPL;
        } else {
            // The table holds each object as the IUnknown of the interface it was handed out as.
            I* target = static_cast<I*>(entry.object.get());
            return ServeAmong(typename Description<I>::Methods{}, target, method, request, reply, *this);
        }
    });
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
    // A handle released twice is the client's own loss; nothing to answer.
    for (const std::uint32_t released : request.getReleased())
        handles.erase(released);
    if (request.getMethod() == M::RELEASE) {
        handles.erase(request.getHandle());
        return true;
    }
    {
        capnp::MallocMessageBuilder reply(kj::arrayPtr(reinterpret_cast<capnp::word*>(scratch.data()), scratch.size()));
        wire::Reply::Builder root = reply.initRoot<wire::Reply>();
        wire::Value::Builder result = root.initResult();
        HRESULT hr = E_FAIL;
        try {
            hr = Dispatch(request, root);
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
