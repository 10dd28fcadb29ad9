#include "ShadowImages.h"

#include <array>
#include <cstdint>
#include <cstring>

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

std::uint32_t* pixelRow(const juce::Image::BitmapData& data, int y)
{
    return reinterpret_cast<std::uint32_t*>(data.getLinePointer(y));
}

const std::uint8_t* valueRow(const juce::Image::BitmapData& data, int y)
{
    return data.getLinePointer(y);
}

// Draws the tint over `count` pixels at the coverages `mask` (full where null), except over the pixels that
// `covered` (when not null) covers fully.
void blendRow(std::uint32_t* pixels, const std::uint8_t* mask, const std::uint8_t* covered, int count,
              const Tint& tint)
{
    const auto blend = [&](int x)
    {
        if (covered == nullptr || covered[x] < covers)
            pixels[x] = over(tint.pixels[mask != nullptr ? mask[x] : 255], pixels[x]);
    };
    int x = 0;
    for (; x + chunk <= count; x += chunk)
    {
        if ((covered != nullptr && coversAll(chunkOf(covered + x))) ||
            (mask != nullptr && chunkOf(mask + x) == 0))
            continue;
        for (int i = x; i < x + chunk; ++i)
            blend(i);
    }
    for (; x < count; ++x)
        blend(x);
}

// Scales `count` pixels by the coverages.
void scaleRow(std::uint32_t* pixels, const std::uint8_t* coverage, int count)
{
    int x = 0;
    for (; x + chunk <= count; x += chunk)
        if (chunkOf(coverage + x) != ~std::uint64_t{0})
            for (int i = x; i < x + chunk; ++i)
                pixels[i] = multiplyPixel(pixels[i], coverage[i]);
    for (; x < count; ++x)
        pixels[x] = multiplyPixel(pixels[x], coverage[x]);
}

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

// The columns of a row that hold something: [begin, gapBegin) and [gapEnd, end), where the gap is the longest
// transparent run inside, if any is worth leaving out (in whole chunks, so never too little).
struct Spans
{
    int begin = 0, gapBegin = 0, gapEnd = 0, end = 0;

    bool operator==(const Spans&) const = default;
};

Spans spansOf(const std::uint32_t* pixels, int width)
{
    const auto empty = [&](int x)
    {
        const int last = std::min(x + chunk, width);
        for (int i = x; i < last; ++i)
            if (pixels[i] != 0)
                return false;
        return true;
    };

    Spans spans;
    int first = -1, gapStart = -1;
    for (int x = 0; x < width; x += chunk)
    {
        if (empty(x))
        {
            if (gapStart < 0)
                gapStart = x;
            continue;
        }
        if (first < 0)
            first = x;
        else if (gapStart >= 0 && x - gapStart > spans.gapEnd - spans.gapBegin)
            spans.gapBegin = gapStart, spans.gapEnd = x;
        gapStart = -1;
        spans.end = std::min(x + chunk, width);
    }
    if (first < 0)
        return {};
    spans.begin = first;
    if (spans.gapEnd - spans.gapBegin < 4 * chunk)
        spans.gapBegin = spans.gapEnd = spans.end;
    return spans;
}

// Where the image is not transparent, as few rectangles: rows with the same spans share them.
juce::RectangleList<int> regionOf(const juce::Image::BitmapData& data)
{
    juce::RectangleList<int> region;
    Spans band;
    int bandTop = 0;
    const auto flush = [&](int bottom)
    {
        const int height = bottom - bandTop;
        if (band.gapBegin > band.begin)
            region.addWithoutMerging({band.begin, bandTop, band.gapBegin - band.begin, height});
        if (band.end > band.gapEnd)
            region.addWithoutMerging({band.gapEnd, bandTop, band.end - band.gapEnd, height});
    };
    for (int y = 0; y < data.height; ++y)
    {
        const auto spans = spansOf(pixelRow(data, y), data.width);
        if (y > 0 && spans == band)
            continue;
        flush(y);
        band = spans;
        bandTop = y;
    }
    flush(data.height);
    return region;
}

Composite finished(const juce::Image& image, juce::Point<int> origin)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    auto region = regionOf(data);
    if (region.isEmpty())
        return {};
    return {image, origin, std::move(region)};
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

    const auto covered = coverageOf(filled, area);
    const juce::Image::BitmapData shape(covered, juce::Image::BitmapData::readOnly);
    juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData out(image, juce::Image::BitmapData::readWrite);
        for (const auto& layer : layers)
        {
            if (!layer.mask.image.isValid())
                continue;
            const Tint tint(layer.colour);
            const juce::Image::BitmapData in(layer.mask.image, juce::Image::BitmapData::readOnly);
            const auto at = layer.mask.bounds.getPosition() + layer.offset - area.getPosition();
            for (int y = 0; y < in.height; ++y)
                blendRow(pixelRow(out, at.y + y) + at.x, valueRow(in, y), valueRow(shape, at.y + y) + at.x,
                         in.width, tint);
        }
    }
    return finished(image, area.getPosition());
}

Composite compositeInner(const std::vector<Placed>& layers, const juce::Path& filled)
{
    const auto area = pixelBounds(filled);
    if (!fits(area))
        return {};

    juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData out(image, juce::Image::BitmapData::readWrite);
        for (const auto& layer : layers)
        {
            if (!layer.mask.image.isValid())
                continue;
            const Tint tint(layer.colour);
            const juce::Image::BitmapData in(layer.mask.image, juce::Image::BitmapData::readOnly);

            // Where the moved mask leaves the shape's bounds, the outside reaches in: full coverage.
            const auto moved = layer.mask.bounds + layer.offset - area.getPosition();
            const auto placed = moved.getIntersection({area.getWidth(), area.getHeight()});
            for (int y = 0; y < area.getHeight(); ++y)
            {
                auto* row = pixelRow(out, y);
                if (y < placed.getY() || y >= placed.getBottom() || placed.isEmpty())
                {
                    blendRow(row, nullptr, nullptr, area.getWidth(), tint);
                    continue;
                }
                blendRow(row, nullptr, nullptr, placed.getX(), tint);
                blendRow(row + placed.getX(), valueRow(in, y - moved.getY()) + (placed.getX() - moved.getX()),
                         nullptr, placed.getWidth(), tint);
                blendRow(row + placed.getRight(), nullptr, nullptr, area.getWidth() - placed.getRight(),
                         tint);
            }
        }

        // Only inside the shape.
        const auto inside = coverageOf(filled, area);
        const juce::Image::BitmapData shape(inside, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            scaleRow(pixelRow(out, y), valueRow(shape, y), area.getWidth());
    }
    return finished(image, area.getPosition());
}

} // namespace umbra::detail
