#pragma once
// The scope-bound holder of one interface reference.

#include <sdk/IPMUnknown.h>

#include <utility>

template <class T>
class InterfacePtr {
public:
    InterfacePtr() = default;

    /** Adopts `p`, which already carries a reference for the holder. */
    explicit InterfacePtr(T* p) : p_(p) {}

    /** Queries `from` for `iid` (by default T's own interface ID). */
    InterfacePtr(const IPMUnknown* from, PMIID iid) : p_(Query(from, iid)) {}
    explicit InterfacePtr(const IPMUnknown* from) : p_(Query(from, PMIID{T::kDefaultIID})) {}

    InterfacePtr(const InterfacePtr&) = delete;
    InterfacePtr& operator=(const InterfacePtr&) = delete;
    InterfacePtr(InterfacePtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    InterfacePtr& operator=(InterfacePtr&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.p_, nullptr));
        return *this;
    }
    ~InterfacePtr() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    operator T*() const { return p_; }

    /** Gives the reference up: the caller releases it. */
    T* detach() { return std::exchange(p_, nullptr); }

    /** Releases the held reference and adopts `p`. */
    void reset(T* p = nullptr)
    {
        T* old = std::exchange(p_, p);
        if (old)
            old->Release();
    }

private:
    static T* Query(const IPMUnknown* from, PMIID iid)
    {
        return from ? static_cast<T*>(from->QueryInterface(iid)) : nullptr;
    }

    T* p_ = nullptr;
};
