#pragma once

#include <umbra/detail/ShadowCache.h>

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>
#include <vector>

// Blurred drop and inner shadows of a path, computed once and cached.
//
// Keep the shadow objects as members of the component and render them in paint(), in this order:
//
//     umbra::DropShadows drop{{juce::Colours::black.withAlpha(0.25f), 3, {2, 2}}};
//     umbra::InnerShadows inner{{juce::Colours::black.withAlpha(0.25f), 3, {0, 2}}};
//
//     void paint(juce::Graphics& g) override
//     {
//         drop.render(g, shape);    // under the fill
//         g.setColour(fillColour);
//         g.fillPath(shape);
//         inner.render(g, shape);   // over the fill, clipped to the shape
//     }
//
// Sizes are logical (component) pixels; the shadows are rendered at the context's physical scale, in place,
// without resampling. What each change costs:
//   - the shape of the path, the scale, the stroke, a radius or a spread: a new blur;
//   - a colour, an opacity or an offset: a new composite of the blurred masks, no blur;
//   - nothing else, moving the path by whole physical pixels included: one image draw (where JUCE's software
//     renderer draws into an ARGB image with only a whole-pixel translation and a clip of rectangles, the
//     shadow's pixels are blended straight into the image, skipping the transparent ones).
// (A move by a fraction of a physical pixel, as whole logical pixels make at a scale of 1.25, counts as a
// new shape: the blurred images keep the path's position within a pixel.)
// A shadow object is not thread-safe: render it from the thread that paints (the message thread).
namespace umbra
{

// One shadow of a set: drawn in its colour, blurred by `radius` (it reaches that far beyond the shape; 0 is
// a hard edge), moved by `offset`, and grown by `spread` on each side (negative shrinks). Spread stretches a
// filled shape to its bounds grown by that much, and widens a stroke by twice that much.
struct ShadowLayer
{
    juce::Colour colour = juce::Colours::black;
    int radius = 1;
    juce::Point<int> offset;
    int spread = 0;

    ShadowLayer() = default;
    ShadowLayer(juce::Colour colour, int radius, juce::Point<int> offset = {}, int spread = 0);
    // Rounds to whole pixels.
    ShadowLayer(juce::Colour colour, float radius, juce::Point<float> offset = {}, float spread = 0.0f);

    bool operator==(const ShadowLayer&) const = default;
};

// The layers of one kind of shadow for one path, and their cache. Use DropShadows or InnerShadows.
class ShadowSet
{
public:
    // Draws the shadows of the filled path. lowQuality renders at logical resolution whatever the scale.
    void render(juce::Graphics& g, const juce::Path& path, bool lowQuality = false);
    // Draws the shadows of the path's outline stroked with `stroke`.
    void render(juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke,
                bool lowQuality = false);

    int getNumLayers() const noexcept { return int(layers.size()); }
    // Precondition: 0 <= index < getNumLayers().
    const ShadowLayer& getLayer(int index) const { return layers[size_t(index)]; }

    // Each setter creates default layers (black, radius 1) up to `index` when the set is shorter; negative
    // indices are ignored. Radius and spread are clamped to [0, 254] and [-254, 254].
    void setColour(int index, juce::Colour colour);
    void setOpacity(int index, float opacity);
    void setRadius(int index, int radius);
    void setOffset(int index, juce::Point<int> offset);
    void setSpread(int index, int spread);

    // True when the next render blurs again (nothing rendered yet, or a radius or spread changed). A new
    // shape, scale or stroke also blurs again; only render knows about those.
    bool willRecalculate() const noexcept { return cache.needsBlur; }
    // True when the next render composites the masks again (a colour, opacity or offset changed too).
    bool willRecomposite() const noexcept { return cache.needsBlur || cache.needsComposite; }

    // How many times this set has blurred its masks, and composited them, since it was made.
    int getBlurCount() const noexcept { return cache.blurCount; }
    int getCompositeCount() const noexcept { return cache.compositeCount; }

protected:
    ShadowSet(bool inner, std::initializer_list<ShadowLayer> layers);

private:
    void renderShape(juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* stroke,
                     bool lowQuality);
    bool matchesCache(const juce::Path& path, juce::Point<float> origin, const juce::PathStrokeType* stroke,
                      float scale) const;
    ShadowLayer& layerAt(int index);
    void blur(const juce::Path& path, juce::Point<float> origin, const juce::PathStrokeType* stroke,
              float scale);
    void recomposite();

    bool inner;
    std::vector<ShadowLayer> layers;
    detail::ShadowCache cache;
};

// Shadows cast outside the shape: render them before filling it.
class DropShadows : public ShadowSet
{
public:
    DropShadows(std::initializer_list<ShadowLayer> layers = {}) : ShadowSet(false, layers) {}
    DropShadows(juce::Colour colour, int radius, juce::Point<int> offset = {}, int spread = 0)
        : ShadowSet(false, {ShadowLayer(colour, radius, offset, spread)})
    {
    }
};

// Shadows cast inside the shape from its edges: render them after filling it.
class InnerShadows : public ShadowSet
{
public:
    InnerShadows(std::initializer_list<ShadowLayer> layers = {}) : ShadowSet(true, layers) {}
    InnerShadows(juce::Colour colour, int radius, juce::Point<int> offset = {}, int spread = 0)
        : ShadowSet(true, {ShadowLayer(colour, radius, offset, spread)})
    {
    }
};

} // namespace umbra
