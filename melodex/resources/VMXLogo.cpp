// The about box's logo: the maker's name, drawn into a 190 x 70 Windows
// bitmap (24 bits per pixel, uncompressed, 2834 pixels per metre).

#include "VMXResources.h"

#include <array>
#include <cstdint>

namespace {

constexpr int kWidth = 190;
constexpr int kHeight = 70;
constexpr int kPixelsPerMetre = 2834;
// Each glyph cell becomes a block of 5 x 5 pixels.
constexpr int kScale = 5;

/** 5 x 7 glyphs of the letters of "Velmar", top row first. */
constexpr std::array<const char*, 6 * 7> kGlyphs = {
    // V
    "X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X..",
    // e
    ".....", ".....", ".XXX.", "X...X", "XXXXX", "X....", ".XXX.",
    // l
    ".XX..", "..X..", "..X..", "..X..", "..X..", "..X..", ".XXX.",
    // m
    ".....", ".....", "XX.X.", "X.X.X", "X.X.X", "X.X.X", "X.X.X",
    // a
    ".....", ".....", ".XXX.", "....X", ".XXXX", "X...X", ".XXXX",
    // r
    ".....", ".....", "X.XX.", "XX..X", "X....", "X....", "X....",
};

struct Rgb {
    std::uint8_t r, g, b;
};

// Low byte first, the byte order of the bitmap format.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

// Low half first, so 2834 (0x0B12) is written as 12 0B 00 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

std::vector<std::uint8_t> VMXLogoBitmap()
{
    // The picture, top row first.
    std::array<std::array<Rgb, kWidth>, kHeight> pixels{};
    // The array starts zeroed, which would be black; the background has to be filled before the
    // letters are drawn.
    for (auto& row : pixels)
        row.fill({0xFF, 0xFF, 0xFF});
    const Rgb ink{0x1F, 0x3A, 0x93};
    // Six letters of five cells and five gaps of one cell: 150 + 25 = 175 pixels. That gives left
    // = 15 / 2 = 7 and top = 17 - 4 = 13, the 4 moving the name up to make room for the rule in
    // rows 52 to 54.
    const int textWidth = 6 * 5 * kScale + 5 * kScale;
    const int left = (kWidth - textWidth) / 2;
    const int top = (kHeight - 7 * kScale) / 2 - 4;
    for (int letter = 0; letter < 6; ++letter)
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx) {
                // Glyphs lie one after another, seven rows each: row 2 of the fourth letter is
                // entry 3 * 7 + 2 = 23.
                if (kGlyphs[std::size_t(letter * 7 + gy)][gx] != 'X')
                    continue;
                for (int dy = 0; dy < kScale; ++dy)
                    for (int dx = 0; dx < kScale; ++dx)
                        pixels[std::size_t(top + gy * kScale + dy)]
                              [std::size_t(left + letter * 6 * kScale + gx * kScale + dx)] = ink;
            }
    // A rule under the name.
    for (int y = top + 7 * kScale + 4; y < top + 7 * kScale + 7; ++y)
        for (int x = left; x < left + textWidth; ++x)
            pixels[std::size_t(y)][std::size_t(x)] = {0x3D, 0x7B, 0xE0};

    // Bitmap rows are padded to a multiple of four bytes: 190 * 3 = 570 becomes 572, so the image
    // takes 572 * 70 = 40040 bytes.
    constexpr std::uint32_t kRowBytes = (kWidth * 3 + 3) / 4 * 4;
    constexpr std::uint32_t kImageBytes = kRowBytes * kHeight;
    constexpr std::uint32_t kHeaderBytes = 14 + 40;
    std::vector<std::uint8_t> bmp;
    bmp.reserve(kHeaderBytes + kImageBytes);
    // File header.
    bmp.push_back('B');
    bmp.push_back('M');
    Put32(bmp, kHeaderBytes + kImageBytes);
    Put32(bmp, 0);
    // Offset of the pixel data, directly after the two headers of 14 and 40 bytes.
    Put32(bmp, kHeaderBytes);
    // Info header: bottom-up rows, one plane, 24 bits, no compression.
    Put32(bmp, 40);
    Put32(bmp, kWidth);
    // A positive height declares the rows bottom-up, so the loop that writes them must start with
    // the last one.
    Put32(bmp, kHeight);
    Put16(bmp, 1);
    Put16(bmp, 24);
    Put32(bmp, 0);
    Put32(bmp, kImageBytes);
    Put32(bmp, kPixelsPerMetre);
    Put32(bmp, kPixelsPerMetre);
    Put32(bmp, 0);
    Put32(bmp, 0);
    for (int y = kHeight - 1; y >= 0; --y) {
        for (const Rgb& p : pixels[std::size_t(y)]) {
            // The format stores blue, green, red, the reverse of the fields in Rgb.
            bmp.push_back(p.b);
            bmp.push_back(p.g);
            bmp.push_back(p.r);
        }
        // Runs for offsets 570 and 571, adding two bytes to each row.
        for (std::uint32_t pad = kWidth * 3; pad < kRowBytes; ++pad)
            bmp.push_back(0);
    }
    return bmp;
}
