#pragma once

#include "WaveformDrawing.h"

/** A waveform drawn once into an image of its own and then only copied to the screen, until something it
    shows changes. Redrawing clears only the rows the last drawing touched, and painting copies only the rows
    the current one touched. */
class WaveformPicture
{
public:
    /** The next paint draws the waveform again. */
    void invalidate() noexcept { valid = false; }
    bool isValid() const noexcept { return valid; }

    /** Paints the picture at the origin of `g`, drawing it first when it was invalidated or when the size or
        the pixel scale of `scene` changed. */
    void paint(juce::Graphics& g, const WaveformScene& scene);

    /** Drawing alone, into the picture's image, when it needs it (benchmarks and tests). */
    void update(const WaveformScene& scene);
    const juce::Image& getImage() const noexcept { return image; }

private:
    juce::Image image;
    float scale = 1.0f;
    juce::Range<int> drawnRows;
    WaveformScratch scratch;
    bool valid = false;
};
