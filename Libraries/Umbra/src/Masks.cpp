#include "ShadowImages.h"

#include <umbra/StackBlur.h>

namespace umbra::detail
{
namespace
{

// The shape grown by `amount` physical pixels on each side (shrunk when negative); empty when nothing is
// left.
juce::Path grow(const Shape& shape, int amount)
{
    if (amount == 0)
        return shape.filled;

    juce::Path grown;
    if (shape.stroke != nullptr)
    {
        const float thickness = shape.stroke->getStrokeThickness() + 2.0f * float(amount) / shape.scale;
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
    grown.applyTransform(grown.getTransformToScaleToFit(target, false));
    return grown;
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
    if (nothingCast && !inner)
        return {};

    const auto castBounds = nothingCast ? pixelBounds(shape.filled) : pixelBounds(cast);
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

} // namespace umbra::detail
