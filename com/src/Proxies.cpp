#include "Proxies.h"

#include "Marshal.h"
#include "ReadAhead.h"

#include <com/BSTR.h>
#include <com/ComObject.h>
#include <com/PlayerAutomation.h>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

namespace com {

namespace {
LiveCount gLiveProxies{0};
} // namespace

std::size_t LiveProxyCount() { return gLiveProxies.load(); }

namespace remote {

namespace {

using wire::Marshal;

// Declared ahead because ClientContext needs it, while its body needs the Proxy classes further
// down.
template <class I>
HRESULT MakeProxy(const std::shared_ptr<Connection>& connection, std::uint32_t handle, ComPtr<I>& proxy);

/** A client's side of the traits: each handle it takes becomes a new proxy on the connection. */
struct ClientContext {
    // A reference, so a context adds nothing to the use count that ~ProxyCore looks at.
    const std::shared_ptr<Connection>& connection;

    template <class I>
    HRESULT Adopt(std::uint32_t handle, ComPtr<I>& proxy)
    {
        return MakeProxy(connection, handle, proxy);
    }
};

/**
 * Makes one call: the out-value cleared first and set only on success. With
 * `kObjectRequired` (QueryInterface, CreateInstance) success must come with an
 * object.
 */
template <bool kObjectRequired = false, class In, class Out>
HRESULT Invoke(const std::shared_ptr<Connection>& connection, std::uint32_t handle, std::uint16_t method,
               const In& in, Out* out, const GUID* clsid = nullptr)
{
    // None as the result type marks a method without an out-parameter: a null `out` is then
    // accepted and nothing is stored.
    constexpr bool kAnswers = !std::is_same_v<Out, None>;
    if constexpr (kAnswers) {
        if (!out)
            return E_POINTER;
        *out = Out{};
    }
    // Checked before anything is sent, so an argument that does not fit never reaches the
    // connection.
    if (!Marshal<In>::Fits(in))
        return E_INVALIDARG;
    ClientContext context{connection};
    return connection->Call(
        handle, method,
        [&](wire::Request::Builder request) {
            Marshal<In>::Put(request.initArg(), in, context);
            if (clsid)
                wire::SetGuid(request.initClsid(), *clsid);
        },
        [&](wire::Reply::Reader reply) {
            const HRESULT hr = reply.getHr();
            if (FAILED(hr))
                return hr;
            // The result goes into a local first, so that a failure below leaves `*out` cleared.
            typename Marshal<Out>::Held held{};
            const HRESULT taken = Marshal<Out>::Take(reply.getResult(), held, context);
            // A result that does not decode fails the whole connection; another failure of Take
            // ends only this call.
            if (taken == wire::kMalformed)
                return connection->Fail(RPC_E_DISCONNECTED);
            if (FAILED(taken))
                return taken;
            if constexpr (kObjectRequired) {
                if (!Marshal<Out>::View(held))
                    return connection->Fail(RPC_E_DISCONNECTED);
            }
            if constexpr (kAnswers)
                *out = Marshal<Out>::Give(held);
            // The server's own code is passed on, so a success other than S_OK, such as S_FALSE,
            // reaches the caller.
            return hr;
        });
}

/** QueryInterface or CreateInstance: the interface `iid` as a new proxy in `*object`. */
HRESULT Produce(const std::shared_ptr<Connection>& connection, std::uint32_t handle, wire::Method method, REFIID iid,
                void** object, const GUID* clsid = nullptr)
{
    *object = nullptr;
    // An interface without a wire kind is refused here, without asking the server.
    const auto kind = wire::KindOfIID(iid);
    if (!kind)
        return E_NOINTERFACE;
    // The lambda uses `kindOf` for its type alone: it turns the run-time kind into the interface
    // type that Invoke needs.
    return wire::VisitKind(*kind, [&](auto* kindOf) {
        std::remove_pointer_t<decltype(kindOf)>* produced = nullptr;
        const HRESULT hr = Invoke<true>(connection, handle, method, iid, &produced, clsid);
        *object = produced;
        return hr;
    });
}

/** What every proxy holds: its connection and its handle, given back when the proxy goes. */
class ProxyCore {
public:
    ProxyCore(std::shared_ptr<Connection> connection, std::uint32_t handle)
        : connection_(std::move(connection)), handle_(handle)
    {
    }
    // A copy would give the same handle back twice.
    ProxyCore(const ProxyCore&) = delete;
    ProxyCore& operator=(const ProxyCore&) = delete;
    // With two proxies as the only owners, the first to go sees a count of 2 and releases its
    // handle; the second sees 1 and sends nothing.
    ~ProxyCore()
    {
        // The last proxy of a tree just closes the connection, which drops every handle.
        if (connection_.use_count() > 1)
            connection_->ReleaseHandle(handle_);
    }

    template <class In, class Out>
    HRESULT Invoke(std::uint16_t slot, const In& in, Out* out)
    {
        // The qualification is needed because this member hides the free function of the same
        // name.
        return remote::Invoke(connection_, handle_, slot, in, out);
    }
    HRESULT Query(REFIID iid, void** object) { return Produce(connection_, handle_, wire::QUERY_INTERFACE, iid, object); }

    const std::shared_ptr<Connection>& Link() const { return connection_; }
    std::uint32_t Handle() const { return handle_; }

private:
    std::shared_ptr<Connection> connection_;
    std::uint32_t handle_;
};

/** The first item-by-index call among `List`'s rows; void when there is none. */
template <class List>
struct FirstItemCall {
    using Type = void;
};
template <class Row, class... Rows>
struct FirstItemCall<MethodList<Row, Rows...>> {
    using Type = std::conditional_t<wire::kItemByIndex<Row>, Row, typename FirstItemCall<MethodList<Rows...>>::Type>;
};

/** The items a collection proxy read ahead, for the item-by-index call `Row`. */
template <class Row>
struct AheadItems {
    using Item = wire::ItemOf<Row>;
    struct Entry {
        /** 0 once taken by a call. */
        std::uint32_t handle = 0;
        wire::ReadValues<Item> reads;
    };
    /** ahead[k] is item first + k. */
    std::vector<Entry> ahead;
    LONG first = 0;
    std::size_t untaken = 0;
    /** The window of the next read-ahead: 0 until calls go from one index to the next. */
    std::size_t window = 0;
    LONG lastAsked = 0;
    /** The connection's generation when lastAsked was asked: a change in between starts a new run. */
    std::uint64_t askedGeneration = 0;
    bool asked = false;
};
template <>
struct AheadItems<void> {};

/** The first window once calls go item after item, and the largest it grows to (doubling each time). */
constexpr std::size_t kFirstWindow = 8;
constexpr std::size_t kLargestWindow = 256;

template <class I>
class ProxyBase : public ComObject<I>, private ReadAheadHolder {
public:
    ProxyBase(std::shared_ptr<Connection> connection, std::uint32_t handle)
        : ComObject<I>(&gLiveProxies), core_(std::move(connection), handle)
    {
    }
    ~ProxyBase() override
    {
        if constexpr (kCollects)
            DropItems();
    }

    /** Answers `I`'s reads from `reads` while the player does not change (a generation of the connection). */
    void KeepReads(wire::ReadValues<I>&& reads)
    {
        reads_ = std::move(reads);
        readsGeneration_ = core_.Link()->Generation();
        hasReads_ = true;
    }

protected:
    /** Interfaces beyond its own are the server's to answer. */
    HRESULT QueryOther(REFIID iid, void** object) override { return core_.Query(iid, object); }

    /** Calls the described method `Row`: from what was read ahead where that holds, else across. */
    template <class Row, class In, class Out>
    HRESULT Call(const In& in, Out* out)
    {
        if constexpr (Row::access == Access::Changes)
            core_.Link()->Changing();
        if constexpr (wire::kIsRead<I, Row>) {
            if (out && FromReads<Row>(out))
                return S_OK;
        }
        if constexpr (std::is_same_v<Row, ItemRow>)
            return ItemCall(in, out);
        else
            return core_.Invoke(Row::slot, in, out);
    }

    ProxyCore core_;

private:
    using ItemRow = typename FirstItemCall<typename wire::MethodsOf<I>::Type>::Type;
    static constexpr bool kCollects = !std::is_void_v<ItemRow>;

    /** Copies read `Row`'s value into `out` when it was read ahead and still holds. */
    template <class Row, class Out>
    bool FromReads(Out* out)
    {
        if (!hasReads_ || readsGeneration_ != core_.Link()->Generation())
            return false;
        const auto& one = std::get<wire::kReadPlace<I, Row>>(reads_);
        if (one.hr != S_OK)
            return false;
        if constexpr (std::is_same_v<Out, BSTR>) {
            if (!one.value.get()) {
                *out = nullptr;
                return true;
            }
            *out = SysAllocStringLen(one.value.get(), SysStringLen(one.value.get()));
            return *out != nullptr;
        } else {
            *out = one.value;
            return true;
        }
    }

    void DropReadAhead() noexcept override
    {
        if constexpr (kCollects)
            DropItems();
    }

    /** Releases the items read ahead that no call took. */
    void DropItems() noexcept
    {
        if constexpr (kCollects) {
            if (items_.untaken != 0) {
                for (const auto& entry : items_.ahead)
                    if (entry.handle != 0)
                        core_.Link()->ReleaseHandle(entry.handle);
                core_.Link()->Unhold(this);
            }
            items_.ahead.clear();
            items_.untaken = 0;
        }
    }

    template <class Item>
    HRESULT ItemCall(LONG index, Item** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        auto& items = items_;
        const std::shared_ptr<Connection>& connection = core_.Link();
        if (items.untaken != 0 && index >= items.first && std::size_t(index - items.first) < items.ahead.size() &&
            items.ahead[std::size_t(index - items.first)].handle != 0) {
            auto& entry = items.ahead[std::size_t(index - items.first)];
            const std::uint32_t handle = std::exchange(entry.handle, 0);
            ComPtr<Item> proxy;
            const HRESULT made = MakeProxy(connection, handle, proxy);
            if (SUCCEEDED(made))
                static_cast<ProxyBase<Item>*>(proxy.get())->KeepReads(std::move(entry.reads));
            if (--items.untaken == 0) {
                items.ahead.clear();
                connection->Unhold(this);
            }
            items.lastAsked = index;
            *out = proxy.detach();
            return made;
        }
        // A run of calls, one index after the other with no change in between, reads ahead more and more.
        const bool next = items.asked && items.askedGeneration == connection->Generation() &&
                          items.lastAsked != std::numeric_limits<LONG>::max() && index == items.lastAsked + 1;
        items.window = next ? std::clamp(items.window * 2, kFirstWindow, kLargestWindow) : 0;
        items.asked = true;
        items.lastAsked = index;
        items.askedGeneration = connection->Generation();
        if (items.window == 0)
            return core_.Invoke(ItemRow::slot, index, out);
        // One run of items at a time: what the last one left is given back.
        DropItems();
        return Ahead(index, out);
    }

    /** The item-by-index call for `index`, asking for the window of items after it too. */
    template <class Item>
    HRESULT Ahead(LONG index, Item** out)
    {
        auto& items = items_;
        const std::shared_ptr<Connection>& connection = core_.Link();
        ClientContext context{connection};
        const std::size_t window = items.window;
        return connection->Call(
            core_.Handle(), ItemRow::slot,
            [&](wire::Request::Builder request) {
                wire::Marshal<LONG>::Put(request.initArg(), index, context);
                request.setAhead(std::uint16_t(window));
            },
            [&](wire::Reply::Reader reply) {
                const HRESULT hr = reply.getHr();
                if (FAILED(hr))
                    return hr;
                ComPtr<Item> asked;
                const HRESULT taken = wire::Marshal<Item*>::Take(reply.getResult(), asked, context);
                if (taken == wire::kMalformed)
                    return connection->Fail(RPC_E_DISCONNECTED);
                if (FAILED(taken))
                    return taken;
                if (asked && reply.hasReads()) {
                    wire::ReadValues<Item> reads;
                    if (wire::TakeReads<Item>(reply.getReads(), reads, context) != S_OK)
                        return connection->Fail(RPC_E_DISCONNECTED);
                    static_cast<ProxyBase<Item>*>(asked.get())->KeepReads(std::move(reads));
                }
                const auto following = reply.getFollowing();
                if (following.size() == 0) {
                    *out = asked.detach();
                    return hr;
                }
                // Items after the last index there can be, or after no item, are not answers to this request.
                if (following.size() > window || !asked || index == std::numeric_limits<LONG>::max() ||
                    following.size() > std::size_t(std::numeric_limits<LONG>::max() - index))
                    return connection->Fail(RPC_E_DISCONNECTED);
                items.ahead.resize(following.size());
                items.first = index + 1;
                for (capnp::uint i = 0; i < following.size(); ++i) {
                    const wire::Item::Reader item = following[i];
                    auto& entry = items.ahead[i];
                    if (item.getObject() == 0 ||
                        wire::TakeReads<Item>(item.getReads(), entry.reads, context) != S_OK) {
                        items.ahead.clear();
                        return connection->Fail(RPC_E_DISCONNECTED);
                    }
                    entry.handle = item.getObject();
                }
                items.untaken = items.ahead.size();
                if (items.untaken != 0)
                    connection->Hold(this);
                *out = asked.detach();
                return hr;
            });
    }

    wire::ReadValues<I> reads_{};
    std::uint64_t readsGeneration_ = 0;
    bool hasReads_ = false;
    AheadItems<ItemRow> items_;
};

// A typed null, from which Invoke deduces None as the result type.
constexpr None* kNoOut = nullptr;

/** The proxy of each interface that crosses: each described method one call. */
template <class I>
class Proxy;

template <>
class Proxy<IUnknown> final : public ProxyBase<IUnknown> {
public:
    using ProxyBase::ProxyBase;
};

#define COM_PROXY_CALL(slot, wire, name, access) \
    HRESULT name() override { return Call<Row<slot>>(None{}, kNoOut); }
#define COM_PROXY_CALL_OUT(slot, wire, name, access, Out) \
    HRESULT name(Out* out) override { return Call<Row<slot>>(None{}, out); }
#define COM_PROXY_CALL_IN(slot, wire, name, access, In) \
    HRESULT name(In value) override { return Call<Row<slot>>(value, kNoOut); }
#define COM_PROXY_CALL_IN_OUT(slot, wire, name, access, In, Out) \
    HRESULT name(In value, Out* out) override { return Call<Row<slot>>(value, out); }
#define COM_PROXY(Interface, METHODS)                                                         \
    template <>                                                                               \
    class Proxy<Interface> final : public ProxyBase<Interface> {                              \
    public:                                                                                   \
        using ProxyBase::ProxyBase;                                                           \
                                                                                              \
    private:                                                                                  \
        template <std::uint16_t Slot>                                                         \
        using Row = wire::RowOf<Interface, Slot>;                                             \
                                                                                              \
    public:                                                                                   \
        METHODS(COM_PROXY_CALL, COM_PROXY_CALL_OUT, COM_PROXY_CALL_IN, COM_PROXY_CALL_IN_OUT) \
    };
// Makes one Proxy specialization per listed interface. MakeProxy does not compile for an interface
// that has none.
PLAYER_INTERFACES(COM_PROXY)
#undef COM_PROXY
#undef COM_PROXY_CALL_IN_OUT
#undef COM_PROXY_CALL_IN
#undef COM_PROXY_CALL_OUT
#undef COM_PROXY_CALL

template <class I>
HRESULT MakeProxy(const std::shared_ptr<Connection>& connection, std::uint32_t handle, ComPtr<I>& proxy)
{
    proxy = MakeObject<Proxy<I>>(connection, handle);
    if (proxy)
        return S_OK;
    // The server holds a reference for a handle nobody will use.
    connection->ReleaseHandle(handle);
    return E_OUTOFMEMORY;
}

} // namespace

HRESULT CreateRemoteInstance(const std::shared_ptr<Connection>& connection, REFCLSID clsid, REFIID iid,
                             void** object)
{
    if (!object)
        return E_POINTER;
    // Handle 0 addresses the server itself: the session takes CREATE_INSTANCE on no other handle
    // and never hands out 0.
    return Produce(connection, 0, wire::CREATE_INSTANCE, iid, object, &clsid);
}

} // namespace remote
} // namespace com
