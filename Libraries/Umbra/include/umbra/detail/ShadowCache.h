#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

// What a shadow set keeps between renders. Positions and sizes are physical pixels, relative to the anchor:
// the whole physical pixel at or before the top-left of the path's bounds.
namespace umbra::detail
{

struct Mask
{
    juce::Image image; // single channel, blurred; invalid when the layer casts nothing
    juce::Rectangle<int> bounds;
};

struct Composite
{
    struct Piece
    {
        juce::Image image; // a part of the composite's image
        juce::Point<int> position;
    };

    // Columns [begin, end) of a row of the image.
    struct Run
    {
        int begin, end;
    };

    juce::Image image; // ARGB, premultiplied; invalid when there is nothing to draw
    juce::Point<int> origin;
    std::vector<Piece> pieces; // what to draw of it: all that is not transparent

    // The same row by row, for blending it directly: the pixels of row y that may not be transparent lie in
    // runs[firstRun[y]] to runs[firstRun[y + 1] - 1], in order.
    std::vector<Run> runs;
    std::vector<int> firstRun;
};

struct ShadowCache
{
    // The key: the path in logical pixels relative to the anchor, the stroke and the scale.
    juce::Path path;
    std::optional<juce::PathStrokeType> stroke;
    float scale = 0.0f;

    juce::Path shape; // what is filled: the path, or its stroke outline
    std::vector<Mask> masks;
    Composite composite;

    bool needsBlur = true;
    bool needsComposite = true;
    int blurCount = 0;
    int compositeCount = 0;
};

} // namespace umbra::detail
