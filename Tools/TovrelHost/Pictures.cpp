/*
 * Compares screenshots pixel by pixel, treating two colours as alike when red, green and blue each
 * differ by at most eight steps, with alpha ignored. compareFiles and compareChanges first load
 * their pictures through loadAlike, which stops at the first picture that is unreadable, one
 * colour, or a different size. They then count the differing pixels, optionally write a PNG that
 * marks them, print a percentage against the tolerance, and return 0 or 1 as an exit code.
 */
#include "Pictures.h"

#include <iostream>

namespace pictures
{
namespace
{
// Example: a red of 100 is near 108 but not near 109.
constexpr int channelSteps = 8;

bool near(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) <= channelSteps &&
           std::abs(a.getGreen() - b.getGreen()) <= channelSteps &&
           std::abs(a.getBlue() - b.getBlue()) <= channelSteps;
}

} // namespace

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // The existing file is deleted first because a JUCE file output stream appends to a file that
    // already exists.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}

bool isFlat(const juce::Image& image)
{
    // A missing picture counts as flat, so callers treat it like a window that never drew.
    if (!image.isValid())
        return true;
    const auto first = image.getPixelAt(0, 0);
    // The comparison here is exact, with no channel tolerance.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) != first)
                return false;
    return true;
}

double shareOfDifferentPixels(const juce::Image& a, const juce::Image& b)
{
    // An unreadable pair, or a pair of different sizes, counts as wholly different.
    if (!a.isValid() || a.getBounds() != b.getBounds())
        return 1.0;
    juce::int64 count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (!near(a.getPixelAt(x, y), b.getPixelAt(x, y)))
                ++count;
    // Example: 30 differing pixels in a 100 x 60 picture give 30 / 6000 = 0.005.
    return (double)count / ((double)a.getWidth() * a.getHeight());
}

juce::Image differences(const juce::Image& a, const juce::Image& b)
{
    juce::Image result(juce::Image::ARGB, a.getWidth(), a.getHeight(), false);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pixel = a.getPixelAt(x, y);
            // Alike pixels are faded 80 percent toward white so that the red ones stand out.
            result.setPixelAt(x, y,
                              near(pixel, b.getPixelAt(x, y))
                                  ? pixel.interpolatedWith(juce::Colours::white, 0.8f)
                                  : juce::Colours::red);
        }
    return result;
}

namespace
{
/** Reads pictures of one size, none of them flat; says why not and returns false otherwise. */
bool loadAlike(const juce::File* files, juce::Image* images, int count)
{
    for (int i = 0; i < count; ++i)
    {
        images[i] = juce::ImageFileFormat::loadFrom(files[i]);
        if (!images[i].isValid())
        {
            std::cerr << "cannot read a picture from " << files[i].getFullPathName() << "\n";
            return false;
        }
        if (isFlat(images[i]))
        {
            std::cout << files[i].getFullPathName() << " is one flat colour\n";
            return false;
        }
        // When i is 0, this compares the first picture with itself and always passes.
        if (images[i].getBounds() != images[0].getBounds())
        {
            std::cout << "Sizes differ: " << images[0].getWidth() << " x " << images[0].getHeight() << " and "
                      << images[i].getWidth() << " x " << images[i].getHeight() << "\n";
            return false;
        }
    }
    return true;
}
} // namespace

int compareFiles(const juce::File& a, const juce::File& b, double tolerance,
                 const juce::File& differencesFile)
{
    const juce::File files[] = {a, b};
    juce::Image images[2];
    // loadAlike has already printed why it stopped, so this only returns 1.
    if (!loadAlike(files, images, 2))
        return 1;
    const auto share = shareOfDifferentPixels(images[0], images[1]);
    // An empty File means no picture was asked for. A failed write is reported but does not change
    // the result.
    if (differencesFile != juce::File() && !writePng(differences(images[0], images[1]), differencesFile))
        std::cerr << "cannot write " << differencesFile.getFullPathName() << "\n";
    // The tolerance is a fraction: 0.01 allows one percent and prints as 1.000 %.
    const bool within = share <= tolerance;
    std::cout << images[0].getWidth() << " x " << images[0].getHeight() << " pixels, "
              << juce::String(share * 100.0, 3) << " % differ" << (within ? " (within " : " (OVER ")
              << juce::String(tolerance * 100.0, 3) << " %)\n";
    return within ? 0 : 1;
}

int compareChanges(const juce::File& aBefore, const juce::File& aAfter, const juce::File& bBefore,
                   const juce::File& bAfter, double tolerance, const juce::File& changesFile)
{
    const juce::File files[] = {aBefore, aAfter, bBefore, bAfter};
    juce::Image images[4];
    if (!loadAlike(files, images, 4))
        return 1;
    // After loadAlike, all four pictures have the same size, so images[3] gives the size for every
    // index.
    juce::Image changes(juce::Image::ARGB, images[3].getWidth(), images[3].getHeight(), false);
    juce::int64 changed = 0, changedInOne = 0;
    for (int y = 0; y < changes.getHeight(); ++y)
        for (int x = 0; x < changes.getWidth(); ++x)
        {
            const bool inA = !near(images[0].getPixelAt(x, y), images[1].getPixelAt(x, y));
            const bool inB = !near(images[2].getPixelAt(x, y), images[3].getPixelAt(x, y));
            changed += inA || inB ? 1 : 0;
            // changedInOne counts pixels that changed in exactly one window, so it never exceeds
            // changed.
            changedInOne += inA != inB ? 1 : 0;
            changes.setPixelAt(x, y,
                               inA && inB ? juce::Colours::green
                               : inA      ? juce::Colours::red
                               : inB
                                   ? juce::Colours::blue
                                   : images[3].getPixelAt(x, y).interpolatedWith(juce::Colours::white, 0.8f));
        }
    if (changesFile != juce::File() && !writePng(changes, changesFile))
        std::cerr << "cannot write " << changesFile.getFullPathName() << "\n";
    // With nothing changed there is no ratio to take, so this case returns 1.
    if (changed == 0)
    {
        std::cout << "Neither window changed between its two pictures\n";
        return 1;
    }
    // Example: 2000 changed pixels, 50 of them in one window only, give 0.025, which is within a
    // tolerance of 0.05.
    const auto share = (double)changedInOne / (double)changed;
    const bool within = share <= tolerance;
    std::cout << changed << " pixels changed, " << juce::String(share * 100.0, 3)
              << " % of them in one window only" << (within ? " (within " : " (OVER ")
              << juce::String(tolerance * 100.0, 3) << " %)\n";
    return within ? 0 : 1;
}
} // namespace pictures
