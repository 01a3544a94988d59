/*
 * Moves 16- and 32-bit integers to and from little-endian bytes through one Xfer, so the same
 * calling code can write a record and read it back: a writing stream appends to written_, a
 * reading one advances position_ over input_.
 */
#include <pagehost/MemoryStream.h>

#include <type_traits>

namespace pagehost {

MemoryStream MemoryStream::ForReading(std::span<const std::uint8_t> bytes)
{
    MemoryStream stream(true);
    stream.input_ = bytes;
    return stream;
}

MemoryStream MemoryStream::ForWriting() { return MemoryStream(false); }

template <class T>
void MemoryStream::Xfer(T& item)
{
    using Unsigned = std::make_unsigned_t<T>;
    static_assert(sizeof(T) <= sizeof(std::uint32_t));
    if (!reading_) {
        // The unsigned step keeps sign bits out of the upper half: int16 -2 becomes 0x0000FFFE and
        // is written as FE FF.
        const auto value = std::uint32_t(Unsigned(item));
        for (std::size_t i = 0; i < sizeof(T); ++i)
            written_.push_back(std::uint8_t(value >> (8 * i)));
        return;
    }
    // A short read consumes nothing and leaves item unchanged; failed_ then fails each later read
    // too, even one that would fit.
    if (failed_ || Remaining() < sizeof(T)) {
        failed_ = true;
        return;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= std::uint32_t(input_[position_ + i]) << (8 * i);
    position_ += sizeof(T);
    item = T(Unsigned(value));
}

// The transfers of the header call these.
template void MemoryStream::Xfer<int16>(int16&);
template void MemoryStream::Xfer<uint16>(uint16&);
template void MemoryStream::Xfer<int32>(int32&);
template void MemoryStream::Xfer<uint32>(uint32&);

} // namespace pagehost
