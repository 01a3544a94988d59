#pragma once
// What the client and server sides share about messages: the stream framing and
// its limits, GUIDs on the wire, and the interfaces that can cross.

#include <com/PlayerAutomation.h>

#include <Calls.capnp.h>

#include <capnp/message.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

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

/** The interfaces whose pointers can cross. */
enum class InterfaceKind : std::uint8_t { None, Unknown, App, Source, Playlists, Playlist, Tracks, Track };

/** The kind for `iid`; None for interfaces that cannot cross. */
InterfaceKind KindOfIID(REFIID iid);

/** The kind and interface ID of each interface that can cross. */
template <class I>
struct Traits;
template <>
struct Traits<IUnknown> {
    static constexpr InterfaceKind kind = InterfaceKind::Unknown;
};
template <>
struct Traits<IPlayerApp> {
    static constexpr InterfaceKind kind = InterfaceKind::App;
};
template <>
struct Traits<IPlayerSource> {
    static constexpr InterfaceKind kind = InterfaceKind::Source;
};
template <>
struct Traits<IPlayerPlaylists> {
    static constexpr InterfaceKind kind = InterfaceKind::Playlists;
};
template <>
struct Traits<IPlayerPlaylist> {
    static constexpr InterfaceKind kind = InterfaceKind::Playlist;
};
template <>
struct Traits<IPlayerTracks> {
    static constexpr InterfaceKind kind = InterfaceKind::Tracks;
};
template <>
struct Traits<IPlayerTrack> {
    static constexpr InterfaceKind kind = InterfaceKind::Track;
};

} // namespace com::wire
