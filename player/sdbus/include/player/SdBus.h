#pragma once
// Holders of sd-bus's objects: each owns one reference (or, for an error, its
// strings) and gives it up on every path. Whoever holds one uses it on one
// thread only, as sd-bus wants. Shared by jukebox's two sides of the bus: its
// MPRIS backend (a client of players) and its publication (a player).

#include <systemd/sd-bus.h>

#include <memory>
#include <string>

namespace player::bus {

struct BusUnref {
    // Not flushed: a bus that stopped reading must not hold up whoever lets go.
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
struct CredsUnref {
    void operator()(sd_bus_creds* creds) const { sd_bus_creds_unref(creds); }
};

/** A connection to a bus; closed when let go. */
using Bus = std::unique_ptr<sd_bus, BusUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;
/** A registration (an object's vtable, a filter): undone when let go, before its bus is. */
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;
using Creds = std::unique_ptr<sd_bus_creds, CredsUnref>;

/**
 * Where an sd-bus call writes the reference it hands out: `holder` takes it
 * over (letting go of what it held) at the end of the full expression, as in
 * `sd_bus_call(bus, call, usec, error.get(), Out(reply))`.
 */
template <class T, class Unref>
class OutRef {
public:
    explicit OutRef(std::unique_ptr<T, Unref>& holder) : holder_(holder) {}
    OutRef(const OutRef&) = delete;
    OutRef& operator=(const OutRef&) = delete;
    ~OutRef() { holder_.reset(raw_); }
    operator T**() { return &raw_; }

private:
    std::unique_ptr<T, Unref>& holder_;
    T* raw_ = nullptr;
};

template <class T, class Unref>
OutRef<T, Unref> Out(std::unique_ptr<T, Unref>& holder)
{
    return OutRef<T, Unref>(holder);
}

/** An error a call filled in; freed with its holder. */
class Error {
public:
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { sd_bus_error_free(&error_); }

    sd_bus_error* get() { return &error_; }
    bool IsSet() const { return sd_bus_error_is_set(&error_) != 0; }
    /** The D-Bus error name ("org.freedesktop.DBus.Error.ServiceUnknown"); empty when none is set. */
    std::string Name() const { return error_.name ? error_.name : ""; }
    bool Is(const char* name) const { return sd_bus_error_has_name(&error_, name) != 0; }
    /** Its message, else its name, else `fallback`. */
    std::string Text(const std::string& fallback) const
    {
        if (error_.message && *error_.message)
            return error_.message;
        if (error_.name && *error_.name)
            return error_.name;
        return fallback;
    }

private:
    sd_bus_error error_{nullptr, nullptr, 0};
};

} // namespace player::bus
