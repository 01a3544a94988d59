#pragma once
// Owns one COM interface reference and releases it on every path.

#include <com/IUnknown.h>

#include <type_traits>
#include <utility>

namespace com {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    /** Adopts `p`, which carries a reference for the holder. */
    explicit ComPtr(T* p) : p_(p) {}
    ComPtr(const ComPtr& other) : p_(other.p_)
    {
        if (p_)
            p_->AddRef();
    }
    ComPtr& operator=(const ComPtr& other)
    {
        ComPtr copy(other);
        swap(copy);
        return *this;
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    /** Takes over the reference of a holder of a derived object (an object as one of its interfaces). */
    template <class U>
        requires std::is_convertible_v<U*, T*>
    ComPtr(ComPtr<U>&& other) noexcept : p_(other.detach())
    {
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    /** For out-parameters: releases what is held and hands out the slot. */
    T** out()
    {
        reset();
        return &p_;
    }
    void** out_void() { return reinterpret_cast<void**>(out()); }
    /** Gives the reference up: the caller releases it. */
    T* detach() { return std::exchange(p_, nullptr); }
    void reset(T* p = nullptr)
    {
        if (T* old = std::exchange(p_, p))
            old->Release();
    }
    void swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

private:
    T* p_ = nullptr;
};

} // namespace com
