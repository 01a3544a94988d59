/*
 * Turns the plug-ins' icon and bitmap data into Qt images, giving a null image for data that
 * cannot be used.
 */
#include "Images.h"

namespace pagehost {

QImage IconImage(const pmres::Icon& icon)
{
    const std::size_t count = std::size_t(icon.width) * icon.height;
    // The loops below index pixels and mask by y * width + x without further checks, so arrays of
    // other lengths must be refused here.
    if (count == 0 || icon.pixels.size() != count || icon.mask.size() != count || icon.palette.size() != 256)
        return {};
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x) {
            const std::size_t i = std::size_t(y) * icon.width + std::size_t(x);
            const uint32 rgb = icon.palette[icon.pixels[i]];
            image.setPixel(x, y, icon.mask[i] ? (0xFF000000u | rgb) : 0u);
        }
    return image;
}

QImage BitmapImage(const std::vector<uint8>& bytes)
{
    QImage image;
    image.loadFromData(bytes.data(), int(bytes.size()), "BMP");
    return image;
}

} // namespace pagehost
