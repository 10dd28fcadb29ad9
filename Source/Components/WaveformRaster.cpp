#include "RasterQuad.h"

#include <cmath>

using raster::FAR;
using raster::K;
using raster::Quad;

namespace
{
constexpr float NEARLY_ZERO = 1.0e-6f;

/** The x of the four sampling lines of pixel column `column`. */
Quad linesOf(int column) noexcept
{
    const float x = (float)column;
    return Quad::of(x + 0.125f, x + 0.375f, x + 0.625f, x + 0.875f);
}

/** Widens the cuts of one column by [lo, hi] on the lanes of `mask`. */
void widen(float* top, float* bottom, Quad mask, Quad lo, Quad hi) noexcept
{
    min(Quad::load(top), choose(mask, lo, Quad::all(FAR))).store(top);
    max(Quad::load(bottom), choose(mask, hi, Quad::all(-FAR))).store(bottom);
}
} // namespace

void WaveformRaster::begin(int newWidth, int newHeight)
{
    newWidth = std::max(0, newWidth);
    height = std::max(0, newHeight);
    const size_t lines = (size_t)newWidth * K;
    if (newWidth != width)
    {
        width = newWidth;
        for (auto* cuts : {&stroke, &dots})
        {
            cuts->top.assign(lines, FAR);
            cuts->bottom.assign(lines, -FAR);
        }
    }
    else if (touchedFirst < touchedEnd)
        for (auto* cuts : {&stroke, &dots})
        {
            std::fill(cuts->top.begin() + touchedFirst * K, cuts->top.begin() + touchedEnd * K, FAR);
            std::fill(cuts->bottom.begin() + touchedFirst * K, cuts->bottom.begin() + touchedEnd * K, -FAR);
        }
    touchedFirst = width;
    touchedEnd = 0;
}

WaveformRaster::Reach WaveformRaster::reach(float x0, float x1) noexcept
{
    const float lines = (float)(width * K);
    const int firstLine = (int)std::clamp(std::ceil(x0 * K - 0.5f), 0.0f, lines);
    const int endLine = (int)std::clamp(std::floor(x1 * K - 0.5f) + 1.0f, 0.0f, lines);
    if (firstLine >= endLine)
        return {0, 0, 0, 0};
    const int firstGroup = firstLine / K, endGroup = (endLine + K - 1) / K;
    touchedFirst = std::min(touchedFirst, firstGroup);
    touchedEnd = std::max(touchedEnd, endGroup);
    return {firstGroup, endGroup, firstLine, endLine};
}

void WaveformRaster::addSegment(juce::Point<float> a, juce::Point<float> b, float halfWidth)
{
    if (b.x < a.x)
        std::swap(a, b);
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f) || !(halfWidth > 0.0f) || !std::isfinite(length))
        return;
    const float ux = dx / length, uy = dy / length;
    const float x0 = a.x - halfWidth * std::abs(uy), x1 = b.x + halfWidth * std::abs(uy);
    const auto r = reach(x0, x1);

    // Along a vertical line at x the stroke lies between its two long sides and between its two flat ends,
    // each a straight line y = a.y + offset + slope * (x - a.x). A vertical stroke has no long sides to cut
    // it, a horizontal one no ends: there the line's x range alone decides.
    const bool leaning = ux > NEARLY_ZERO, sloping = std::abs(uy) > NEARLY_ZERO;
    const Quad sideSlope = Quad::all(leaning ? uy / ux : 0.0f),
               side = Quad::all(leaning ? halfWidth / ux : FAR);
    const float endOffset = sloping ? length / uy : 0.0f;
    const Quad endSlope = Quad::all(sloping ? -ux / uy : 0.0f);
    const Quad endLow = Quad::all(sloping ? std::min(0.0f, endOffset) : -FAR);
    const Quad endHigh = Quad::all(sloping ? std::max(0.0f, endOffset) : FAR);
    const Quad ax = Quad::all(a.x), ay = Quad::all(a.y), left = Quad::all(x0), right = Quad::all(x1);

    for (int group = r.firstGroup; group < r.endGroup; ++group)
    {
        const Quad x = linesOf(group);
        const Quad rx = x - ax;
        const Quad lo = max(rx * sideSlope - side, rx * endSlope + endLow);
        const Quad hi = min(rx * sideSlope + side, rx * endSlope + endHigh);
        const Quad mask = lessOrEqual(left, x) & lessOrEqual(x, right) & lessThan(lo, hi);
        widen(&stroke.top[(size_t)group * K], &stroke.bottom[(size_t)group * K], mask, lo + ay, hi + ay);
    }
}

void WaveformRaster::addTriangle(juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    // Each side as its x range and the line it lies on.
    struct Side
    {
        Quad x0, x1, y0, slope;
    };
    std::array<Side, 3> sides;
    size_t count = 0;
    for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
    {
        if (q.x < p.x)
            std::swap(p, q);
        if (q.x > p.x)
            sides[count++] = {Quad::all(p.x), Quad::all(q.x), Quad::all(p.y),
                              Quad::all((q.y - p.y) / (q.x - p.x))};
    }
    const auto r = reach(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}));
    for (int group = r.firstGroup; group < r.endGroup; ++group)
    {
        const Quad x = linesOf(group);
        Quad lo = Quad::all(FAR), hi = Quad::all(-FAR);
        for (size_t i = 0; i < count; ++i)
        {
            const auto& s = sides[i];
            const Quad y = s.y0 + (x - s.x0) * s.slope;
            const Quad on = lessOrEqual(s.x0, x) & lessOrEqual(x, s.x1);
            lo = min(lo, choose(on, y, Quad::all(FAR)));
            hi = max(hi, choose(on, y, Quad::all(-FAR)));
        }
        widen(&stroke.top[(size_t)group * K], &stroke.bottom[(size_t)group * K], lessThan(lo, hi), lo, hi);
    }
}

void WaveformRaster::DiscProfile::prepare(float newRadius)
{
    if (newRadius == radius)
        return;
    radius = newRadius;
    lines = (int)std::ceil(radius * K) + 1;
    // A row covers the lines from `lines` left to `lines` + 1 right of the centre's line, with a group's
    // width of misses on either side so that any group that reaches the disc reads inside the row.
    stride = 2 * lines + 2 + 2 * K;
    halfHeights.assign((size_t)(PHASES * stride), -1.0f);
    for (int phase = 0; phase < PHASES; ++phase)
    {
        const float offset = ((float)phase + 0.5f) / (float)PHASES; // the centre, in lines past its line
        for (int m = -lines; m <= lines + 1; ++m)
        {
            const float dx = ((float)m - offset) / (float)K;
            if (std::abs(dx) <= radius)
                halfHeights[(size_t)(phase * stride + K + lines + m)] = std::sqrt(radius * radius - dx * dx);
        }
    }
}

void WaveformRaster::addDisc(juce::Point<float> centre, float radius, bool joint)
{
    if (!(radius > 0.0f) || !std::isfinite(centre.x) || !std::isfinite(centre.y))
        return;
    auto& cuts = joint ? stroke : dots;
    auto& profile = joint ? jointProfile : dotProfile;
    profile.prepare(radius);

    // The sampling line just left of the centre, and how far past it the centre lies.
    const float u = std::clamp(centre.x * K - 0.5f, -1.0e8f, 1.0e8f);
    const float below = std::floor(u);
    const int phase = std::min(DiscProfile::PHASES - 1, (int)((u - below) * DiscProfile::PHASES));
    const int centreLine = (int)below;
    const float* row = profile.halfHeights.data() + phase * profile.stride + K + profile.lines;
    const Quad cy = Quad::all(centre.y), zero = Quad::all(0.0f);

    const auto r = reach(centre.x - radius, centre.x + radius);
    for (int group = r.firstGroup; group < r.endGroup; ++group)
    {
        const int m = group * K - centreLine; // the group's first line, counted from the centre's line
        if (m < -profile.lines - K || m > profile.lines + 2)
            continue;
        const Quad h = Quad::load(row + m);
        widen(&cuts.top[(size_t)group * K], &cuts.bottom[(size_t)group * K], lessOrEqual(zero, h), cy - h,
              cy + h);
    }
}
