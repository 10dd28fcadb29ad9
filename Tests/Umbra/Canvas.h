#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <functional>
#include <string>

// Software-rendered images to draw shadows on and read back, pixel for pixel.
namespace umbra_test
{

inline juce::Image canvas(int width, int height, juce::Colour background = juce::Colours::white)
{
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    image.clear(image.getBounds(), background);
    return image;
}

// Draws into a new canvas with `draw`, after scaling the context by `scale`.
inline juce::Image drawn(int width, int height, const std::function<void(juce::Graphics&)>& draw,
                         juce::Colour background = juce::Colours::white, float scale = 1.0f)
{
    auto image = canvas(width, height, background);
    juce::Graphics g(image);
    if (scale != 1.0f)
        g.addTransform(juce::AffineTransform::scale(scale));
    draw(g);
    return image;
}

// How far the shadow darkened a pixel of a white canvas: 255 - its red value.
inline int darkness(const juce::Image& image, int x, int y)
{
    return 255 - image.getPixelAt(x, y).getRed();
}

inline int alpha(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getAlpha();
}

// The largest difference of any channel of any pixel; the images must be the same size.
inline int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            for (const auto d : {p.getRed() - q.getRed(), p.getGreen() - q.getGreen(),
                                 p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha()})
                largest = std::max(largest, std::abs(d));
        }
    return largest;
}

// " at (x, y)", for messages.
inline std::string at(int x, int y)
{
    return juce::String::formatted(" at (%d, %d)", x, y).toStdString();
}

} // namespace umbra_test
