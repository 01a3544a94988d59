#pragma once
// What the host reads of a picture resource: the header of a Windows bitmap file.

#include <sdk/IDs.h>

#include <cstdint>
#include <optional>
#include <span>

namespace pagehost {

struct BitmapInfo {
    int32 width = 0;
    /** Positive whichever way the rows are stored. */
    int32 height = 0;
    uint16 bitsPerPixel = 0;
    /** 0: uncompressed. */
    uint32 compression = 0;
    int32 pixelsPerMetreX = 0;
    int32 pixelsPerMetreY = 0;
    bool operator==(const BitmapInfo&) const = default;
};

/** The header of a BMP file ("BM", a 40-byte or longer info header); none when `bytes` is not one. */
std::optional<BitmapInfo> ReadBitmapInfo(std::span<const uint8> bytes);

} // namespace pagehost
