/*
 * Measures and builds the stream framing of Cap'n Proto messages, and turns GUIDs and interface
 * IDs into their wire form. FramedSize and MakeFrame share one header layout: the segment count
 * less one, then each segment's size in words, as 32-bit numbers padded to a whole word. GetGuid
 * undoes SetGuid, and KindOfIID gives an interface's place in Crossing, so both sides need the
 * same list order.
 */
#include "Wire.h"

#include <cstring>

namespace com::wire {

std::size_t FramedSize(const void* data, std::size_t available)
{
    if (available < sizeof(std::uint32_t))
        return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint32_t countLess1 = 0;
    std::memcpy(&countLess1, bytes, sizeof countLess1);
    // Widened first: a count field of 0xFFFFFFFF becomes 2^32 and is refused, where 32 bits would
    // wrap to 0.
    const std::uint64_t segments = std::uint64_t(countLess1) + 1;
    if (segments > kMaxSegments)
        return kBadFrame;
    // The count and the sizes, padded to a whole word.
    const std::size_t headerBytes = ((std::size_t(segments) + 2) / 2) * sizeof(capnp::word);
    if (available < headerBytes)
        return 0;
    std::uint64_t total = headerBytes;
    for (std::size_t i = 0; i < segments; ++i) {
        std::uint32_t words = 0;
        std::memcpy(&words, bytes + sizeof(std::uint32_t) * (i + 1), sizeof words);
        total += std::uint64_t(words) * sizeof(capnp::word);
        if (total > kMaxMessageBytes)
            return kBadFrame;
    }
    // May exceed `available`, as only the header has to be there.
    return std::size_t(total);
}

capnp::ReaderOptions ReaderLimits()
{
    capnp::ReaderOptions options;
    // 131072 words, so pointers sharing a target cannot make a reader walk more than one largest
    // message.
    options.traversalLimitInWords = kMaxMessageBytes / sizeof(capnp::word);
    options.nestingLimit = 8;
    return options;
}

bool MakeFrame(kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments, Frame& frame)
{
    const std::size_t count = segments.size();
    if (count == 0 || count > kMaxSegments)
        return false;
    frame.segmentCount = count;
    frame.header[0] = std::uint32_t(count - 1);
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        frame.header[i + 1] = std::uint32_t(segments[i].size());
        total += segments[i].size() * sizeof(capnp::word);
    }
    // Two segments fill three header entries; the fourth is cleared because a reused frame may
    // hold an old size there.
    if (count % 2 == 0)
        frame.header[count + 1] = 0;
    frame.headerBytes = ((count + 2) / 2) * sizeof(capnp::word);
    frame.totalBytes = frame.headerBytes + total;
    return frame.totalBytes <= kMaxMessageBytes;
}

void SetGuid(Guid::Builder out, const GUID& guid)
{
    out.setHigh(std::uint64_t(guid.Data1) << 32 | std::uint64_t(guid.Data2) << 16 | guid.Data3);
    std::uint64_t low = 0;
    for (std::uint8_t byte : guid.Data4)
        low = low << 8 | byte;
    out.setLow(low);
}

GUID GetGuid(Guid::Reader in)
{
    GUID guid;
    const std::uint64_t high = in.getHigh();
    guid.Data1 = std::uint32_t(high >> 32);
    guid.Data2 = std::uint16_t(high >> 16);
    guid.Data3 = std::uint16_t(high);
    std::uint64_t low = in.getLow();
    // Takes the last byte first, as SetGuid shifted it in last.
    for (std::size_t i = guid.Data4.size(); i-- > 0; low >>= 8)
        guid.Data4[i] = std::uint8_t(low);
    return guid;
}

namespace {
template <class... Is>
std::optional<Kind> KindAmong(InterfaceList<Is...>, REFIID iid)
{
    std::optional<Kind> kind;
    // Counts the misses; the fold stops at the first match.
    Kind at = 0;
    (void)(((iid == com::InterfaceID<Is>::value ? (kind = at, true) : (++at, false))) || ...);
    return kind;
}
} // namespace

std::optional<Kind> KindOfIID(REFIID iid) { return KindAmong(Crossing{}, iid); }

} // namespace com::wire
