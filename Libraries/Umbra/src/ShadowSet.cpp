/*
 * Draws a set of shadow layers for a path, inside the shape or behind it, by blurring one mask per
 * layer and compositing the masks into an image that is reused from call to call. Both render
 * overloads pass to renderShape, which works in physical pixels and snaps the path's top-left to a
 * whole pixel. It blurs again only when the path's shape relative to that pixel, its stroke,
 * winding or the scale differ from the cache, or a radius, spread or layer count changed. Colour
 * and offset changes only recomposite. The setters grow the layer list on demand and raise the
 * cache flags that renderShape checks.
 */
#include "DirectDraw.h"
#include "ShadowImages.h"

#include <umbra/Umbra.h>

#include <algorithm>
#include <cmath>

namespace umbra
{
namespace
{

// Caps both the stored radius and the radius after scaling to physical pixels in blur.
constexpr int maxRadius = 254;
// Spread is clamped symmetrically, to -254 .. 254.
constexpr int maxSpread = 254;

// Two paths whose points differ by less than this (in logical pixels) relative to their anchors have the same
// shape: moving a path by whole pixels changes its float coordinates by rounding errors.
constexpr float samePointTolerance = 1.0f / 1024.0f;

// Paths beyond this (in physical pixels, NaN included) cast nothing: whole pixels are no longer whole there.
constexpr float maxCoordinate = 1.0e8f;

// A top-left this close below a whole physical pixel counts as on it.
constexpr float anchorTolerance = 1.0f / 1024.0f;

// Counts the points an element fills in Path::Iterator's x1..y3, so that matchesCache compares
// only those; closePath carries none.
int pointsOf(juce::Path::Iterator::PathElementType type)
{
    switch (type)
    {
    case juce::Path::Iterator::startNewSubPath:
    case juce::Path::Iterator::lineTo:
        return 1;
    case juce::Path::Iterator::quadraticTo:
        return 2;
    case juce::Path::Iterator::cubicTo:
        return 3;
    case juce::Path::Iterator::closePath:
        break;
    }
    return 0;
}

// `moved` has already been shifted by the new origin, so a path moved by whole pixels differs from
// the cached one only by rounding.
bool near(float moved, float cached)
{
    return std::abs(moved - cached) <= samePointTolerance;
}

// Offsets are stored in logical pixels and rounded to physical ones; offset (3, -1) at scale 2
// gives (6, -2).
juce::Point<int> physical(juce::Point<int> offset, float scale)
{
    return {juce::roundToInt(float(offset.x) * scale), juce::roundToInt(float(offset.y) * scale)};
}

} // namespace

ShadowLayer::ShadowLayer(juce::Colour colour_, int radius_, juce::Point<int> offset_, int spread_)
    : colour(colour_), radius(radius_), offset(offset_), spread(spread_)
{
}

// Each float is rounded to the nearest integer before the integer constructor takes it.
ShadowLayer::ShadowLayer(juce::Colour colour_, float radius_, juce::Point<float> offset_, float spread_)
    : ShadowLayer(colour_, juce::roundToInt(radius_), offset_.roundToInt(), juce::roundToInt(spread_))
{
}

ShadowSet::ShadowSet(bool inner_, std::initializer_list<ShadowLayer> layers_) : inner(inner_), layers(layers_)
{
}

void ShadowSet::render(juce::Graphics& g, const juce::Path& path, bool lowQuality)
{
    renderShape(g, path, nullptr, lowQuality);
}

void ShadowSet::render(juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke,
                       bool lowQuality)
{
    renderShape(g, path, &stroke, lowQuality);
}

void ShadowSet::renderShape(juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* stroke,
                            bool lowQuality)
{
    // With lowQuality the masks are made at logical size, scale 1, whatever the context's pixel
    // density.
    const float scale = lowQuality ? 1.0f : g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = path.getBounds() * scale;
    const auto reasonable = [](float coordinate) { return std::abs(coordinate) < maxCoordinate; };
    // Written as !(scale > 0) so that a NaN scale is rejected too; the reasonable() checks reject
    // NaN bounds for the same reason.
    if (layers.empty() || !(scale > 0.0f) || !reasonable(bounds.getX()) || !reasonable(bounds.getY()) ||
        !reasonable(bounds.getRight()) || !reasonable(bounds.getBottom()))
        return;

    // The images are made relative to the whole physical pixel at or before the path's top-left, so that they
    // are drawn without resampling, and moving by whole physical pixels reuses them.
    const auto corner = bounds.getTopLeft();
    // A corner at x = 12.9996 lands on 13 instead of 12; a corner at x = 12.5 gives 12.
    const juce::Point<int> anchor(int(std::floor(corner.x + anchorTolerance)),
                                  int(std::floor(corner.y + anchorTolerance)));
    // The anchor back in logical coordinates: the cached path is stored relative to this point.
    const auto origin = anchor.toFloat() / scale;
    // Blur runs before the composite check because blur raises needsComposite.
    if (cache.needsBlur || !matchesCache(path, origin, stroke, scale))
        blur(path, origin, stroke, scale);
    if (cache.needsComposite)
        recomposite();
    // The composite can hold no image, and then nothing is drawn.
    if (!cache.composite.image.isValid())
        return;

    // Blended straight into the image under the context where that is the same as drawing it; otherwise in
    // physical pixels, only the parts that are not transparent. The composite carries its own alpha, so it is
    // drawn opaque whatever colour the context holds.
    if (scale == 1.0f && detail::drawDirectly(g, cache.composite, anchor + cache.composite.origin))
        return;
    const juce::Graphics::ScopedSaveState state(g);
    // Undoes the context's scale so that one image pixel covers one device pixel.
    if (scale != 1.0f)
        g.addTransform(juce::AffineTransform::scale(1.0f / scale));
    g.setOrigin(anchor + cache.composite.origin);
    g.setColour(juce::Colours::black);
    for (const auto& piece : cache.composite.pieces)
        g.drawImageAt(piece.image, piece.position.x, piece.position.y);
}

// Holds only when the stroke, winding, scale and element sequence are the same and every point,
// less the new origin, lies within samePointTolerance of the cached point, which blur stored
// already less its own origin.
bool ShadowSet::matchesCache(const juce::Path& path, juce::Point<float> origin,
                             const juce::PathStrokeType* stroke, float scale) const
{
    // The scale must match exactly: masks made at another scale have other pixel sizes.
    if (scale != cache.scale || (stroke != nullptr) != cache.stroke.has_value() ||
        (stroke != nullptr && !(*stroke == *cache.stroke)) ||
        path.isUsingNonZeroWinding() != cache.path.isUsingNonZeroWinding())
        return false;

    juce::Path::Iterator moved(path), cached(cache.path);
    for (;;)
    {
        const bool more = moved.next();
        // One path ending before the other means their element counts differ.
        if (more != cached.next())
            return false;
        if (!more)
            return true;
        if (moved.elementType != cached.elementType)
            return false;

        const int points = pointsOf(moved.elementType);
        const float movedXs[] = {moved.x1, moved.x2, moved.x3}, movedYs[] = {moved.y1, moved.y2, moved.y3};
        const float cachedXs[] = {cached.x1, cached.x2, cached.x3},
                    cachedYs[] = {cached.y1, cached.y2, cached.y3};
        for (int i = 0; i < points; ++i)
            if (!near(movedXs[i] - origin.x, cachedXs[i]) || !near(movedYs[i] - origin.y, cachedYs[i]))
                return false;
    }
}

// Grows the list with default layers and forces a blur, so that recomposite finds one mask per
// layer. Callers reject negative indices first, since size_t(index) would wrap.
ShadowLayer& ShadowSet::layerAt(int index)
{
    if (size_t(index) >= layers.size())
    {
        layers.resize(size_t(index) + 1);
        cache.needsBlur = true;
    }
    return layers[size_t(index)];
}

void ShadowSet::setColour(int index, juce::Colour colour)
{
    if (index < 0)
        return;
    auto& layer = layerAt(index);
    // Colour does not change the masks, so it only asks for a recomposite; a flag already raised
    // stays raised.
    cache.needsComposite = cache.needsComposite || layer.colour != colour;
    layer.colour = colour;
}

void ShadowSet::setOpacity(int index, float opacity)
{
    // Goes through setColour so that an unchanged alpha raises no flag.
    if (index >= 0)
        setColour(index, layerAt(index).colour.withAlpha(std::clamp(opacity, 0.0f, 1.0f)));
}

void ShadowSet::setRadius(int index, int radius)
{
    if (index < 0)
        return;
    auto& layer = layerAt(index);
    // Clamped before the comparison: setting 300 on a layer already at 254 causes no blur.
    radius = std::clamp(radius, 0, maxRadius);
    cache.needsBlur = cache.needsBlur || layer.radius != radius;
    layer.radius = radius;
}

void ShadowSet::setOffset(int index, juce::Point<int> offset)
{
    if (index < 0)
        return;
    auto& layer = layerAt(index);
    // An offset only moves a mask when compositing.
    cache.needsComposite = cache.needsComposite || layer.offset != offset;
    layer.offset = offset;
}

void ShadowSet::setSpread(int index, int spread)
{
    if (index < 0)
        return;
    auto& layer = layerAt(index);
    spread = std::clamp(spread, -maxSpread, maxSpread);
    cache.needsBlur = cache.needsBlur || layer.spread != spread;
    layer.spread = spread;
}

void ShadowSet::blur(const juce::Path& path, juce::Point<float> origin, const juce::PathStrokeType* stroke,
                     float scale)
{
    // The path is stored relative to origin, so that a later render shifted by whole pixels
    // matches it.
    cache.path = path;
    cache.path.applyTransform(juce::AffineTransform::translation(-origin));
    cache.stroke.reset();
    if (stroke != nullptr)
        cache.stroke = *stroke;
    cache.scale = scale;

    const detail::Shape source(cache.path, stroke, scale);
    cache.shape = source.filled;
    cache.masks.clear();
    for (const auto& layer : layers)
    {
        // Clamped again after scaling: a radius of 200 at scale 2 becomes 400 and is cut to 254.
        const int radius = std::clamp(juce::roundToInt(float(layer.radius) * scale), 0, maxRadius);
        // Only the logical spread is clamped; 200 at scale 2 becomes 400.
        const int spread = juce::roundToInt(float(std::clamp(layer.spread, -maxSpread, maxSpread)) * scale);
        cache.masks.push_back(detail::makeMask(source, radius, spread, inner));
    }

    cache.needsBlur = false;
    cache.needsComposite = true;
    ++cache.blurCount;
}

void ShadowSet::recomposite()
{
    // masks[i] belongs to layers[i]: blur makes one mask per layer, and layerAt forces a blur
    // whenever the list grows.
    std::vector<detail::Placed> placed;
    placed.reserve(layers.size());
    for (size_t i = 0; i < layers.size(); ++i)
        placed.push_back({cache.masks[i], layers[i].colour, physical(layers[i].offset, cache.scale)});

    // Inner shadows and drop shadows combine the masks with the filled shape differently.
    cache.composite =
        inner ? detail::compositeInner(placed, cache.shape) : detail::compositeDrop(placed, cache.shape);
    cache.needsComposite = false;
    ++cache.compositeCount;
}

} // namespace umbra
