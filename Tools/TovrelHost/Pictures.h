#pragma once

#include <juce_graphics/juce_graphics.h>

// Screenshots as the window command checks them and the test scripts compare them.
namespace pictures
{
/** True when one colour covers the whole picture (or there is no picture): a window that never drew. */
bool isFlat(const juce::Image& image);

/** The share of pixels that differ between two pictures of the same size, a pixel differing when one of
    its channels differs by more than a few steps (rounding in the drawing). 1 when the sizes differ. */
double shareOfDifferentPixels(const juce::Image& a, const juce::Image& b);

/** The first picture, faded, with the pixels that differ from the second in red. */
juce::Image differences(const juce::Image& a, const juce::Image& b);

/** Writes a picture as a PNG file, making its folder when needed; false when it could not. */
bool writePng(const juce::Image& image, const juce::File& file);

/** Compares two PNG files and prints the share of pixels that differ; 0 when neither picture is flat and
    the share is at most the tolerance. Writes the differences to a PNG file when one is named. */
int compareFiles(const juce::File& a, const juce::File& b, double tolerance,
                 const juce::File& differencesFile);
/** Compares what changed between two pictures of one window (`a` before and after a step) with what changed
    between two pictures of another (`b`): prints the share of changed pixels that changed in only one of them
    (0 when both changed in the same places); 0 when the step changed something and that share is at most the
    tolerance. Writes the changes to a PNG file when one is named: green where both changed, red where only
   the first window changed, blue where only the second did. */
int compareChanges(const juce::File& aBefore, const juce::File& aAfter, const juce::File& bBefore,
                   const juce::File& bAfter, double tolerance, const juce::File& changesFile);
} // namespace pictures
