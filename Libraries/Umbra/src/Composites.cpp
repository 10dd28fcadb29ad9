#include "ShadowImages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace umbra::detail
{
namespace
{

// round(a * b / 255) for a, b in 0..255, exactly.
inline std::uint32_t multiply(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// The same for the two channels in bits 0-7 and 16-23 of `pair` at once.
inline std::uint32_t multiplyPair(std::uint32_t pair, std::uint32_t b)
{
    const std::uint32_t t = pair * b + 0x00800080u;
    return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

inline std::uint32_t multiplyPixel(std::uint32_t argb, std::uint32_t b)
{
    return multiplyPair(argb & 0x00ff00ffu, b) | (multiplyPair((argb >> 8) & 0x00ff00ffu, b) << 8);
}

// A premultiplied pixel over another.
inline std::uint32_t over(std::uint32_t source, std::uint32_t destination)
{
    return source + multiplyPixel(destination, 255 - (source >> 24));
}

// A colour as premultiplied ARGB pixels (juce::PixelARGB's packing) at each coverage 0..255.
struct Tint
{
    std::array<std::uint32_t, 256> pixels;

    explicit Tint(juce::Colour colour)
    {
        for (std::uint32_t coverage = 0; coverage < 256; ++coverage)
        {
            const std::uint32_t a = multiply(colour.getAlpha(), coverage);
            pixels[coverage] = (a << 24) | (multiply(colour.getRed(), a) << 16) |
                               (multiply(colour.getGreen(), a) << 8) | multiply(colour.getBlue(), a);
        }
    }
};

// Rows are handled in chunks of eight pixels, to skip runs that need nothing quickly.
constexpr int chunk = 8;

inline std::uint64_t chunkOf(const std::uint8_t* values)
{
    std::uint64_t eight;
    std::memcpy(&eight, values, sizeof eight);
    return eight;
}

// JUCE fills a pixel that a shape covers fully to 255, or to 254 at the far side of a whole-pixel edge.
constexpr std::uint8_t covers = 254;

inline bool coversAll(std::uint64_t eight)
{
    return (eight | 0x0101010101010101u) == ~std::uint64_t{0};
}

const std::uint8_t* valueRow(const juce::Image::BitmapData& data, int y)
{
    return data.getLinePointer(y);
}

// Draws the tint over `count` pixels at the coverages `mask` (full where null), except over the pixels that
// `covered` (when not null) covers fully; marks in `drawn` the chunks it draws on, `pixels` being column x0.
// Onto pixels known to be transparent, the tint is only copied.
template <bool ontoTransparent>
void blendRow(std::uint32_t* pixels, int x0, const std::uint8_t* mask, const std::uint8_t* covered, int count,
              const Tint& tint, std::uint8_t* drawn)
{
    const auto blend = [&](int x)
    {
        if (covered == nullptr || covered[x] < covers)
        {
            const auto source = tint.pixels[mask != nullptr ? mask[x] : 255];
            pixels[x] = ontoTransparent ? source : over(source, pixels[x]);
        }
    };
    int x = 0;
    for (; x + chunk <= count; x += chunk)
    {
        if ((covered != nullptr && coversAll(chunkOf(covered + x))) ||
            (mask != nullptr && chunkOf(mask + x) == 0))
            continue;
        for (int i = x; i < x + chunk; ++i)
            blend(i);
        drawn[(x0 + x) / chunk] = drawn[(x0 + x + chunk - 1) / chunk] = 1;
    }
    for (; x < count; ++x)
    {
        blend(x);
        drawn[(x0 + x) / chunk] = 1;
    }
}

// A composite being made: its pixels, and which chunks of each row have been drawn on.
class Canvas
{
public:
    explicit Canvas(juce::Rectangle<int> area_)
        : area(area_),
          image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType()),
          pixels(image, juce::Image::BitmapData::readWrite),
          chunksPerRow((area.getWidth() + chunk - 1) / chunk),
          drawn(size_t(chunksPerRow) * size_t(area.getHeight()), 0)
    {
    }

    int width() const { return area.getWidth(); }
    int height() const { return area.getHeight(); }

    void blend(int x, int y, const std::uint8_t* mask, const std::uint8_t* covered, int count,
               const Tint& tint, bool ontoTransparent)
    {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels.getPixelPointer(x, y));
        auto* drawnRow = drawn.data() + std::ptrdiff_t(y) * chunksPerRow;
        if (ontoTransparent)
            blendRow<true>(row, x, mask, covered, count, tint, drawnRow);
        else
            blendRow<false>(row, x, mask, covered, count, tint, drawnRow);
    }

    // Scales a row by the coverages.
    void scale(int y, const std::uint8_t* coverage)
    {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels.getLinePointer(y));
        int x = 0;
        for (; x + chunk <= width(); x += chunk)
            if (chunkOf(coverage + x) != ~std::uint64_t{0})
                for (int i = x; i < x + chunk; ++i)
                    row[i] = multiplyPixel(row[i], coverage[i]);
        for (; x < width(); ++x)
            row[x] = multiplyPixel(row[x], coverage[x]);
    }

    // The image in up to four pieces around the largest rectangle left undrawn that a search from the middle
    // row finds, so that drawing it skips that rectangle; in one piece when there is no such hole.
    Composite finish() const
    {
        if (std::find(drawn.begin(), drawn.end(), 1) == drawn.end())
            return {};
        const auto hole = undrawnRectangle();
        Composite composite{image, area.getPosition(), {}, {}, {}};
        addDrawnRuns(composite);
        const auto add = [&](juce::Rectangle<int> piece)
        {
            if (!piece.isEmpty())
                composite.pieces.push_back({image.getClippedImage(piece), piece.getPosition()});
        };
        if (hole.isEmpty())
        {
            add(image.getBounds());
            return composite;
        }
        add({0, 0, width(), hole.getY()});
        add({0, hole.getY(), hole.getX(), hole.getHeight()});
        add({hole.getRight(), hole.getY(), width() - hole.getRight(), hole.getHeight()});
        add({0, hole.getBottom(), width(), height() - hole.getBottom()});
        return composite;
    }

private:
    const std::uint8_t* drawnRow(int y) const { return drawn.data() + std::ptrdiff_t(y) * chunksPerRow; }

    // The runs of drawn chunks of each row: nothing outside them has been drawn on.
    void addDrawnRuns(Composite& composite) const
    {
        composite.firstRun.reserve(size_t(height()) + 1);
        for (int y = 0; y < height(); ++y)
        {
            composite.firstRun.push_back(int(composite.runs.size()));
            const auto* row = drawnRow(y);
            const auto* const end = row + chunksPerRow;
            for (const auto* c = row; c != end;)
            {
                const auto* first = static_cast<const std::uint8_t*>(std::memchr(c, 1, size_t(end - c)));
                if (first == nullptr)
                    break;
                const auto* last =
                    static_cast<const std::uint8_t*>(std::memchr(first, 0, size_t(end - first)));
                c = last == nullptr ? end : last;
                composite.runs.push_back({int(first - row) * chunk, std::min(int(c - row) * chunk, width())});
            }
        }
        composite.firstRun.push_back(int(composite.runs.size()));
    }

    // The longest undrawn run of the middle row, grown up and down while the rows stay undrawn along it.
    juce::Rectangle<int> undrawnRectangle() const
    {
        constexpr int worthSkipping = 4; // chunks each way
        const int middle = height() / 2;
        const auto* row = drawnRow(middle);
        int begin = 0, end = 0;
        for (int c = 0; c < chunksPerRow;)
        {
            int e = c;
            while (e < chunksPerRow && row[e] == 0)
                ++e;
            if (e - c > end - begin)
                begin = c, end = e;
            c = e + 1;
        }
        if (end - begin < worthSkipping)
            return {};

        const auto undrawn = [&](int y)
        {
            const auto* r = drawnRow(y);
            return std::all_of(r + begin, r + end, [](std::uint8_t d) { return d == 0; });
        };
        int top = middle, bottom = middle + 1;
        while (top > 0 && undrawn(top - 1))
            --top;
        while (bottom < height() && undrawn(bottom))
            ++bottom;
        if (bottom - top < worthSkipping * chunk)
            return {};
        const int left = begin * chunk, right = std::min(end * chunk, width());
        return {left, top, right - left, bottom - top};
    }

    juce::Rectangle<int> area;
    juce::Image image;
    juce::Image::BitmapData pixels;
    int chunksPerRow;
    std::vector<std::uint8_t> drawn;
};

// The coverage of the shape over the area.
juce::Image coverageOf(const juce::Path& filled, juce::Rectangle<int> area)
{
    juce::Image coverage(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true,
                         juce::SoftwareImageType());
    juce::Graphics g(coverage);
    g.setColour(juce::Colours::white);
    g.fillPath(filled,
               juce::AffineTransform::translation(juce::Point<int>(-area.getX(), -area.getY()).toFloat()));
    return coverage;
}

// Calls draw(layer, tint, mask, first) for each layer that casts something, in order; `first` is true for
// the first of them, drawn onto a transparent canvas.
template <typename Draw>
void forEachCasting(const std::vector<Placed>& layers, Draw&& draw)
{
    bool first = true;
    for (const auto& layer : layers)
    {
        if (!layer.mask.image.isValid())
            continue;
        const Tint tint(layer.colour);
        const juce::Image::BitmapData mask(layer.mask.image, juce::Image::BitmapData::readOnly);
        draw(layer, tint, mask, first);
        first = false;
    }
}

} // namespace

Composite compositeDrop(const std::vector<Placed>& layers, const juce::Path& filled)
{
    juce::Rectangle<int> area;
    for (const auto& layer : layers)
        if (layer.mask.image.isValid())
        {
            const auto placed = layer.mask.bounds + layer.offset;
            area = area.isEmpty() ? placed : area.getUnion(placed);
        }
    if (!fits(area))
        return {};

    const auto coverage = coverageOf(filled, area);
    const juce::Image::BitmapData covered(coverage, juce::Image::BitmapData::readOnly);
    Canvas canvas(area);
    forEachCasting(layers,
                   [&](const Placed& layer, const Tint& tint, const juce::Image::BitmapData& mask, bool first)
                   {
                       const auto at = layer.mask.bounds.getPosition() + layer.offset - area.getPosition();
                       for (int y = 0; y < mask.height; ++y)
                           canvas.blend(at.x, at.y + y, valueRow(mask, y), valueRow(covered, at.y + y) + at.x,
                                        mask.width, tint, first);
                   });
    return canvas.finish();
}

Composite compositeInner(const std::vector<Placed>& layers, const juce::Path& filled)
{
    const auto area = pixelBounds(filled);
    if (!fits(area))
        return {};

    Canvas canvas(area);
    forEachCasting(layers,
                   [&](const Placed& layer, const Tint& tint, const juce::Image::BitmapData& mask, bool first)
                   {
                       // Where the moved mask leaves the shape's bounds, the outside reaches in: full
                       // coverage.
                       const auto moved = layer.mask.bounds + layer.offset - area.getPosition();
                       const auto placed = moved.getIntersection({area.getWidth(), area.getHeight()});
                       for (int y = 0; y < area.getHeight(); ++y)
                       {
                           if (y < placed.getY() || y >= placed.getBottom())
                           {
                               canvas.blend(0, y, nullptr, nullptr, area.getWidth(), tint, first);
                               continue;
                           }
                           const auto* values =
                               valueRow(mask, y - moved.getY()) + (placed.getX() - moved.getX());
                           canvas.blend(0, y, nullptr, nullptr, placed.getX(), tint, first);
                           canvas.blend(placed.getX(), y, values, nullptr, placed.getWidth(), tint, first);
                           canvas.blend(placed.getRight(), y, nullptr, nullptr,
                                        area.getWidth() - placed.getRight(), tint, first);
                       }
                   });

    // Only inside the shape.
    const auto coverage = coverageOf(filled, area);
    const juce::Image::BitmapData inside(coverage, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        canvas.scale(y, valueRow(inside, y));
    return canvas.finish();
}

} // namespace umbra::detail
