#pragma once
// What the client and server sides share about messages: the stream framing and
// its limits, GUIDs on the wire, the method numbers, and the interfaces that
// can cross.

#include <com/PlayerAutomation.h>

#include <Calls.capnp.h>

#include <capnp/message.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace com::wire {

static_assert(std::endian::native == std::endian::little, "BSTR units cross as little-endian bytes");

/** The largest message either side sends or accepts, framing included. */
inline constexpr std::size_t kMaxMessageBytes = std::size_t(1) << 20;
/** The most segments a message may have. */
inline constexpr std::size_t kMaxSegments = 32;
/** FramedSize's answer for framing that cannot be right or a message over the limit. */
inline constexpr std::size_t kBadFrame = std::numeric_limits<std::size_t>::max();

/**
 * The size in bytes of the framed message at the start of `data`, of which
 * `available` bytes are there: 0 while more bytes are needed to tell, kBadFrame
 * for impossible framing or a message over kMaxMessageBytes.
 */
std::size_t FramedSize(const void* data, std::size_t available);

/** Limits for reading a message that arrived from another process. */
capnp::ReaderOptions ReaderLimits();

/** The framing header of a built message, for writing it with its segments. */
struct Frame {
    std::array<std::uint32_t, kMaxSegments + 2> header{};
    std::size_t headerBytes = 0;
    std::size_t totalBytes = 0;
    std::size_t segmentCount = 0;
};
/** Fills `frame` for `segments`; false when there are too many or the message is over the limit. */
bool MakeFrame(kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments, Frame& frame);

void SetGuid(Guid::Builder out, const GUID& guid);
GUID GetGuid(Guid::Reader in);

/**
 * The method numbers on the wire: the runtime's own three, then the slot of
 * every described method under its wire name (APP_PLAY, TRACK_GET_NAME, ...).
 */
enum Method : std::uint16_t {
    QUERY_INTERFACE = 0,
    CREATE_INSTANCE = 1,
    RELEASE = 2,
#define COM_WIRE_NAME(slot, wire, ...) wire = slot,
#define COM_WIRE_NAMES(Interface, METHODS) METHODS(COM_WIRE_NAME, COM_WIRE_NAME, COM_WIRE_NAME, COM_WIRE_NAME)
    PLAYER_INTERFACES(COM_WIRE_NAMES)
#undef COM_WIRE_NAMES
#undef COM_WIRE_NAME
};

namespace detail {
#define COM_WIRE_SLOT(slot, ...) slot,
#define COM_WIRE_SLOTS(Interface, METHODS) METHODS(COM_WIRE_SLOT, COM_WIRE_SLOT, COM_WIRE_SLOT, COM_WIRE_SLOT)
inline constexpr std::uint16_t kSlots[] = {PLAYER_INTERFACES(COM_WIRE_SLOTS)};
#undef COM_WIRE_SLOTS
#undef COM_WIRE_SLOT

consteval bool SlotsAreTheirOwn()
{
    for (std::size_t i = 0; i < std::size(kSlots); ++i) {
        if (kSlots[i] <= RELEASE)
            return false;
        for (std::size_t j = i + 1; j < std::size(kSlots); ++j)
            if (kSlots[i] == kSlots[j])
                return false;
    }
    return true;
}
static_assert(SlotsAreTheirOwn(), "every described method needs a slot of its own, above the runtime's three");
} // namespace detail

/** The interfaces whose pointers can cross: IUnknown and every described one. A kind is a place in this list. */
template <class... Interfaces>
struct InterfaceList {};
#define COM_WIRE_INTERFACE(Interface, METHODS) , Interface
using Crossing = InterfaceList<IUnknown PLAYER_INTERFACES(COM_WIRE_INTERFACE)>;
#undef COM_WIRE_INTERFACE

using Kind = std::uint8_t;

namespace detail {
template <class I, class... Is>
consteval Kind KindIn(InterfaceList<Is...>)
{
    Kind kind = 0;
    const bool found = ((std::is_same_v<I, Is> || (++kind, false)) || ...);
    return found ? kind : throw "not an interface that crosses";
}
template <class... Is, class Visit>
HRESULT VisitIn(InterfaceList<Is...>, Kind kind, Visit&& visit)
{
    HRESULT hr = E_NOINTERFACE;
    Kind at = 0;
    (void)((kind == at++ && (hr = visit(static_cast<Is*>(nullptr)), true)) || ...);
    return hr;
}
} // namespace detail

/** The kind of interface `I`, which must cross. */
template <class I>
inline constexpr Kind kKindOf = detail::KindIn<I>(Crossing{});

/** The kind of the interface `iid` names; nothing for interfaces that cannot cross. */
std::optional<Kind> KindOfIID(REFIID iid);

/** Answers visit(static_cast<I*>(nullptr)) for the interface I of `kind`; E_NOINTERFACE for a kind that is none. */
template <class Visit>
HRESULT VisitKind(Kind kind, Visit&& visit)
{
    return detail::VisitIn(Crossing{}, kind, std::forward<Visit>(visit));
}

} // namespace com::wire
