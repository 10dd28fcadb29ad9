/*
 * Composites the cuts gathered by the raster into an ARGB image, one pixel column at a time. For
 * each column, fill turns the stroke and dot intervals of its sampling lines into begin and end
 * edges, sorts them and sweeps them, counting how many lines cover each vertical stretch. Each
 * stretch goes to a ColumnWriter at coverage covered / K. The writer sums the partial coverage
 * that neighbouring stretches leave in one row into a single blend, and it fills whole rows
 * directly. fillBand composites a full-width band in the same way, so only its first and last rows
 * are partly covered.
 */
#include "RasterQuad.h"

#include <cmath>

using raster::K;
using raster::Quad;

namespace
{
/** A pixel's coverage (0..1) as the 0..255 factor of PixelARGB::multiplyAlpha. */
int toAlpha(float coverage) noexcept
{
    // Rounds to the nearest step, so coverage 0.5 gives 0.5 * 255 + 0.5 = 128. The clamp keeps
    // rounding error from leaving 0..255.
    return (int)std::clamp(coverage * 255.0f + 0.5f, 0.0f, 255.0f);
}

/** Writes one pixel column from top to bottom, summing the coverage of rows that several spans share before
    blending them. */
class ColumnWriter
{
public:
    // A pixel may be overwritten rather than blended only when the colour is fully opaque, so this
    // is worked out once per column.
    ColumnWriter(juce::Image::BitmapData& image, int x, juce::PixelARGB colour) noexcept
        : image(image), x(x), colour(colour), opaque(colour.getAlpha() == 255)
    {
    }

    // Writes the last pending row when the writer goes out of scope at the end of its column.
    ~ColumnWriter() { flush(); }

    /** Adds coverage `c` (0..1) to the rows between y0 and y1 (0 <= y0 < y1 <= height). */
    void addSpan(float y0, float y1, float c) noexcept
    {
        // y0 >= 0, so the truncation is a floor. For example, with y0 = 2.25, y1 = 5.5 and c =
        // 0.5, row 2 gets 0.375 pending, rows 3 and 4 are filled at 0.5, and row 5 gets 0.25
        // pending.
        const int r0 = (int)y0, r1 = (int)y1;
        if (r0 == r1)
        {
            add(r0, c * (y1 - y0));
            return;
        }
        add(r0, c * ((float)r0 + 1.0f - y0));
        if (r1 > r0 + 1)
        {
            // Spans arrive top to bottom, so row r0 can gain no more coverage. It is written
            // before the full rows, and at most one row stays pending.
            flush();
            fillRows(r0 + 1, r1, c);
        }
        // When y1 lies on a row boundary, row r1 is not covered. Skipping it also keeps a row that
        // can equal height, just past the image, out of the pending row.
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
    // Stretches that meet inside one row sum before blending. If one stretch covers 0.4 of row 3
    // at 0.25 and the next covers 0.6 of it at 0.75, the row gets one blend at 0.55. Two blends at
    // partial alpha would not give that result.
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
        // Rows whose coverage rounds to nothing are left untouched.
        const int alpha = toAlpha(coverage);
        if (alpha == 0)
            return;
        // One column's pixels are a line stride apart, so the pointer steps by lineStride bytes
        // per row.
        auto* pixel = reinterpret_cast<juce::PixelARGB*>(image.getPixelPointer(x, r0));
        const int stride = image.lineStride;
        if (alpha == 255 && opaque)
        {
            for (int r = r0; r < r1; ++r, pixel = juce::addBytesToPointer(pixel, stride))
                pixel->set(colour);
            return;
        }
        // The colour's alpha is scaled by the coverage and then blended source over.
        auto scaled = colour;
        scaled.multiplyAlpha(alpha);
        for (int r = r0; r < r1; ++r, pixel = juce::addBytesToPointer(pixel, stride))
            pixel->blend(scaled);
    }

    juce::Image::BitmapData& image;
    const int x;
    const juce::PixelARGB colour;
    const bool opaque;
    // The row whose coverage is still being summed, or -1 when none is.
    int pendingRow = -1;
    float pendingCoverage = 0.0f;
};

// One end of a covered interval along a sampling line. After sorting by y, the running sum of the
// steps is the number of lines that cover the stretch.
struct Edge
{
    float y;
    int step; // +1 where a covered stretch of a line begins, -1 where it ends
};
} // namespace

juce::Range<int> WaveformRaster::fill(juce::Image::BitmapData& image, juce::Colour colour) const
{
    jassert(image.pixelFormat == juce::Image::ARGB && image.width >= width && image.height >= height);
    const Quad zero = Quad::all(0.0f), bottomEdge = Quad::all((float)height);
    const auto pixel = colour.getPixelARGB();
    float touchedTop = (float)height, touchedBottom = 0.0f;

    // Columns outside touchedFirst..touchedEnd were not widened since begin, so they hold only
    // empty cuts and are skipped.
    for (int x = touchedFirst; x < touchedEnd; ++x)
    {
        const size_t at = (size_t)x * K;
        // The cuts are clamped to 0..height so that every span meets addSpan's precondition.
        const Quad top = max(Quad::load(&stroke.top[at]), zero);
        const Quad bottom = min(Quad::load(&stroke.bottom[at]), bottomEdge);
        Quad dotTop = max(Quad::load(&dots.top[at]), zero);
        Quad dotBottom = min(Quad::load(&dots.bottom[at]), bottomEdge);
        // These bit masks mark the lines whose interval is still non-empty after clamping. A
        // column with none on either mask writes nothing.
        const int lines = lessThan(top, bottom).bits();
        const int dotLines = lessThan(dotTop, dotBottom).bits();
        if (lines == 0 && dotLines == 0)
            continue;

        std::array<float, K> t, b, dt, db;
        top.store(t.data());
        bottom.store(b.data());
        dotTop.store(dt.data());
        dotBottom.store(db.data());

        // A line gives at most four edges, a stroke pair and a separate dot pair, so 4 * K covers
        // the worst case.
        std::array<Edge, 4 * K> edges;
        size_t count = 0;
        for (int k = 0; k < K; ++k)
        {
            float lineTop = t[(size_t)k], lineBottom = b[(size_t)k];
            const bool hasLine = (lines >> k) & 1, hasDot = (dotLines >> k) & 1;
            if (hasDot)
            {
                const float dotT = dt[(size_t)k], dotB = db[(size_t)k];
                // A dot that overlaps or touches the stroke on this line merges into one interval,
                // so their shared part is counted once. A stroke at 10..14 and a dot at 13..16
                // give 10..16. A dot at 20..22 keeps its own pair of edges.
                if (hasLine && dotT <= lineBottom && dotB >= lineTop)
                {
                    lineTop = std::min(lineTop, dotT);
                    lineBottom = std::max(lineBottom, dotB);
                }
                else
                {
                    edges[count++] = {dotT, 1};
                    edges[count++] = {dotB, -1};
                }
            }
            if (hasLine)
            {
                edges[count++] = {lineTop, 1};
                edges[count++] = {lineBottom, -1};
            }
        }
        // A handful of edges, mostly in order already.
        for (size_t i = 1; i < count; ++i)
            for (size_t j = i; j > 0 && edges[j].y < edges[j - 1].y; --j)
                std::swap(edges[j], edges[j - 1]);
        // Some line had an interval, so edges holds at least one pair. The first and last edges
        // bound what this column covers and feed the returned row range.
        touchedTop = std::min(touchedTop, edges[0].y);
        touchedBottom = std::max(touchedBottom, edges[count - 1].y);

        ColumnWriter column(image, x, pixel);
        int covered = 0;
        float y = edges[0].y;
        // With K of 4, the edges 10 (+1), 11 (+1), 13 (-1) and 14 (-1) give 10..11 at 0.25, 11..13
        // at 0.5 and 13..14 at 0.25. Stretches of zero height are skipped.
        for (size_t i = 0; i < count; ++i)
        {
            if (covered > 0 && edges[i].y > y)
                column.addSpan(y, edges[i].y, (float)covered / (float)K);
            y = edges[i].y;
            covered += edges[i].step;
        }
    }
    // When no column was drawn, the range is empty. Otherwise the top is truncated, and the bottom
    // is rounded up and capped at the image height.
    if (!(touchedTop < touchedBottom))
        return {};
    return {(int)touchedTop, std::min(height, (int)std::ceil(touchedBottom))};
}

juce::Range<int> WaveformRaster::fillBand(juce::Image::BitmapData& image, float y0, float y1,
                                          juce::Colour colour)
{
    // Each row's coverage is its overlap with y0..y1. For 2.5..4.25, row 2 gets 0.5, row 3 gets 1
    // and row 4 gets 0.25. The band spans the image's whole width, not the raster's.
    jassert(image.pixelFormat == juce::Image::ARGB);
    y0 = std::max(y0, 0.0f);
    y1 = std::min(y1, (float)image.height);
    if (!(y0 < y1))
        return {};
    const auto pixel = colour.getPixelARGB();
    const int first = (int)y0, end = (int)std::ceil(y1);
    for (int row = first; row < end; ++row)
    {
        const float coverage = std::min(y1, (float)row + 1.0f) - std::max(y0, (float)row);
        const int alpha = toAlpha(coverage);
        if (alpha == 0)
            continue;
        auto scaled = pixel;
        scaled.multiplyAlpha(alpha);
        auto* line = reinterpret_cast<juce::PixelARGB*>(image.getLinePointer(row));
        for (int x = 0; x < image.width; ++x)
            line[x].blend(scaled);
    }
    // The range includes rows whose coverage rounded to zero alpha.
    return {first, end};
}
