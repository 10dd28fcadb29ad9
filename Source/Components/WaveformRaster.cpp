#include "WaveformRaster.h"

#include <array>
#include <cmath>

namespace
{
constexpr float NEARLY_ZERO = 1.0e-6f;

/** Writes one pixel column from top to bottom, one row at a time, summing the coverage of rows that several
    spans share before blending them. */
class ColumnWriter
{
public:
    ColumnWriter(juce::Image::BitmapData& image, int x, juce::PixelARGB colour) noexcept
        : image(image), x(x), colour(colour), opaque(colour.getAlpha() == 255)
    {
    }

    ~ColumnWriter() { flush(); }

    /** Adds coverage `c` (0..1) to the rows between y0 and y1 (0 <= y0 < y1 <= height). */
    void addSpan(float y0, float y1, float c) noexcept
    {
        const int r0 = (int)y0, r1 = (int)y1;
        if (r0 == r1)
        {
            add(r0, c * (y1 - y0));
            return;
        }
        add(r0, c * ((float)r0 + 1.0f - y0));
        if (r1 > r0 + 1)
        {
            flush();
            fillRows(r0 + 1, r1, c);
        }
        if (y1 > (float)r1)
            add(r1, c * (y1 - (float)r1));
    }

    void flush() noexcept
    {
        if (pendingRow >= 0)
            fillRows(pendingRow, pendingRow + 1, pendingCoverage);
        pendingRow = -1;
    }

private:
    void add(int row, float coverage) noexcept
    {
        if (row != pendingRow)
        {
            flush();
            pendingRow = row;
            pendingCoverage = 0.0f;
        }
        pendingCoverage += coverage;
    }

    void fillRows(int r0, int r1, float coverage) noexcept
    {
        const auto alpha = (juce::uint32)std::min(256.0f, coverage * 256.0f + 0.5f);
        if (alpha == 0)
            return;
        auto* pixel = reinterpret_cast<juce::PixelARGB*>(image.getPixelPointer(x, r0));
        const int stride = image.lineStride;
        if (alpha == 256 && opaque)
        {
            for (int r = r0; r < r1; ++r, pixel = juce::addBytesToPointer(pixel, stride))
                pixel->set(colour);
            return;
        }
        auto scaled = colour;
        scaled.multiplyAlpha((int)alpha);
        for (int r = r0; r < r1; ++r, pixel = juce::addBytesToPointer(pixel, stride))
            pixel->blend(scaled);
    }

    juce::Image::BitmapData& image;
    const int x;
    const juce::PixelARGB colour;
    const bool opaque;
    int pendingRow = -1;
    float pendingCoverage = 0.0f;
};

struct Edge
{
    float y;
    int step; // +1 where a covered stretch begins, -1 where it ends
};
} // namespace

void WaveformRaster::begin(int newWidth, int newHeight)
{
    width = std::max(0, newWidth);
    height = std::max(0, newHeight);
    stroke.assign((size_t)width * LINES_PER_PIXEL, Interval{});
    dots.assign((size_t)width * LINES_PER_PIXEL, Interval{});
}

std::pair<int, int> WaveformRaster::linesWithin(float x0, float x1) const noexcept
{
    const float k = (float)LINES_PER_PIXEL;
    const float lines = (float)(width * LINES_PER_PIXEL);
    const float first = std::clamp(std::ceil(x0 * k - 0.5f), 0.0f, lines);
    const float last = std::clamp(std::floor(x1 * k - 0.5f) + 1.0f, 0.0f, lines);
    return {(int)first, (int)last};
}

void WaveformRaster::addSegment(juce::Point<float> a, juce::Point<float> b, float halfWidth)
{
    if (b.x < a.x)
        std::swap(a, b);
    const float length = a.getDistanceFrom(b);
    if (!(length > 0.0f) || !(halfWidth > 0.0f))
        return;
    const float ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
    const float reach = halfWidth * std::abs(uy);
    const auto [first, end] = linesWithin(a.x - reach, b.x + reach);
    if (first >= end)
        return;

    // Along a vertical line at x the stroke lies between its two long sides and between its two flat ends;
    // each of the four is a straight line y = y0 + slope * (x - a.x).
    const bool leaning = ux > NEARLY_ZERO, sloping = std::abs(uy) > NEARLY_ZERO;
    const float sideSlope = leaning ? uy / ux : 0.0f, sideOffset = leaning ? halfWidth / ux : 0.0f;
    const float endSlope = sloping ? -ux / uy : 0.0f, endOffset = sloping ? length / uy : 0.0f;
    const float endLow = std::min(0.0f, endOffset), endHigh = std::max(0.0f, endOffset);

    for (int line = first; line < end; ++line)
    {
        const float rx = lineX(line) - a.x;
        float lo = -std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::max();
        if (leaning)
        {
            lo = rx * sideSlope - sideOffset;
            hi = rx * sideSlope + sideOffset;
        }
        else if (std::abs(rx) > halfWidth)
            continue;
        if (sloping)
        {
            const float along = rx * endSlope;
            lo = std::max(lo, along + endLow);
            hi = std::min(hi, along + endHigh);
        }
        else if (rx < 0.0f || rx > length)
            continue;
        if (lo < hi)
            stroke[(size_t)line].include(a.y + lo, a.y + hi);
    }
}

void WaveformRaster::addTriangle(juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    // Each edge as x range and slope, so that every sampling line costs a multiplication per edge.
    struct Side
    {
        float x0, x1, y0, slope;
    };
    std::array<Side, 3> sides;
    size_t count = 0;
    for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
    {
        if (q.x < p.x)
            std::swap(p, q);
        if (q.x > p.x)
            sides[count++] = {p.x, q.x, p.y, (q.y - p.y) / (q.x - p.x)};
    }
    const auto [first, end] = linesWithin(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}));
    for (int line = first; line < end; ++line)
    {
        const float x = lineX(line);
        Interval cut;
        for (size_t i = 0; i < count; ++i)
            if (x >= sides[i].x0 && x <= sides[i].x1)
            {
                const float y = sides[i].y0 + (x - sides[i].x0) * sides[i].slope;
                cut.include(y, y);
            }
        if (cut.top < cut.bottom)
            stroke[(size_t)line].include(cut.top, cut.bottom);
    }
}

void WaveformRaster::addDisc(juce::Point<float> centre, float radius, bool joint)
{
    if (!(radius > 0.0f))
        return;
    auto& target = joint ? stroke : dots;
    const auto [first, end] = linesWithin(centre.x - radius, centre.x + radius);
    for (int line = first; line < end; ++line)
    {
        const float dx = lineX(line) - centre.x;
        const float h = std::sqrt(std::max(0.0f, radius * radius - dx * dx));
        target[(size_t)line].include(centre.y - h, centre.y + h);
    }
}

void WaveformRaster::addRectangle(float x0, float y0, float x1, float y1)
{
    if (!(y0 < y1))
        return;
    const auto [first, end] = linesWithin(x0, x1);
    for (int line = first; line < end; ++line)
        stroke[(size_t)line].include(y0, y1);
}

void WaveformRaster::fill(juce::Image::BitmapData& image, juce::Colour colour) const
{
    jassert(image.pixelFormat == juce::Image::ARGB && image.width >= width && image.height >= height);
    const float bottomEdge = (float)height;
    const float lineShare = 1.0f / (float)LINES_PER_PIXEL;
    const auto clip = [bottomEdge](Interval i)
    {
        i.top = std::max(i.top, 0.0f);
        i.bottom = std::min(i.bottom, bottomEdge);
        return i;
    };

    for (int x = 0; x < width; ++x)
    {
        std::array<Edge, 4 * LINES_PER_PIXEL> edges;
        size_t count = 0;
        for (int k = 0; k < LINES_PER_PIXEL; ++k)
        {
            const size_t line = (size_t)(x * LINES_PER_PIXEL + k);
            auto main = clip(stroke[line]);
            const auto dot = clip(dots[line]);
            if (!dot.isEmpty())
            {
                if (!main.isEmpty() && dot.top <= main.bottom && dot.bottom >= main.top)
                    main.include(dot.top, dot.bottom);
                else
                {
                    edges[count++] = {dot.top, 1};
                    edges[count++] = {dot.bottom, -1};
                }
            }
            if (!main.isEmpty())
            {
                edges[count++] = {main.top, 1};
                edges[count++] = {main.bottom, -1};
            }
        }
        if (count == 0)
            continue;
        std::sort(edges.begin(), edges.begin() + (std::ptrdiff_t)count,
                  [](const Edge& p, const Edge& q) { return p.y < q.y; });

        ColumnWriter column(image, x, colour.getPixelARGB());
        int covered = 0;
        float y = edges[0].y;
        for (size_t i = 0; i < count; ++i)
        {
            if (covered > 0 && edges[i].y > y)
                column.addSpan(y, edges[i].y, (float)covered * lineShare);
            y = edges[i].y;
            covered += edges[i].step;
        }
    }
}

juce::Range<int> WaveformRaster::rowsTouched() const
{
    Interval all;
    for (const auto* intervals : {&stroke, &dots})
        for (const auto& i : *intervals)
            if (!i.isEmpty())
                all.include(i.top, i.bottom);
    if (all.isEmpty())
        return {};
    const int first = (int)std::floor(std::max(all.top, 0.0f));
    const int last = (int)std::ceil(std::min(all.bottom, (float)height));
    return {first, std::max(first, last)};
}
