#pragma once
// The one base of the COM objects made in this process (the player's objects,
// their decorators, the proxies of remote objects, the tests' players):
// QueryInterface for IUnknown and the object's own interface, a reference
// count that is checked against going below zero, and a count of the live
// objects of its kind. An object starts with one reference, its creator's,
// and deletes itself at its last Release; MakeObject is where one is
// allocated. An object is used on one thread at a time; a live count may be
// read from any thread.

#include <com/ComPtr.h>
#include <com/IUnknown.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

namespace com {

/** The number of live objects of one kind. */
using LiveCount = std::atomic<std::size_t>;

/**
 * Ends the process, saying so on stderr: an object of interface `iid` was
 * released with no reference left (released once more than it was referenced,
 * or released again while its last release destroys it).
 */
[[noreturn]] void ReleasedBelowZero(REFIID iid);

template <class Interface>
class ComObject : public Interface {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) final
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == InterfaceID<Interface>::value) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return QueryOther(iid, object);
    }
    ULONG AddRef() final { return ++references_; }
    ULONG Release() final
    {
        if (references_ == 0)
            ReleasedBelowZero(InterfaceID<Interface>::value);
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    /** One reference, for the creator; counted in `live` (when given) until destroyed. */
    explicit ComObject(LiveCount* live = nullptr) : live_(live)
    {
        if (live_)
            ++*live_;
    }
    virtual ~ComObject()
    {
        if (live_)
            --*live_;
    }

    /** Any other interface asked for (`*object` is null): E_NOINTERFACE unless the object answers it. */
    virtual HRESULT QueryOther(REFIID, void**) { return E_NOINTERFACE; }

private:
    ULONG references_ = 1;
    LiveCount* const live_;
};

/** A new object holding its first reference; null when memory runs out. */
template <class Object, class... Args>
ComPtr<Object> MakeObject(Args&&... args)
{
    return ComPtr<Object>(new (std::nothrow) Object(std::forward<Args>(args)...));
}

/** Gives the reference `object` holds to an out-parameter: S_OK, or E_OUTOFMEMORY when there is no object. */
template <class Interface, class Object>
HRESULT HandOut(ComPtr<Object> object, Interface** out)
{
    *out = object.detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace com
