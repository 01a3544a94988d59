#pragma once
// How a value of each kind crosses in a wire::Value: one trait per kind, the
// same rules on both ends. The client puts arguments and takes results; the
// server takes arguments and puts results.
//
// Marshal<T>, for T a kind (None, LONG, VARIANT_BOOL, BSTR, an interface
// pointer, and the runtime's IID):
//   Held          holds a value taken from a message: the server's argument
//                 while the call runs, or any out-value until it is handed on
//   Slot(held)    the out-slot for a call that answers into `held`
//   View(held)    the value `held` holds, ownership kept
//   Give(held)    the value `held` holds, ownership given to the caller (of a
//                 kind that is a result)
//   Fits(value)   whether the value leaves a message room for what goes
//                 around it (a client refuses such an argument with
//                 E_INVALIDARG, a server such a result with E_OUTOFMEMORY)
//   Put(out, value, context)  writes the value; S_OK or a failure
//   Take(in, held, context)   reads a value into `held`: S_OK, kMalformed when
//                 `in` is not of this kind, or a failure
// The context knows the handles: the server's session hands out a handle for
// an object it puts (HandOut), the client's makes a proxy for a handle it
// takes (Adopt).

#include "Wire.h"

#include <com/BSTR.h>
#include <com/ComPtr.h>

#include <cstring>
#include <new>
#include <type_traits>

namespace com::wire {

/** What Take answers for a value of another kind: the message is not what the method takes or gives. */
inline constexpr HRESULT kMalformed = RPC_E_DISCONNECTED;

/** The most bytes a text may take: a message's limit less room for the request or reply around it. */
inline constexpr std::size_t kMaxTextBytes = kMaxMessageBytes - 1024;

template <class T>
struct Marshal;

template <>
struct Marshal<None> {
    using Held = None;
    static None* Slot(Held&) { return nullptr; }
    static None View(const Held&) { return {}; }
    static bool Fits(None) { return true; }
    template <class Context>
    static HRESULT Put(Value::Builder out, None, Context&)
    {
        out.setNone();
        return S_OK;
    }
    template <class Context>
    static HRESULT Take(Value::Reader in, Held&, Context&)
    {
        return in.isNone() ? S_OK : kMalformed;
    }
};

template <>
struct Marshal<LONG> {
    using Held = LONG;
    static LONG* Slot(Held& held) { return &held; }
    static LONG View(const Held& held) { return held; }
    static LONG Give(Held& held) { return held; }
    static bool Fits(LONG) { return true; }
    template <class Context>
    static HRESULT Put(Value::Builder out, LONG value, Context&)
    {
        out.setLong(value);
        return S_OK;
    }
    template <class Context>
    static HRESULT Take(Value::Reader in, Held& held, Context&)
    {
        if (!in.isLong())
            return kMalformed;
        held = in.getLong();
        return S_OK;
    }
};

/** Crosses as the exact 16-bit value, whatever it is. */
template <>
struct Marshal<VARIANT_BOOL> {
    using Held = VARIANT_BOOL;
    static VARIANT_BOOL* Slot(Held& held) { return &held; }
    static VARIANT_BOOL View(const Held& held) { return held; }
    static VARIANT_BOOL Give(Held& held) { return held; }
    static bool Fits(VARIANT_BOOL) { return true; }
    template <class Context>
    static HRESULT Put(Value::Builder out, VARIANT_BOOL value, Context&)
    {
        out.setVariantBool(value);
        return S_OK;
    }
    template <class Context>
    static HRESULT Take(Value::Reader in, Held& held, Context&)
    {
        if (!in.isVariantBool())
            return kMalformed;
        held = in.getVariantBool();
        return S_OK;
    }
};

/** Crosses as its UTF-16 units, exactly (embedded NULs, lone surrogates); the null BSTR stays null. */
template <>
struct Marshal<BSTR> {
    using Held = BString;
    static BSTR* Slot(Held& held) { return held.out(); }
    static BSTR View(const Held& held) { return held.get(); }
    static BSTR Give(Held& held) { return held.detach(); }
    static bool Fits(BSTR text) { return std::size_t(SysStringLen(text)) * sizeof(OLECHAR) <= kMaxTextBytes; }
    template <class Context>
    static HRESULT Put(Value::Builder out, BSTR text, Context&)
    {
        if (!text)
            out.setNullText();
        else
            out.setText(kj::arrayPtr(reinterpret_cast<const kj::byte*>(text), SysStringLen(text) * sizeof(OLECHAR)));
        return S_OK;
    }
    template <class Context>
    static HRESULT Take(Value::Reader in, Held& held, Context&)
    {
        if (in.isNullText()) {
            held.reset();
            return S_OK;
        }
        if (!in.isText())
            return kMalformed;
        const capnp::Data::Reader units = in.getText();
        if (units.size() % sizeof(OLECHAR) != 0)
            return kMalformed;
        held.reset(SysAllocStringLen(nullptr, UINT(units.size() / sizeof(OLECHAR))));
        if (!held.get())
            return E_OUTOFMEMORY;
        // An empty text may come as a null list, whose begin() is null.
        if (units.size() != 0)
            std::memcpy(held.get(), units.begin(), units.size());
        return S_OK;
    }
};

/** Crosses as a handle in the server's table (0: null); the taker's proxy holds the reference. */
template <class I>
    requires std::is_base_of_v<IUnknown, I>
struct Marshal<I*> {
    using Held = ComPtr<I>;
    static I** Slot(Held& held) { return held.out(); }
    static I* View(const Held& held) { return held.get(); }
    static I* Give(Held& held) { return held.detach(); }
    static bool Fits(I*) { return true; }
    template <class Context>
    static HRESULT Put(Value::Builder out, I* object, Context& context)
    {
        std::uint32_t handle = 0;
        if (object) {
            object->AddRef();
            handle = context.HandOut(ComPtr<IUnknown>(object), kKindOf<I>);
            if (handle == 0)
                return E_OUTOFMEMORY;
        }
        out.setObject(handle);
        return S_OK;
    }
    template <class Context>
    static HRESULT Take(Value::Reader in, Held& held, Context& context)
    {
        if (!in.isObject())
            return kMalformed;
        const std::uint32_t handle = in.getObject();
        return handle == 0 ? S_OK : context.template Adopt<I>(handle, held);
    }
};

/** The runtime's own argument, of QueryInterface and CreateInstance. */
template <>
struct Marshal<IID> {
    using Held = IID;
    static bool Fits(const IID&) { return true; }
    template <class Context>
    static HRESULT Put(Value::Builder out, const IID& iid, Context&)
    {
        SetGuid(out.initIid(), iid);
        return S_OK;
    }
    template <class Context>
    static HRESULT Take(Value::Reader in, Held& held, Context&)
    {
        if (!in.isIid())
            return kMalformed;
        held = GetGuid(in.getIid());
        return S_OK;
    }
};

} // namespace com::wire
