#include "Pictures.h"

#include <iostream>

namespace pictures
{
namespace
{
constexpr int channelSteps = 8;

bool near(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) <= channelSteps &&
           std::abs(a.getGreen() - b.getGreen()) <= channelSteps &&
           std::abs(a.getBlue() - b.getBlue()) <= channelSteps;
}
} // namespace

bool isFlat(const juce::Image& image)
{
    if (!image.isValid())
        return true;
    const auto first = image.getPixelAt(0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) != first)
                return false;
    return true;
}

double shareOfDifferentPixels(const juce::Image& a, const juce::Image& b)
{
    if (!a.isValid() || a.getBounds() != b.getBounds())
        return 1.0;
    juce::int64 count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (!near(a.getPixelAt(x, y), b.getPixelAt(x, y)))
                ++count;
    return (double)count / ((double)a.getWidth() * a.getHeight());
}

juce::Image differences(const juce::Image& a, const juce::Image& b)
{
    juce::Image result(juce::Image::ARGB, a.getWidth(), a.getHeight(), false);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pixel = a.getPixelAt(x, y);
            result.setPixelAt(x, y,
                              near(pixel, b.getPixelAt(x, y))
                                  ? pixel.interpolatedWith(juce::Colours::white, 0.8f)
                                  : juce::Colours::red);
        }
    return result;
}

int compareFiles(const juce::File& a, const juce::File& b, double tolerance,
                 const juce::File& differencesFile)
{
    const juce::Image images[] = {juce::ImageFileFormat::loadFrom(a), juce::ImageFileFormat::loadFrom(b)};
    for (int i = 0; i < 2; ++i)
    {
        const auto& file = i == 0 ? a : b;
        if (!images[i].isValid())
        {
            std::cerr << "cannot read a picture from " << file.getFullPathName() << "\n";
            return 1;
        }
        if (isFlat(images[i]))
        {
            std::cout << file.getFullPathName() << " is one flat colour\n";
            return 1;
        }
    }
    if (images[0].getBounds() != images[1].getBounds())
    {
        std::cout << "Sizes differ: " << images[0].getWidth() << " x " << images[0].getHeight() << " and "
                  << images[1].getWidth() << " x " << images[1].getHeight() << "\n";
        return 1;
    }
    const auto share = shareOfDifferentPixels(images[0], images[1]);
    if (differencesFile != juce::File())
    {
        differencesFile.deleteFile();
        juce::FileOutputStream out(differencesFile);
        juce::PNGImageFormat png;
        if (!out.openedOk() || !png.writeImageToStream(differences(images[0], images[1]), out))
            std::cerr << "cannot write " << differencesFile.getFullPathName() << "\n";
    }
    const bool within = share <= tolerance;
    std::cout << images[0].getWidth() << " x " << images[0].getHeight() << " pixels, "
              << juce::String(share * 100.0, 3) << " % differ" << (within ? " (within " : " (OVER ")
              << juce::String(tolerance * 100.0, 3) << " %)\n";
    return within ? 0 : 1;
}
} // namespace pictures
