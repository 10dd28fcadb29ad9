/*
 * Builds the images behind a shadow set: makeMask turns a Shape (its path scaled to physical
 * pixels, or the outline of its stroke, possibly grown or shrunk by grow) into one blurred
 * single-channel coverage mask per layer, and the two composite functions tint those masks and
 * stack them in layer order into one premultiplied ARGB image. Colour work goes through Tint
 * tables, so each mask byte selects a ready premultiplied pixel, and blending uses exact rounded
 * byte multiplies. compositeInner finally scales everything by the shape's own coverage, so its
 * result shows only inside the shape.
 */
#include "ShadowImages.h"

#include <umbra/StackBlur.h>

#include <array>
#include <cstdint>

namespace umbra::detail
{
namespace
{

bool fits(juce::Rectangle<int> area)
{
    return !area.isEmpty() && area.getWidth() <= maxImageSide && area.getHeight() <= maxImageSide;
}

juce::Rectangle<int> pixelBounds(const juce::Path& path)
{
    return path.getBounds().getSmallestIntegerContainer();
}

// The shape grown by `amount` physical pixels on each side (shrunk when negative); empty when nothing is
// left.
juce::Path grow(const Shape& shape, int amount)
{
    if (amount == 0)
        return shape.filled;

    juce::Path grown;
    if (shape.stroke != nullptr)
    {
        // Stroke thickness is in logical pixels, so the physical amount is divided by the scale,
        // twice for both sides: thickness 2, amount 3, scale 2 gives 5 logical, which is 10
        // physical, 3 more on each side.
        const float thickness = shape.stroke->getStrokeThickness() + 2.0f * float(amount) / shape.scale;
        // A stroke shrunk to zero or less leaves nothing, and the empty path is returned.
        if (thickness > 0.0f)
            juce::PathStrokeType(thickness, shape.stroke->getJointStyle(), shape.stroke->getEndStyle())
                .createStrokedPath(grown, shape.path, juce::AffineTransform::scale(shape.scale), shape.scale);
        return grown;
    }

    const auto bounds = shape.filled.getBounds();
    const auto target = bounds.expanded(float(amount));
    if (bounds.isEmpty() || target.getWidth() <= 0.0f || target.getHeight() <= 0.0f)
        return grown;
    grown = shape.filled;
    // Stretches the filled outline, without keeping proportions, onto bounds moved out by `amount`
    // on every side; a shrink of 6 on a 10-wide shape leaves width -2 and returns empty above.
    grown.applyTransform(grown.getTransformToScaleToFit(target, false));
    return grown;
}

// round(a * b / 255) for a, b in 0..255, exactly.
inline std::uint32_t multiply(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t t = a * b + 128;
    // Adding the high byte before the final shift makes the division by 256 an exact rounded
    // division by 255: 255 * 255 gives t = 65153, then (65153 + 254) >> 8 = 255; 128 * 128 gives
    // 64.
    return (t + (t >> 8)) >> 8;
}

// The same for the two channels in bits 0-7 and 16-23 of `pair` at once.
inline std::uint32_t multiplyPair(std::uint32_t pair, std::uint32_t b)
{
    // Each 16-bit lane holds at most 255 * 255 + 128 = 65153, so neither lane carries into the
    // other; the masks drop the bits the upper lane shifts down into the lower one.
    const std::uint32_t t = pair * b + 0x00800080u;
    return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

inline std::uint32_t multiplyPixel(std::uint32_t argb, std::uint32_t b)
{
    // Blue and red sit in bits 0-7 and 16-23; shifting by 8 brings green and alpha there, so two
    // pair multiplies cover all four channels.
    return multiplyPair(argb & 0x00ff00ffu, b) | (multiplyPair((argb >> 8) & 0x00ff00ffu, b) << 8);
}

// A colour as premultiplied ARGB pixels (juce::PixelARGB's packing) at each coverage 0..255.
struct Tint
{
    std::array<std::uint32_t, 256> pixels;

    explicit Tint(juce::Colour colour)
    {
        for (std::uint32_t coverage = 0; coverage < 256; ++coverage)
        {
            // The tint's alpha is the colour's alpha times the coverage, and each channel is then
            // premultiplied by that alpha; coverage 0 yields a fully transparent pixel.
            const std::uint32_t a = multiply(colour.getAlpha(), coverage);
            pixels[coverage] = (a << 24) | (multiply(colour.getRed(), a) << 16) |
                               (multiply(colour.getGreen(), a) << 8) | multiply(colour.getBlue(), a);
        }
    }
};

std::uint32_t* pixelRow(const juce::Image::BitmapData& data, int x, int y)
{
    return reinterpret_cast<std::uint32_t*>(data.getPixelPointer(x, y));
}

// Draws the tint over `count` premultiplied pixels at the given coverages (full coverage when null).
void blendRow(std::uint32_t* pixels, const std::uint8_t* coverage, int count, const Tint& tint)
{
    for (int x = 0; x < count; ++x)
    {
        const std::uint32_t source = tint.pixels[coverage != nullptr ? coverage[x] : 255];
        // Source-over with premultiplied pixels: each destination channel is at most 255, so its
        // scaled value is at most 255 minus the source alpha and the sum never carries into the
        // next channel. Source alpha 128 over a 255 channel gives 128 + 127 = 255.
        pixels[x] = source + multiplyPixel(pixels[x], 255 - (source >> 24));
    }
}

void scaleRow(std::uint32_t* pixels, const std::uint8_t* coverage, int count)
{
    for (int x = 0; x < count; ++x)
        pixels[x] = multiplyPixel(pixels[x], coverage[x]);
}

} // namespace

Shape::Shape(const juce::Path& path_, const juce::PathStrokeType* stroke_, float scale_)
    : path(path_), stroke(stroke_), scale(scale_)
{
    if (stroke != nullptr)
        stroke->createStrokedPath(filled, path, juce::AffineTransform::scale(scale), scale);
    else
        filled = path, filled.applyTransform(juce::AffineTransform::scale(scale));
}

Mask makeMask(const Shape& shape, int radius, int spread, bool inner)
{
    // A drop shadow covers the grown shape; an inner shadow covers what lies outside the shrunk shape (the
    // hole), over a margin of the radius around it, so that the blur reads only the outside beyond it.
    const juce::Path cast = grow(shape, inner ? -spread : spread);
    const bool nothingCast = cast.getBounds().isEmpty();
    // A drop shadow of a shape that vanished casts nothing; an inner shadow of one still casts
    // everywhere, as the hole is empty.
    if (nothingCast && !inner)
        return {};

    // With no hole the shape's own bounds size the mask, which stays all zero until the inversion
    // below makes it full coverage.
    const auto castBounds = nothingCast ? pixelBounds(shape.filled) : pixelBounds(cast);
    // The radius margin leaves room for the blur to fade out inside the image.
    const auto bounds = castBounds.expanded(radius);
    if (!fits(bounds))
        return {};

    juce::Image image(juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), true,
                      juce::SoftwareImageType());
    if (!nothingCast)
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.fillPath(cast,
                   juce::AffineTransform::translation(juce::Point<int>(-bounds.getX(), -bounds.getY())));
    }

    if (inner)
    {
        // The hole's own winding rule decides what is inside; everything else casts.
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < pixels.height; ++y)
        {
            auto* row = pixels.getLinePointer(y);
            for (int x = 0; x < pixels.width; ++x)
                row[x] = juce::uint8(255 - row[x]);
        }
    }

    stackBlur(image, radius);
    return {image, bounds};
}

Composite compositeDrop(const std::vector<Placed>& layers)
{
    juce::Rectangle<int> area;
    for (const auto& layer : layers)
        if (layer.mask.image.isValid())
        {
            const auto placed = layer.mask.bounds + layer.offset;
            area = area.isEmpty() ? placed : area.getUnion(placed);
        }
    // An empty union (no valid masks) fails fits, so nothing is composited.
    if (!fits(area))
        return {};

    juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    const juce::Image::BitmapData out(image, juce::Image::BitmapData::readWrite);
    for (const auto& layer : layers)
    {
        if (!layer.mask.image.isValid())
            continue;
        const Tint tint(layer.colour);
        const juce::Image::BitmapData in(layer.mask.image, juce::Image::BitmapData::readOnly);
        // Where the mask's top-left falls inside the composite; each of its rows is blended in
        // full at that column.
        const auto at = layer.mask.bounds.getPosition() + layer.offset - area.getPosition();
        for (int y = 0; y < in.height; ++y)
            blendRow(pixelRow(out, at.x, at.y + y), in.getLinePointer(y), in.width, tint);
    }
    return {image, area.getPosition()};
}

Composite compositeInner(const std::vector<Placed>& layers, const juce::Path& filled)
{
    // The composite covers only the shape's bounds, since nothing is shown outside it.
    const auto area = pixelBounds(filled);
    if (!fits(area))
        return {};

    juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    const juce::Image::BitmapData out(image, juce::Image::BitmapData::readWrite);
    for (const auto& layer : layers)
    {
        if (!layer.mask.image.isValid())
            continue;
        const Tint tint(layer.colour);
        const juce::Image::BitmapData in(layer.mask.image, juce::Image::BitmapData::readOnly);

        // Where the moved mask leaves the shape's bounds, the outside reaches in: full coverage.
        const auto placed = (layer.mask.bounds + layer.offset - area.getPosition())
                                .getIntersection(juce::Rectangle<int>(area.getWidth(), area.getHeight()));
        for (int y = 0; y < area.getHeight(); ++y)
        {
            auto* row = pixelRow(out, 0, y);
            // Rows the moved mask misses entirely take the tint at full coverage across the whole
            // width.
            if (y < placed.getY() || y >= placed.getBottom() || placed.isEmpty())
            {
                blendRow(row, nullptr, area.getWidth(), tint);
                continue;
            }
            // The mask row and column matching this composite pixel: composite coordinates shifted
            // back by the area's position, then by the mask's bounds and the layer offset.
            const auto* coverage =
                in.getLinePointer(y + area.getY() - layer.mask.bounds.getY() - layer.offset.y) +
                (placed.getX() + area.getX() - layer.mask.bounds.getX() - layer.offset.x);
            // The columns left and right of the mask's reach are also outside its coverage, so
            // they too take full tint.
            blendRow(row, nullptr, placed.getX(), tint);
            blendRow(row + placed.getX(), coverage, placed.getWidth(), tint);
            blendRow(row + placed.getRight(), nullptr, area.getWidth() - placed.getRight(), tint);
        }
    }

    // Only inside the shape: everything is scaled by the shape's own coverage.
    juce::Image inside(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true,
                       juce::SoftwareImageType());
    {
        juce::Graphics g(inside);
        g.setColour(juce::Colours::white);
        // Renders the shape's own anti-aliased coverage in the composite's coordinates, for the
        // scaling pass below.
        g.fillPath(filled, juce::AffineTransform::translation(
                               juce::Point<int>(-area.getX(), -area.getY()).toFloat()));
    }
    const juce::Image::BitmapData coverage(inside, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        scaleRow(pixelRow(out, 0, y), coverage.getLinePointer(y), area.getWidth());
    return {image, area.getPosition()};
}

} // namespace umbra::detail
