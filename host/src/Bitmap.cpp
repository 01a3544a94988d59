/*
 * Reads size, depth, compression and resolution from the headers of a BMP file held in memory,
 * without touching its pixels, and answers nullopt for bytes it does not accept.
 */
#include <pagehost/Bitmap.h>

namespace pagehost {
namespace {

uint32 Read32(std::span<const uint8> b, std::size_t at)
{
    return uint32(b[at]) | uint32(b[at + 1]) << 8 | uint32(b[at + 2]) << 16 | uint32(b[at + 3]) << 24;
}

} // namespace

std::optional<BitmapInfo> ReadBitmapInfo(std::span<const uint8> bytes)
{
    constexpr std::size_t kFileHeader = 14;
    constexpr std::size_t kInfoHeader = 40;
    // Both headers must be there, 14 + 40 = 54 bytes, which covers the furthest read below, ending
    // at 14 + 28 + 4 = 46.
    if (bytes.size() < kFileHeader + kInfoHeader || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    if (Read32(bytes, kFileHeader) < kInfoHeader)
        return std::nullopt;
    BitmapInfo info;
    info.width = int32(Read32(bytes, kFileHeader + 4));
    const auto height = int32(Read32(bytes, kFileHeader + 8));
    // A negative height marks rows stored top-down: -32 becomes 32.
    info.height = height < 0 ? -height : height;
    info.bitsPerPixel = uint16(bytes[kFileHeader + 14] | bytes[kFileHeader + 15] << 8);
    info.compression = Read32(bytes, kFileHeader + 16);
    info.pixelsPerMetreX = int32(Read32(bytes, kFileHeader + 24));
    info.pixelsPerMetreY = int32(Read32(bytes, kFileHeader + 28));
    if (info.width <= 0 || height == 0 || height == INT32_MIN)
        return std::nullopt;
    return info;
}

} // namespace pagehost
