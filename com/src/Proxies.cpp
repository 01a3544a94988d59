/*
 * Turns calls on interface pointers held by a client into requests on a shared connection, and
 * turns handles in the replies into further pointers. CreateRemoteInstance yields the first proxy;
 * from then on a method call passes through ProxyCore to the free Invoke, which marshals the
 * argument, waits for the reply and unpacks the result. Object results come back through
 * ClientContext::Adopt and MakeProxy, so one proxy can produce others on the same connection. Each
 * proxy shares ownership of that connection and gives its handle back when it is destroyed, unless
 * it was the last owner.
 */
#include "Proxies.h"

#include "Marshal.h"

#include <com/BSTR.h>
#include <com/ComObject.h>
#include <com/PlayerAutomation.h>

#include <type_traits>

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

private:
    std::shared_ptr<Connection> connection_;
    std::uint32_t handle_;
};

template <class I>
class ProxyBase : public ComObject<I> {
public:
    ProxyBase(std::shared_ptr<Connection> connection, std::uint32_t handle)
        : ComObject<I>(&gLiveProxies), core_(std::move(connection), handle)
    {
    }

protected:
    /** Interfaces beyond its own are the server's to answer. */
    HRESULT QueryOther(REFIID iid, void** object) override { return core_.Query(iid, object); }

    ProxyCore core_;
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

// One macro for each shape of method, by argument and result. The slot is what travels as the
// method number; `wire` and `access` are accepted but not used here.
#define COM_PROXY_CALL(slot, wire, name, access) \
    HRESULT name() override { return core_.Invoke(slot, None{}, kNoOut); }
#define COM_PROXY_CALL_OUT(slot, wire, name, access, Out) \
    HRESULT name(Out* out) override { return core_.Invoke(slot, None{}, out); }
#define COM_PROXY_CALL_IN(slot, wire, name, access, In) \
    HRESULT name(In value) override { return core_.Invoke(slot, value, kNoOut); }
#define COM_PROXY_CALL_IN_OUT(slot, wire, name, access, In, Out) \
    HRESULT name(In value, Out* out) override { return core_.Invoke(slot, value, out); }
#define COM_PROXY(Interface, METHODS)                                                         \
    template <>                                                                               \
    class Proxy<Interface> final : public ProxyBase<Interface> {                              \
    public:                                                                                   \
        using ProxyBase::ProxyBase;                                                           \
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
