// The panel's button icons, drawn at build time: 32 x 32 glyphs in one ink on
// a transparent background. Dark ink for neutral states, blue for active ones.
// Edges are smoothed by palette shades between white and the ink.

#include "VMXResources.h"

#include "plugin/VMXID.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

using namespace pmres;

namespace {

constexpr int kSize = 32;
/** Samples per pixel along each axis. */
constexpr int kSamples = 4;
/** Shades per ink: palette [0, 128) fades to the dark ink, [128, 256) to the blue one. */
constexpr int kShades = 128;
/** Pixels less covered than this stay transparent. */
constexpr double kOpaqueCoverage = 0.3;

constexpr uint32 kDarkInk = 0x303030;
constexpr uint32 kBlueInk = 0x1F66D6;

enum class Ink { Dark, Blue };

/** A point in pixel units, (0, 0) the top left corner of the icon. */
struct Point {
    double x, y;
};

using Shape = std::function<bool(Point)>;

uint32 Blend(uint32 from, uint32 to, double t)
{
    uint32 out = 0;
    for (int shift : {16, 8, 0}) {
        const double a = (from >> shift) & 0xFF;
        const double b = (to >> shift) & 0xFF;
        out |= static_cast<uint32>(std::lround(a + (b - a) * t)) << shift;
    }
    return out;
}

std::vector<uint32> Palette()
{
    std::vector<uint32> palette;
    for (uint32 ink : {kDarkInk, kBlueInk})
        for (int i = 0; i < kShades; ++i)
            palette.push_back(Blend(0xFFFFFF, ink, double(i) / (kShades - 1)));
    return palette;
}

Icon Draw(RsrcID id, Ink ink, const Shape& shape)
{
    Icon icon{id, kSize, kSize, Palette(), {}, {}};
    const int base = ink == Ink::Dark ? 0 : kShades;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    hits += shape({x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples}) ? 1 : 0;
            const double coverage = double(hits) / (kSamples * kSamples);
            const bool opaque = coverage >= kOpaqueCoverage;
            icon.pixels.push_back(
                static_cast<uint8>(opaque ? base + static_cast<int>(std::lround(coverage * (kShades - 1))) : 0));
            icon.mask.push_back(opaque ? 1 : 0);
        }
    return icon;
}

// Shapes.

Shape Union(std::vector<Shape> shapes)
{
    return [shapes = std::move(shapes)](Point p) {
        return std::any_of(shapes.begin(), shapes.end(), [p](const Shape& s) { return s(p); });
    };
}

Shape Rect(double left, double top, double right, double bottom)
{
    return [=](Point p) { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; };
}

double Cross(Point a, Point b, Point p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

Shape Triangle(Point a, Point b, Point c)
{
    return [=](Point p) {
        const double d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
        return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
    };
}

/** A stroke of the given width along the segment from a to b, with round ends. */
Shape Line(Point a, Point b, double width)
{
    return [=](Point p) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy) <= width / 2;
    };
}

Shape Polyline(std::vector<Point> points, double width)
{
    std::vector<Shape> shapes;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        shapes.push_back(Line(points[i], points[i + 1], width));
    return Union(std::move(shapes));
}

/** The ring of radius r (to the middle of its width) around c, between the angles `from` and `to` in degrees,
    counted clockwise from twelve o'clock. */
Shape Arc(Point c, double r, double width, double from, double to)
{
    return [=](Point p) {
        const double dx = p.x - c.x, dy = p.y - c.y;
        if (std::abs(std::hypot(dx, dy) - r) > width / 2)
            return false;
        double angle = std::atan2(dx, -dy) * 180 / std::numbers::pi;
        if (angle < 0)
            angle += 360;
        return from <= to ? angle >= from && angle <= to : angle >= from || angle <= to;
    };
}

/** The point at `angle` (as for Arc) on the circle of radius r around c. */
Point OnCircle(Point c, double r, double angle)
{
    const double a = angle * std::numbers::pi / 180;
    return {c.x + r * std::sin(a), c.y - r * std::cos(a)};
}

/** An arrowhead with its tip at `tip`, pointing along the direction (dx, dy). */
Shape Head(Point tip, double dx, double dy, double length, double halfWidth)
{
    const double n = std::hypot(dx, dy);
    const double ux = dx / n, uy = dy / n;
    const Point back{tip.x - ux * length, tip.y - uy * length};
    return Triangle(tip, {back.x - uy * halfWidth, back.y + ux * halfWidth},
                    {back.x + uy * halfWidth, back.y - ux * halfWidth});
}

// Glyphs.

Shape PlayPause()
{
    return Union({Triangle({4, 7}, {4, 25}, {17, 16}), Rect(20, 8, 23.5, 24), Rect(25.5, 8, 29, 24)});
}

Shape TwoTriangles(bool right)
{
    if (right)
        return Union({Triangle({3, 8}, {3, 24}, {16, 16}), Triangle({16, 8}, {16, 24}, {29, 16})});
    return Union({Triangle({29, 8}, {29, 24}, {16, 16}), Triangle({16, 8}, {16, 24}, {3, 16})});
}

Shape CircularArrow()
{
    // A ring traced clockwise from one o'clock, its arrowhead at eleven o'clock pointing on along it.
    const Point c{16, 17};
    const double r = 10, end = 300;
    const double a = end * std::numbers::pi / 180;
    const double dx = std::cos(a), dy = std::sin(a);
    const Point tip = OnCircle(c, r, end);
    return Union({Arc(c, r, 3.5, 30, end), Head({tip.x + 4 * dx, tip.y + 4 * dy}, dx, dy, 8, 5.5)});
}

Shape CrossingArrows()
{
    return Union({Polyline({{3, 9}, {10, 9}, {19, 23}, {24, 23}}, 3),
                  Polyline({{3, 23}, {10, 23}, {19, 9}, {24, 9}}, 3), Head({30, 23}, 1, 0, 7, 4.5),
                  Head({30, 9}, 1, 0, 7, 4.5)});
}

Shape Loop()
{
    // A rounded rectangle traced clockwise, open where the two arrowheads point along it.
    const double left = 6, top = 8, right = 26, bottom = 24, r = 5, w = 3;
    return Union({Line({left + r, top}, {19, top}, w), Head({25, top}, 1, 0, 6.5, 4.5),
                  Arc({right - r, top + r}, r, w, 0, 90), Line({right, top + r}, {right, bottom - r}, w),
                  Arc({right - r, bottom - r}, r, w, 90, 180), Line({right - r, bottom}, {13, bottom}, w),
                  Head({7, bottom}, -1, 0, 6.5, 4.5), Arc({left + r, bottom - r}, r, w, 180, 270),
                  Line({left, bottom - r}, {left, top + r}, w), Arc({left + r, top + r}, r, w, 270, 360)});
}

Shape LoopWithOne()
{
    return Union({Loop(), Rect(15, 10.5, 18, 19.5), Rect(13, 17.5, 20, 19.5), Triangle({15, 10.5}, {15, 14}, {12, 14})});
}

Shape Power()
{
    const Point c{16, 17};
    return Union({Arc(c, 10, 3.5, 35, 325), Line({16, 4}, {16, 15}, 3.5)});
}

Shape Speaker()
{
    return Union({Rect(3, 12, 9, 20), Triangle({8, 12}, {16, 5}, {16, 27}), Triangle({8, 12}, {16, 27}, {8, 20}),
                  Arc({15, 16}, 6, 2.5, 50, 130), Arc({15, 16}, 11, 2.5, 45, 135)});
}

} // namespace

std::vector<Icon> VMXIcons()
{
    const Shape crossing = CrossingArrows();
    const Shape loop = Loop();
    const Shape power = Power();
    return {
        Draw(kVMXPlayPauseIconID, Ink::Dark, PlayPause()),
        Draw(kVMXPrevIconID, Ink::Dark, TwoTriangles(false)),
        Draw(kVMXNextIconID, Ink::Dark, TwoTriangles(true)),
        Draw(kVMXRefreshIconID, Ink::Dark, CircularArrow()),
        Draw(kVMXShuffleOffIconID, Ink::Dark, crossing),
        Draw(kVMXShuffleOnIconID, Ink::Blue, crossing),
        Draw(kVMXRepeatOffIconID, Ink::Dark, loop),
        Draw(kVMXRepeatAllIconID, Ink::Blue, loop),
        Draw(kVMXRepeatOneIconID, Ink::Blue, LoopWithOne()),
        Draw(kVMXOnIconID, Ink::Blue, power),
        Draw(kVMXOffIconID, Ink::Dark, power),
        Draw(kVMXMuteIconID, Ink::Dark, Speaker()),
    };
}
