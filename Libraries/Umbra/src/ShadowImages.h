#pragma once

#include <umbra/Umbra.h>

#include <vector>

// The images behind a shadow set: one blurred single-channel mask per layer, and their composite in colour.
// Everything here is in physical pixels, relative to the anchor: the whole physical pixel at or before the
// top-left of the path's bounds.
namespace umbra::detail
{

// Masks and composites larger than this on either side are not made: such a shadow is not drawn.
constexpr int maxImageSide = 8192;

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

struct Composite
{
    juce::Image image; // invalid when there is nothing to draw
    juce::Point<int> origin;
};

// The masks in their colours at their offsets, drawn in order.
Composite compositeDrop(const std::vector<Placed>& layers);
// The same clipped to the shape, with the parts of its bounds that a moved mask no longer covers in solid
// colour.
Composite compositeInner(const std::vector<Placed>& layers, const juce::Path& filled);

} // namespace umbra::detail
