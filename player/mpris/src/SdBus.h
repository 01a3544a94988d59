#pragma once
// Scope-bound holders for what sd-bus hands out: a bus connection, a message,
// a slot (a match or a pending call) and an error. Each releases what it holds
// on every path; moving hands it on. Thread: whichever uses the bus.

#include <systemd/sd-bus.h>

#include <string>
#include <utility>

namespace player::sdbus {

/** Holds one reference of an sd-bus object, dropped with `Unref`. */
template <class T, T* (*Unref)(T*)>
class Ref {
public:
    Ref() = default;
    /** Takes over the reference `object` carries (as sd-bus's constructors hand it out). */
    explicit Ref(T* object) : object_(object) {}
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    /** Drops the reference held and takes over `object`'s. */
    void reset(T* object = nullptr)
    {
        if (object_)
            Unref(object_);
        object_ = object;
    }
    /** Where an sd-bus call writes the reference it hands out; drops the one held first. */
    T** out()
    {
        reset();
        return &object_;
    }

private:
    T* object_ = nullptr;
};

/** A bus connection; flushed and closed when the last reference goes. */
using Bus = Ref<sd_bus, sd_bus_flush_close_unref>;
using Message = Ref<sd_bus_message, sd_bus_message_unref>;
/** A match or a pending call: dropping it ends it. */
using Slot = Ref<sd_bus_slot, sd_bus_slot_unref>;

/** The error a call filled in, freed at the end of the scope. */
class BusError {
public:
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd_bus_error_free(&error_); }

    sd_bus_error* get() { return &error_; }
    bool IsSet() const { return sd_bus_error_is_set(&error_) != 0; }
    /** The D-Bus error name ("org.freedesktop.DBus.Error.ServiceUnknown"); empty when none is set. */
    std::string Name() const { return error_.name ? error_.name : ""; }
    std::string What() const { return error_.message ? error_.message : Name(); }
    bool Is(const char* name) const { return sd_bus_error_has_name(&error_, name) != 0; }

private:
    /** SD_BUS_ERROR_NULL, spelt without its C compound literal. */
    sd_bus_error error_{nullptr, nullptr, 0};
};

} // namespace player::sdbus
