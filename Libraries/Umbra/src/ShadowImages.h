#pragma once

#include <umbra/detail/ShadowCache.h>

#include <vector>

// The images behind a shadow set: one blurred single-channel mask per layer, and their composite in colour.
// Everything here is in physical pixels, relative to the anchor: the whole physical pixel at or before the
// top-left of the path's bounds.
namespace umbra::detail
{

// Masks and composites larger than this on either side are not made: such a shadow is not drawn.
constexpr int maxImageSide = 8192;

inline bool fits(juce::Rectangle<int> area)
{
    return !area.isEmpty() && area.getWidth() <= maxImageSide && area.getHeight() <= maxImageSide;
}

inline juce::Rectangle<int> pixelBounds(const juce::Path& path)
{
    return path.getBounds().getSmallestIntegerContainer();
}

// The shape to cast shadows from.
struct Shape
{
    const juce::Path& path;             // logical pixels, relative to the anchor pixel
    const juce::PathStrokeType* stroke; // null for a filled path
    float scale;                        // physical pixels per logical pixel
    juce::Path filled;                  // the path scaled, or the outline of its stroke

    Shape(const juce::Path& path, const juce::PathStrokeType* stroke, float scale);
};

// The blurred coverage of one layer: of the shape grown by `spread` for a drop shadow, of everything
// outside the shape shrunk by `spread` for an inner shadow.
Mask makeMask(const Shape& shape, int radius, int spread, bool inner);

struct Placed
{
    const Mask& mask;
    juce::Colour colour;
    juce::Point<int> offset;
};

// The masks in their colours at their offsets, drawn in order, except where the shape fully covers a pixel:
// as in CSS, a drop shadow shows only outside the shape (and at its anti-aliased edge).
Composite compositeDrop(const std::vector<Placed>& layers, const juce::Path& filled);
// The same only inside the shape (scaled by its coverage), with the parts of its bounds that a moved mask
// no longer covers in solid colour.
Composite compositeInner(const std::vector<Placed>& layers, const juce::Path& filled);

} // namespace umbra::detail
