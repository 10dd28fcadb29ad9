#include "WaveformRaster.h"

#include <array>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TOVREL_RASTER_SSE 1
#else
#define TOVREL_RASTER_SSE 0
#endif

namespace
{
constexpr float FAR = std::numeric_limits<float>::max();
constexpr float NEARLY_ZERO = 1.0e-6f;
constexpr int K = WaveformRaster::LINES_PER_PIXEL;
static_assert(K == 4, "a pixel column's sampling lines are handled as one group of four lanes");

/** Four floats, one per sampling line of a pixel column. */
struct Quad
{
#if TOVREL_RASTER_SSE
    __m128 v;

    static Quad load(const float* p) noexcept
    {
        return {_mm_loadu_ps(p)};
    }
    static Quad all(float x) noexcept
    {
        return {_mm_set1_ps(x)};
    }
    static Quad of(float a, float b, float c, float d) noexcept
    {
        return {_mm_setr_ps(a, b, c, d)};
    }
    void store(float* p) const noexcept
    {
        _mm_storeu_ps(p, v);
    }

    friend Quad operator+(Quad a, Quad b) noexcept
    {
        return {_mm_add_ps(a.v, b.v)};
    }
    friend Quad operator-(Quad a, Quad b) noexcept
    {
        return {_mm_sub_ps(a.v, b.v)};
    }
    friend Quad operator*(Quad a, Quad b) noexcept
    {
        return {_mm_mul_ps(a.v, b.v)};
    }
    friend Quad min(Quad a, Quad b) noexcept
    {
        return {_mm_min_ps(a.v, b.v)};
    }
    friend Quad max(Quad a, Quad b) noexcept
    {
        return {_mm_max_ps(a.v, b.v)};
    }
    /** Lanes where a < b: all bits set, else none. */
    friend Quad lessThan(Quad a, Quad b) noexcept
    {
        return {_mm_cmplt_ps(a.v, b.v)};
    }
    friend Quad lessOrEqual(Quad a, Quad b) noexcept
    {
        return {_mm_cmple_ps(a.v, b.v)};
    }
    friend Quad operator&(Quad a, Quad b) noexcept
    {
        return {_mm_and_ps(a.v, b.v)};
    }
    /** Where `mask` is set, a; elsewhere b. */
    friend Quad choose(Quad mask, Quad a, Quad b) noexcept
    {
        return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))};
    }
    /** One bit per lane of a mask. */
    int bits() const noexcept
    {
        return _mm_movemask_ps(v);
    }
#else
    std::array<float, 4> v;

    static Quad load(const float* p) noexcept
    {
        return {{p[0], p[1], p[2], p[3]}};
    }
    static Quad all(float x) noexcept
    {
        return {{x, x, x, x}};
    }
    static Quad of(float a, float b, float c, float d) noexcept
    {
        return {{a, b, c, d}};
    }
    void store(float* p) const noexcept
    {
        std::copy(v.begin(), v.end(), p);
    }

    template <typename Op>
    static Quad each(Quad a, Quad b, Op op) noexcept
    {
        return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
    }
    static float maskOf(bool set) noexcept
    {
        return set ? 1.0f : 0.0f;
    }
    friend Quad operator+(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return x + y; });
    }
    friend Quad operator-(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return x - y; });
    }
    friend Quad operator*(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return x * y; });
    }
    friend Quad min(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return y < x ? y : x; });
    }
    friend Quad max(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return x < y ? y : x; });
    }
    friend Quad lessThan(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return maskOf(x < y); });
    }
    friend Quad lessOrEqual(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return maskOf(x <= y); });
    }
    friend Quad operator&(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return maskOf(x != 0.0f && y != 0.0f); });
    }
    friend Quad choose(Quad mask, Quad a, Quad b) noexcept
    {
        return {{mask.v[0] != 0.0f ? a.v[0] : b.v[0], mask.v[1] != 0.0f ? a.v[1] : b.v[1],
                 mask.v[2] != 0.0f ? a.v[2] : b.v[2], mask.v[3] != 0.0f ? a.v[3] : b.v[3]}};
    }
    int bits() const noexcept
    {
        return (v[0] != 0.0f ? 1 : 0) | (v[1] != 0.0f ? 2 : 0) | (v[2] != 0.0f ? 4 : 0) |
               (v[3] != 0.0f ? 8 : 0);
    }
#endif
};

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

/** A pixel's coverage (0..1) as the 0..255 factor of PixelARGB::multiplyAlpha. */
int toAlpha(float coverage) noexcept
{
    return (int)std::clamp(coverage * 255.0f + 0.5f, 0.0f, 255.0f);
}

/** Writes one pixel column from top to bottom, summing the coverage of rows that several spans share before
    blending them. */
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
        const int alpha = toAlpha(coverage);
        if (alpha == 0)
            return;
        auto* pixel = reinterpret_cast<juce::PixelARGB*>(image.getPixelPointer(x, r0));
        const int stride = image.lineStride;
        if (alpha == 255 && opaque)
        {
            for (int r = r0; r < r1; ++r, pixel = juce::addBytesToPointer(pixel, stride))
                pixel->set(colour);
            return;
        }
        auto scaled = colour;
        scaled.multiplyAlpha(alpha);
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
    int step; // +1 where a covered stretch of a line begins, -1 where it ends
};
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

juce::Range<int> WaveformRaster::fill(juce::Image::BitmapData& image, juce::Colour colour) const
{
    jassert(image.pixelFormat == juce::Image::ARGB && image.width >= width && image.height >= height);
    const Quad zero = Quad::all(0.0f), bottomEdge = Quad::all((float)height);
    const auto pixel = colour.getPixelARGB();
    float touchedTop = (float)height, touchedBottom = 0.0f;

    for (int x = touchedFirst; x < touchedEnd; ++x)
    {
        const size_t at = (size_t)x * K;
        const Quad top = max(Quad::load(&stroke.top[at]), zero);
        const Quad bottom = min(Quad::load(&stroke.bottom[at]), bottomEdge);
        Quad dotTop = max(Quad::load(&dots.top[at]), zero);
        Quad dotBottom = min(Quad::load(&dots.bottom[at]), bottomEdge);
        const int lines = lessThan(top, bottom).bits();
        const int dotLines = lessThan(dotTop, dotBottom).bits();
        if (lines == 0 && dotLines == 0)
            continue;

        std::array<float, K> t, b, dt, db;
        top.store(t.data());
        bottom.store(b.data());
        dotTop.store(dt.data());
        dotBottom.store(db.data());

        std::array<Edge, 4 * K> edges;
        size_t count = 0;
        for (int k = 0; k < K; ++k)
        {
            float lineTop = t[(size_t)k], lineBottom = b[(size_t)k];
            const bool hasLine = (lines >> k) & 1, hasDot = (dotLines >> k) & 1;
            if (hasDot)
            {
                const float dotT = dt[(size_t)k], dotB = db[(size_t)k];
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
        touchedTop = std::min(touchedTop, edges[0].y);
        touchedBottom = std::max(touchedBottom, edges[count - 1].y);

        ColumnWriter column(image, x, pixel);
        int covered = 0;
        float y = edges[0].y;
        for (size_t i = 0; i < count; ++i)
        {
            if (covered > 0 && edges[i].y > y)
                column.addSpan(y, edges[i].y, (float)covered / (float)K);
            y = edges[i].y;
            covered += edges[i].step;
        }
    }
    if (!(touchedTop < touchedBottom))
        return {};
    return {(int)touchedTop, std::min(height, (int)std::ceil(touchedBottom))};
}

juce::Range<int> WaveformRaster::fillBand(juce::Image::BitmapData& image, float y0, float y1,
                                          juce::Colour colour)
{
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
    return {first, end};
}
